/*
 * Configuration dialog of the station. It holds the port, label template, scale protocol, line,
 * stable-weight wait, return-to-zero flag, and the journal database's server and path. Each
 * non-spontaneous show reloads the boxes from the registry and from the devices and templates
 * present. Aceptar first validates the scale texts with parseScaleSettings, then writes every
 * value, and leaves the dialog open if a write throws. Probar báscula builds a temporary ScaleLink
 * from the fields on screen. The test ends at the first of a link result, the time limit or the
 * dialog closing.
 */
#include "config/tfmconf.h"

#include "common/error.h"
#include "config/claves.h"
#include "config/plantillas.h"
#include "config/puertos.h"
#include "journal/journalsettings.h"
#include "platform/botones.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "scale/scalelink.h"
#include "scale/scalesettingsstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace pesavanti::config {

namespace {

// An editable box, so a port or template that is not in the list can still be typed and stored.
QComboBox *cajaEditable(QWidget *parent)
{
    auto *caja = new QComboBox(parent);
    caja->setEditable(true);
    // Typed text is stored as typed; it never becomes an entry of the list.
    caja->setInsertPolicy(QComboBox::NoInsert);
    caja->setMinimumWidth(220);
    return caja;
}

// Shows `texto` as the box's text; when an entry is spelled so, it becomes the
// current one, so that the open list starts there.
void mostrarTexto(QComboBox *caja, const QString &texto)
{
    // The match is exact and case-sensitive, so a stored "com1" does not select the entry "COM1",
    // though it is still shown as typed.
    const int entrada = caja->findText(texto, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entrada >= 0)
        caja->setCurrentIndex(entrada);
    // The text is set last, so that when no entry matches, the box shows the stored value rather
    // than the entry that happens to be current.
    caja->setEditText(texto);
}

// "Probar báscula" gives up after the scale's stable wait and this more.
constexpr int pruebaMs = 3000;

} // namespace

// Only builds the widgets; their contents are filled by FormShow when the dialog is shown. The
// flags give a title bar, a system menu and a close button.
TfmConf::TfmConf(Registry &registry, QString carpetaReportes, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint),
      m_registry(registry), m_carpetaReportes(std::move(carpetaReportes))
{
    setObjectName(QStringLiteral("TfmConf"));
    setWindowTitle(QStringLiteral("Configuración"));

    cbPuerto = cajaEditable(this);
    cbPuerto->setObjectName(QStringLiteral("cbPuerto"));
    auto *grupoPuerto = new QGroupBox(QStringLiteral("Configuración de puerto"), this);
    auto *formaPuerto = new QFormLayout(grupoPuerto);
    formaPuerto->addRow(QStringLiteral("Puerto de comunicación:"), cbPuerto);

    cbEtiqueta = cajaEditable(this);
    cbEtiqueta->setObjectName(QStringLiteral("cbEtiqueta"));
    auto *grupoEtiqueta = new QGroupBox(QStringLiteral("Configuración de la etiqueta"), this);
    auto *formaEtiqueta = new QFormLayout(grupoEtiqueta);
    formaEtiqueta->addRow(QStringLiteral("Etiquetas disponibles: "), cbEtiqueta);

    cbProtocolo = new QComboBox(this);
    cbProtocolo->setObjectName(QStringLiteral("cbProtocolo"));
    // Each protocol's description is shown, and its name is kept as item data; that name is what
    // is stored and looked up.
    for (const ScaleProtocol &protocolo : scaleProtocols())
        cbProtocolo->addItem(protocolo.description, protocolo.name);
    edLinea = new QLineEdit(this);
    edLinea->setObjectName(QStringLiteral("edLinea"));
    edEspera = new QLineEdit(this);
    edEspera->setObjectName(QStringLiteral("edEspera"));
    // The placeholder is only a hint; an empty field is passed on as an empty text.
    edEspera->setPlaceholderText(QStringLiteral("5"));
    chkRetornoCero = new QCheckBox(
        QStringLiteral("Pedir que la báscula vuelva a cero entre una etiqueta y la siguiente"), this);
    chkRetornoCero->setObjectName(QStringLiteral("chkRetornoCero"));
    btnProbar = new QPushButton(QStringLiteral("Probar báscula"), this);
    btnProbar->setObjectName(QStringLiteral("btnProbar"));
    // Not auto-default, so Enter pressed while the button has focus does not start a test.
    btnProbar->setAutoDefault(false);
    lblPrueba = new QLabel(this);
    lblPrueba->setObjectName(QStringLiteral("lblPrueba"));
    lblPrueba->setWordWrap(true);
    lblPrueba->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for the raw reply and a refusal with what to do.
    lblPrueba->setMinimumHeight(lblPrueba->fontMetrics().lineSpacing() * 5);
    lblPrueba->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *grupoBascula = new QGroupBox(QStringLiteral("Báscula"), this);
    auto *formaBascula = new QFormLayout(grupoBascula);
    formaBascula->addRow(QStringLiteral("Protocolo:"), cbProtocolo);
    formaBascula->addRow(QStringLiteral("Línea (velocidad, datos, paridad, parada):"), edLinea);
    formaBascula->addRow(QStringLiteral("Espera de peso estable (segundos):"), edEspera);
    formaBascula->addRow(chkRetornoCero);
    formaBascula->addRow(btnProbar);
    formaBascula->addRow(lblPrueba);
    // Picking a protocol updates the line field's placeholder to that protocol's usual line.
    connect(cbProtocolo, &QComboBox::currentIndexChanged, this, &TfmConf::lineaUsual);
    // An Error thrown by btnProbarClick, for example by parseScaleSettings, is left to runHandler.
    connect(btnProbar, &QPushButton::clicked, this,
            [this] { runHandler(this, [this] { btnProbarClick(); }); });
    // Single shot: the timeout reports that there was no reply and, through mostrarPrueba, ends
    // the test.
    m_limitePrueba.setSingleShot(true);
    connect(&m_limitePrueba, &QTimer::timeout, this, [this] {
        mostrarPrueba(QStringLiteral("La báscula no contestó. Revise el puerto, que esté "
                                     "encendida y que el protocolo y la línea sean los suyos."));
    });
    edServidorDiario = new QLineEdit(this);
    edServidorDiario->setObjectName(QStringLiteral("edServidorDiario"));
    edServidorDiario->setPlaceholderText(QStringLiteral("ninguno: en este equipo"));
    edRutaDiario = new QLineEdit(this);
    edRutaDiario->setObjectName(QStringLiteral("edRutaDiario"));
    edRutaDiario->setPlaceholderText(journal::defaultJournalPath());
    auto *grupoDiario = new QGroupBox(QStringLiteral("Diario de etiquetas impresas"), this);
    auto *formaDiario = new QFormLayout(grupoDiario);
    formaDiario->addRow(QStringLiteral("Servidor Firebird:"), edServidorDiario);
    formaDiario->addRow(QStringLiteral("Ruta de la base de datos:"), edRutaDiario);

    const BotonesAceptarCancelar botones = crearBotonesAceptarCancelar(this);
    btnAceptar = botones.aceptar;
    btnCancelar = botones.cancelar;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grupoPuerto);
    layout->addWidget(grupoEtiqueta);
    layout->addWidget(grupoBascula);
    layout->addWidget(grupoDiario);
    layout->addLayout(botones.fila);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnAceptar, &QPushButton::clicked, this, &TfmConf::btnAceptarClick);
    connect(btnCancelar, &QPushButton::clicked, this, &TfmConf::btnCancelarClick);
}

TfmConf::~TfmConf() = default;

void TfmConf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows requested by the program reload the fields; a spontaneous show from the window
    // system keeps what the user has typed.
    if (!event->spontaneous())
        runHandler(this, [this] { FormShow(); });
}

// Reads a local-machine value as text; the fallback stands in for any read that throws Error.
QString TfmConf::leerValor(const QString &clave, const QString &nombre, const QString &aviso) const
{
    try {
        return LeerRegistro(m_registry, RegistryRoot::LocalMachine, clave, nombre).toString();
    } catch (const Error &) {
        // Never stored (or unreadable): the box asks for a choice instead.
        return aviso;
    }
}

void TfmConf::FormShow()
{
    // Devices come and go (USB adapters): they are looked for at each show.
    cbPuerto->clear();
    cbPuerto->addItems(puertosOfrecidos(dispositivosSerie()));
    mostrarTexto(
        cbPuerto,
        leerValor(ClavePuerto, QStringLiteral("puerto"), QStringLiteral("Seleccione un puerto")));

    cbEtiqueta->clear();
    // Templates are listed again at each show, in the order the file system gives, so files added
    // or deleted since the last show are reflected.
    cbEtiqueta->addItems(plantillasEnCarpeta(m_carpetaReportes));
    mostrarTexto(cbEtiqueta,
                 leerValor(ClaveEtiqueta, QStringLiteral("etiqueta"),
                           QStringLiteral("Seleccione una etiqueta")));

    // An empty fallback leaves the field empty, so its placeholder shows through.
    edServidorDiario->setText(leerValor(journal::JournalKey, QStringLiteral("servidor"), {}));
    edRutaDiario->setText(leerValor(journal::JournalKey, QStringLiteral("ruta"), {}));
    const ScaleSettingsText bascula = leerTextosBascula(m_registry);
    mostrarProtocolo(bascula.protocolo);
    edLinea->setText(bascula.linea);
    // Called directly because mostrarProtocolo may keep the current index, and then
    // currentIndexChanged does not fire.
    lineaUsual();
    edEspera->setText(bascula.esperaEstable);
    // Only a stored "1", blanks aside, checks the box; any other text, or none, leaves it
    // unchecked.
    chkRetornoCero->setChecked(bascula.retornoCero.trimmed() == QLatin1String("1"));
    lblPrueba->clear();
}

void TfmConf::mostrarProtocolo(const QString &nombre)
{
    // An empty or blank stored name stands for the protocol named "p". Item data is compared
    // ignoring letter case and surrounding blanks.
    const QString buscado = nombre.trimmed().isEmpty() ? QStringLiteral("p") : nombre.trimmed();
    for (int i = 0; i < cbProtocolo->count(); ++i) {
        if (cbProtocolo->itemData(i).toString().compare(buscado, Qt::CaseInsensitive) == 0) {
            cbProtocolo->setCurrentIndex(i);
            return;
        }
    }
    // A stored name the station does not know stays as it is until another
    // is chosen; "Aceptar" then says what is wrong.
    const int otro = cbProtocolo->findData(nombre);
    if (otro >= 0) {
        cbProtocolo->setCurrentIndex(otro);
        return;
    }
    // The unknown name stays as the entry's data, so textosBascula hands it back unchanged while
    // nothing else is picked.
    cbProtocolo->addItem(QStringLiteral("%1 (desconocido)").arg(nombre), nombre);
    cbProtocolo->setCurrentIndex(cbProtocolo->count() - 1);
}

// An empty line is the protocol's usual one: the field says which.
void TfmConf::lineaUsual()
{
    try {
        // When scaleProtocol throws Error, the placeholder is cleared, so it does not keep showing
        // the previous protocol's line.
        const ScaleProtocol &protocolo = scaleProtocol(cbProtocolo->currentData().toString());
        edLinea->setPlaceholderText(protocolo.line.text());
    } catch (const Error &) {
        edLinea->setPlaceholderText(QString());
    }
}

// The scale fields as stored texts: the protocol name from item data, the line and wait trimmed,
// and "1" or "0" for the check box.
ScaleSettingsText TfmConf::textosBascula() const
{
    return {cbProtocolo->currentData().toString(), edLinea->text().trimmed(),
            edEspera->text().trimmed(),
            chkRetornoCero->isChecked() ? QStringLiteral("1") : QStringLiteral("0")};
}

void TfmConf::btnProbarClick()
{
    // Any test still running is ended first, so m_prueba holds at most one link.
    terminarPrueba();
    // The settings are parsed before the link exists; if they are invalid, Error leaves the
    // handler and no test starts.
    const ScaleSettings ajustes = parseScaleSettings(textosBascula());
    m_prueba = std::make_unique<ScaleLink>();
    ScaleLink *link = m_prueba.get();
    // The box's current text is used, so a typed name that is not in the list is tested too.
    link->setPortName(cbPuerto->currentText());
    link->setSettings(ajustes);
    // The link's buffer is read when a result arrives, so the raw reply shown is whatever the link
    // has gathered up to then.
    const auto respuesta = [link] {
        const QString crudo = printableFrame(link->buffer().toLatin1());
        return crudo.isEmpty() ? QStringLiteral("Respuesta: (nada)")
                               : QStringLiteral("Respuesta: %1").arg(crudo);
    };
    connect(link, &ScaleLink::weightTaken, this, [this, respuesta](double kg) {
        mostrarPrueba(respuesta() + QStringLiteral("\nPeso leído: %1 kg")
                                        .arg(QLocale::c().toString(kg, 'f', 3)));
    });
    connect(link, &ScaleLink::noWeight, this, [this, respuesta](const QString &mensaje) {
        mostrarPrueba(respuesta() + QStringLiteral("\nSin peso: ") + mensaje);
    });
    connect(link, &ScaleLink::replyUnreadable, this, [this, respuesta](const QString &) {
        mostrarPrueba(respuesta()
                      + QStringLiteral("\nSin peso: los primeros 8 caracteres no son un número. "
                                       "Revise que el protocolo y la línea sean los de la "
                                       "báscula."));
    });
    connect(link, &ScaleLink::portFailed, this, [this](const QString &mensaje) {
        mostrarPrueba(mensaje);
    });
    // waiting only updates the label and ignores empty messages; unlike the other signals, it does
    // not end the test.
    connect(link, &ScaleLink::waiting, this, [this](const QString &mensaje) {
        if (!mensaje.isEmpty())
            lblPrueba->setText(mensaje);
    });
    lblPrueba->setText(QStringLiteral("Preguntando a la báscula…"));
    try {
        // If pedirPeso throws, its message is shown, the link is dropped by mostrarPrueba, and the
        // time limit is never started.
        link->pedirPeso();
    } catch (const Error &error) {
        mostrarPrueba(error.message());
        return;
    }
    // Example: with a stable wait of 5000 ms, the test gives up after 8000 ms.
    m_limitePrueba.start(ajustes.stableWaitMs + pruebaMs);
}

// Every outcome of a test ends here: the result stays on the label while the timer stops and the
// link is dropped.
void TfmConf::mostrarPrueba(const QString &resultado)
{
    lblPrueba->setText(resultado);
    terminarPrueba();
}

void TfmConf::terminarPrueba()
{
    m_limitePrueba.stop();
    // Signals of the link may be on their way out of it: it goes later.
    if (m_prueba) {
        // Disconnecting before closing keeps any signal the link emits while closing, or
        // afterwards, from reaching this dialog's handlers.
        m_prueba->disconnect(this);
        m_prueba->cerrar();
        // release() gives up ownership, so the unique_ptr does not delete the link at once;
        // m_prueba is left null and deleteLater removes the link.
        m_prueba.release()->deleteLater();
    }
}

// accept, reject and the close button all pass through done, so no test outlives the dialog's
// result.
void TfmConf::done(int result)
{
    terminarPrueba();
    QDialog::done(result);
}

void TfmConf::btnAceptarClick()
{
    // Scale settings that would not work are told before anything is stored.
    const ScaleSettingsText bascula = textosBascula();
    try {
        // Only whether the texts parse matters here; the parsed value is discarded, and the texts
        // are stored as entered.
        parseScaleSettings(bascula);
    } catch (const Error &error) {
        Prompts::information(this, error.message());
        return;
    }
    try {
        // Writes go in a fixed order: port, template, scale, journal. An Error part way through
        // leaves the earlier ones written.
        EscribirRegistro(m_registry, RegistryRoot::LocalMachine, ClavePuerto,
                         QStringLiteral("puerto"), tipodato::Cadena, cbPuerto->currentText());
        EscribirRegistro(m_registry, RegistryRoot::LocalMachine, ClaveEtiqueta,
                         QStringLiteral("etiqueta"), tipodato::Cadena, cbEtiqueta->currentText());
        escribirTextosBascula(m_registry, bascula);
        journal::saveJournalLocation(m_registry,
                                     {edServidorDiario->text(), edRutaDiario->text()});
    } catch (const Error &) {
        // The window stays open: nothing was accepted (a port written before
        // the failure stays written).
        return;
    }
    // Reached only when every write has returned without throwing.
    accept();
}

void TfmConf::btnCancelarClick()
{
    // Nothing is stored; a test still running is ended by done.
    reject();
}

} // namespace pesavanti::config
