// The station's side of the journal: every label it prints is recorded, with
// what the clerk saw, around the print.
#include "station/tform1.h"

#include "common/error.h"
#include "journal/journalsettings.h"
#include "journal/labelprint.h"
#include "platform/prompts.h"
#include "station/etiquetasimpresas.h"
#include "station/searchedit.h"

#include <QLabel>
#include <QLineEdit>

namespace pesavanti::station {

namespace {

// The company's name from the status panel ("Conectado a << DELICIAS >>").
QString empresaDelPanel(const QString &panel)
{
    const qsizetype inicio = panel.indexOf(QLatin1String("<< "));
    const qsizetype fin = panel.lastIndexOf(QLatin1String(" >>"));
    return inicio >= 0 && fin > inicio ? panel.mid(inicio + 3, fin - inicio - 3) : panel;
}

} // namespace

journal::Journal &TForm1::diario()
{
    if (m_diario && m_diario->isOpen())
        return *m_diario;
    // Labels on their way record their outcome in the journal they began in.
    m_colaImpresion.waitForDone();
    auto diario = std::make_unique<journal::Journal>();
    // The login's credentials, held in memory by the company connection.
    const QSqlDatabase empresa = IBDatabase1.handle();
    journal::Credentials credenciales;
    if (!empresa.userName().isEmpty())
        credenciales = {empresa.userName(), empresa.password()};
    diario->open(journal::journalLocation(m_registry), credenciales);
    m_diario = std::move(diario);
    return *m_diario;
}

// The journal, or an error that says the label was not printed.
static journal::Journal &diarioParaImprimir(TForm1 &estacion)
{
    try {
        return estacion.diario();
    } catch (const Error &error) {
        throw Error(QStringLiteral("No se imprimió la etiqueta: %1").arg(error.message()));
    }
}

void TForm1::imprimirRegistrada()
{
    journal::Journal *abierto = &diarioParaImprimir(*this);
    journal::PrintRequest pedido;
    journal::JournalEntry &e = pedido.entry;
    e.source = journal::Source::Station;
    e.user = m_usuarioPanel->text();
    e.company = empresaDelPanel(m_empresaPanel->text());
    e.articleId = articuloId;
    e.articleKey = clave->text();
    e.articleName = articulo->text();
    e.unitPrice = precioBase;
    e.adjustment = precioFinal - precioBase;
    e.price = precioFinal;
    e.weightShown = peso->text();
    e.weightKg = pesoActual;
    e.scaleReply = prueba->text();
    e.scaleProtocol = ComPort.lastWeight().protocol;
    e.scaleStable = ComPort.lastWeight().stable;
    e.total = totalActual;
    e.codeFields = QStringLiteral("PRECIO_ART_COD=%1;PESO_ART_COD=%2")
                       .arg(campoCodigoPrecio, campoCodigoPeso);
    // The clerk does not wait for the print system: a label that it refuses
    // is marked failed and told when that is known.
    pedido.queue = &m_colaImpresion;
    pedido.finished = [this](const QString &fallo) {
        if (!fallo.isEmpty() && !m_cerrando)
            showGeneralError(this, fallo);
    };
    journal::printRecorded(*abierto, frxReport1, pedido);
}

bool TForm1::imprimirDesdeCentro(labels::Report &report, const std::function<bool()> &imprimir)
{
    journal::Journal *abierto = &diarioParaImprimir(*this);
    journal::PrintRequest pedido;
    pedido.entry.source = journal::Source::ReportCentre;
    pedido.entry.user = m_usuarioPanel->text();
    pedido.entry.company = empresaDelPanel(m_empresaPanel->text());
    pedido.print = imprimir;
    return journal::printRecorded(*abierto, report, pedido);
}

void TForm1::mostrarEtiquetasImpresas()
{
    journal::Journal *abierto = nullptr;
    try {
        abierto = &diario();
    } catch (const Error &error) {
        throw Error(
            QStringLiteral("No se puede mostrar las etiquetas impresas: %1").arg(error.message()));
    }
    EtiquetasImpresas ventana(*abierto, m_usuarioPanel->text(),
                              esUsuarioPrivilegiado(m_usuarioPanel->text()), this);
    ventana.exec();
}

} // namespace pesavanti::station
