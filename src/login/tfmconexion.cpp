#include "login/tfmconexion.h"

#include "common/error.h"
#include "erp/conexiones.h"
#include "login/entermoves.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "platform/storemessages.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace pesavanti::login {

TfmConexion::TfmConexion(Registry &registry, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_registry(registry)
{
    setObjectName(QStringLiteral("TfmConexion"));
    setWindowTitle(QStringLiteral("Abrir conexión"));

    cbTipoConexion = new QComboBox(this);
    cbTipoConexion->addItems({QStringLiteral("Local"), QStringLiteral("Remota")});
    EditNombre = new QLineEdit(this);
    EditServidor = new QLineEdit(this);
    cbProtocolo = new QComboBox(this);
    cbProtocolo->addItems(
        {QStringLiteral("TCP/IP"), QStringLiteral("NetBeui"), QStringLiteral("SPX")});
    EditCarpetaDatos = new QLineEdit(this);
    btnAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnEliminar = new QPushButton(QStringLiteral("Eliminar..."), this);
    for (QPushButton *button : {btnAceptar, btnCancelar, btnEliminar})
        button->setAutoDefault(false);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Tipo de conexión:"), cbTipoConexion);
    fields->addRow(QStringLiteral("Nombre:"), EditNombre);
    fields->addRow(QStringLiteral("Servidor:"), EditServidor);
    fields->addRow(QStringLiteral("Protocolo:"), cbProtocolo);
    fields->addRow(QStringLiteral("Carpeta de datos:"), EditCarpetaDatos);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnAceptar);
    buttons->addWidget(btnCancelar);
    buttons->addWidget(btnEliminar);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    EditCarpetaDatos->setMinimumWidth(260);
    // A fixed size, known before the window is first mapped (a window
    // manager reads it then): none offers to maximise it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->activate();

    connect(cbTipoConexion, &QComboBox::activated, this, &TfmConexion::cbTipoConexionClick);
    auto guarded = [this](void (TfmConexion::*handler)()) {
        return [this, handler] { runHandler(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(btnAceptar, &QPushButton::clicked, this, guarded(&TfmConexion::btnAceptarClick));
    connect(btnEliminar, &QPushButton::clicked, this, guarded(&TfmConexion::btnEliminarClick));
    connect(btnCancelar, &QPushButton::clicked, this, &TfmConexion::btnCancelarClick);

    moverConEnter(cbTipoConexion, [this]() -> QWidget * {
        if (Modo == QLatin1String("I"))
            return EditNombre;
        return esRemota() ? static_cast<QWidget *>(EditServidor) : cbProtocolo;
    });
    moverConEnter(EditNombre, [this]() -> QWidget * {
        return esRemota() ? static_cast<QWidget *>(EditServidor) : cbProtocolo;
    });
    moverConEnter(EditServidor, [this] { return cbProtocolo; });
    moverConEnter(cbProtocolo, [this] { return EditCarpetaDatos; });
    moverConEnter(EditCarpetaDatos, [this] { return btnAceptar; });
}

bool TfmConexion::esRemota() const
{
    return cbTipoConexion->currentIndex() == 1;
}

void TfmConexion::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        runHandler(this, [this] { FormShow(); });
}

void TfmConexion::FormShow()
{
    if (Modo == QLatin1String("I")) {
        cbTipoConexion->setCurrentIndex(0);
        EditNombre->setText(QStringLiteral("Local"));
        EditServidor->clear();
        cbProtocolo->setCurrentIndex(0);
        EditCarpetaDatos->setText(QStringLiteral("C:\\Norvelta datos\\"));
        EditNombre->setEnabled(true);
        EditServidor->setEnabled(false);
        cbProtocolo->setEnabled(true);
        return;
    }
    EditNombre->setEnabled(false);
    // Until the connection has been read, the editor holds nothing of it and
    // shows nothing of the one shown before: saving is refused rather than
    // applied to another connection.
    m_cargada = false;
    mostrarSoloElNombre();
    const QString clave = QStringLiteral("\\SOFTWARE\\Norvelta\\Conexiones\\") + NombreConexion;
    QString valor;
    auto leer = [&](const QString &nombre) {
        valor = nombre;
        return LeerRegistro(m_registry, RegistryRoot::LocalMachine, clave, nombre);
    };
    try {
        const int tipo = leer(QStringLiteral("Tipo de acceso")).toInt();
        if (tipo != 0 && tipo != 1) {
            Prompts::error(this, ilegible(QStringLiteral("su «Tipo de acceso» es %1, que no es "
                                                         "Local (1) ni Remota (0).")
                                              .arg(tipo)));
            return;
        }
        const QString servidor
            = tipo == 1 ? QString() : leer(QStringLiteral("Nombre del servidor")).toString();
        const int protocolo = leer(QStringLiteral("Protocolo")).toInt();
        const QString carpeta = leer(QStringLiteral("Directorio de datos")).toString();
        cbTipoConexion->setCurrentIndex(tipo == 1 ? 0 : 1);
        EditServidor->setText(servidor);
        cbProtocolo->setCurrentIndex(protocolo);
        EditServidor->setEnabled(tipo == 0);
        cbProtocolo->setEnabled(true);
        EditCarpetaDatos->setText(carpeta);
        m_cargada = true;
    } catch (const Error &error) {
        Prompts::error(this, conexionIlegible(error, clave, valor));
    }
}

// Every control empty but the name of the connection being opened.
void TfmConexion::mostrarSoloElNombre()
{
    cbTipoConexion->setCurrentIndex(-1);
    EditNombre->setText(NombreConexion);
    EditServidor->clear();
    EditServidor->setEnabled(false);
    cbProtocolo->setCurrentIndex(-1);
    EditCarpetaDatos->clear();
}

// What the clerk is told when the connection being opened cannot be read.
QString TfmConexion::conexionIlegible(const Error &error, const QString &clave,
                                     const QString &valor) const
{
    if (isKeyNotFound(error))
        return QStringLiteral("La conexión «%1» ya no existe en la configuración de la "
                              "estación.")
            .arg(NombreConexion);
    if (isValueUnreadable(error))
        return ilegible(
            QStringLiteral("le falta el valor «%1» o no es de un tipo que se pueda leer.")
                .arg(valor));
    // The store itself: damaged, or not readable by this user.
    return storeFailureMessage(error, StoreAction::Read, m_registry.location(), clave, valor);
}

QString TfmConexion::ilegible(const QString &porQue) const
{
    return QStringLiteral("No se puede leer la conexión «%1»: %2 Para usarla, elimínela con "
                          "«Eliminar...» y créela de nuevo con «Nueva conexión».")
        .arg(NombreConexion, porQue);
}

void TfmConexion::cbTipoConexionClick()
{
    EditServidor->setEnabled(esRemota());
    cbProtocolo->setEnabled(true);
}

// Saving or deleting needs a name that cannot address the list key itself,
// and in mode "A" the connection must still be stored. A connection that
// could not be read is not saved over (the editor shows nothing of it), but
// it may be deleted.
bool TfmConexion::nombreUtilizable(const QString &nombre, bool paraEliminar)
{
    if (nombre.trimmed().isEmpty() || nombre.contains(QLatin1Char('\\'))) {
        Prompts::information(this, QStringLiteral("Escriba un nombre válido para la conexión."));
        return false;
    }
    if (Modo == QLatin1String("A") && !m_cargada && !paraEliminar) {
        Prompts::information(this,
                             QStringLiteral("No fue posible leer la conexión \"%1\"; no se "
                                            "guardó nada.")
                                 .arg(nombre));
        return false;
    }
    if (Modo == QLatin1String("A") && !erp::existeConexion(m_registry, nombre)) {
        Prompts::information(this, QStringLiteral("La conexión \"%1\" ya no existe.").arg(nombre));
        return false;
    }
    return true;
}

void TfmConexion::btnAceptarClick()
{
    const bool nueva = Modo == QLatin1String("I");
    const QString nombre = nueva ? EditNombre->text() : NombreConexion;
    if (!nombreUtilizable(nombre, false))
        return;
    erp::Conexion conexion;
    conexion.tipoDeAcceso = cbTipoConexion->currentIndex() == 0 ? 1 : 0;
    conexion.protocolo = cbProtocolo->currentIndex();
    conexion.directorioDeDatos = EditCarpetaDatos->text();
    conexion.nombreDelServidor = EditServidor->text();
    erp::GuardarConexion(m_registry, nombre, conexion);
    if (nueva && onConexionesCambiadas)
        onConexionesCambiadas();
    accept();
}

void TfmConexion::btnEliminarClick()
{
    // In mode "A" only the connection being edited can be deleted.
    const QString nombre = Modo == QLatin1String("A") ? NombreConexion : EditNombre->text();
    if (!nombreUtilizable(nombre, true))
        return;
    // A connection that is not stored is nothing to delete; a store that
    // refuses the deletion is reported once the list is refreshed.
    QString error;
    try {
        if (erp::existeConexion(m_registry, nombre))
            erp::EliminarConexion(m_registry, nombre);
    } catch (const Error &e) {
        error = e.message();
    }
    if (onConexionesCambiadas)
        onConexionesCambiadas();
    accept();
    if (!error.isEmpty())
        showGeneralError(parentWidget(), error);
}

void TfmConexion::btnCancelarClick()
{
    reject();
}

} // namespace pesavanti::login
