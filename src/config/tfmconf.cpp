#include "config/tfmconf.h"

#include "common/error.h"
#include "config/claves.h"
#include "config/plantillas.h"
#include "config/puertos.h"
#include "journal/journalsettings.h"
#include "platform/botones.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace pesavanti::config {

namespace {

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
    const int entrada = caja->findText(texto, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entrada >= 0)
        caja->setCurrentIndex(entrada);
    caja->setEditText(texto);
}

} // namespace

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
    layout->addWidget(grupoDiario);
    layout->addLayout(botones.fila);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnAceptar, &QPushButton::clicked, this, &TfmConf::btnAceptarClick);
    connect(btnCancelar, &QPushButton::clicked, this, &TfmConf::btnCancelarClick);
}

void TfmConf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        runHandler(this, [this] { FormShow(); });
}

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
    cbEtiqueta->addItems(plantillasEnCarpeta(m_carpetaReportes));
    mostrarTexto(cbEtiqueta,
                 leerValor(ClaveEtiqueta, QStringLiteral("etiqueta"),
                           QStringLiteral("Seleccione una etiqueta")));

    edServidorDiario->setText(leerValor(journal::JournalKey, QStringLiteral("servidor"), {}));
    edRutaDiario->setText(leerValor(journal::JournalKey, QStringLiteral("ruta"), {}));
}

void TfmConf::btnAceptarClick()
{
    try {
        EscribirRegistro(m_registry, RegistryRoot::LocalMachine, ClavePuerto,
                         QStringLiteral("puerto"), tipodato::Cadena, cbPuerto->currentText());
        EscribirRegistro(m_registry, RegistryRoot::LocalMachine, ClaveEtiqueta,
                         QStringLiteral("etiqueta"), tipodato::Cadena, cbEtiqueta->currentText());
        journal::saveJournalLocation(m_registry,
                                     {edServidorDiario->text(), edRutaDiario->text()});
    } catch (const Error &) {
        // The window stays open: nothing was accepted (a port written before
        // the failure stays written).
        return;
    }
    accept();
}

void TfmConf::btnCancelarClick()
{
    reject();
}

} // namespace pesavanti::config
