#include "login/tfmconexion.h"

#include "common/error.h"
#include "erp/conexiones.h"
#include "login/entermoves.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"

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
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint),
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
    // Until the connection has been read, the editor holds nothing of it:
    // saving or deleting is refused rather than applied to another one.
    m_cargada = false;
    const QString clave = QStringLiteral("\\SOFTWARE\\Norvelta\\Conexiones\\") + NombreConexion;
    auto leer = [&](const QString &nombre) {
        return LeerRegistro(m_registry, RegistryRoot::LocalMachine, clave, nombre);
    };
    const int tipo = leer(QStringLiteral("Tipo de acceso")).toInt();
    if (tipo != 0 && tipo != 1)
        return; // nothing is loaded
    cbTipoConexion->setCurrentIndex(tipo == 1 ? 0 : 1);
    EditNombre->setText(NombreConexion);
    if (tipo == 1)
        EditServidor->clear();
    else
        EditServidor->setText(leer(QStringLiteral("Nombre del servidor")).toString());
    cbProtocolo->setCurrentIndex(leer(QStringLiteral("Protocolo")).toInt());
    EditServidor->setEnabled(tipo == 0);
    cbProtocolo->setEnabled(true);
    EditCarpetaDatos->setText(leer(QStringLiteral("Directorio de datos")).toString());
    m_cargada = true;
}

void TfmConexion::cbTipoConexionClick()
{
    EditServidor->setEnabled(esRemota());
    cbProtocolo->setEnabled(true);
}

// Saving or deleting needs a name that cannot address the list key itself,
// and in mode "A" the connection must still be stored.
bool TfmConexion::nombreUtilizable(const QString &nombre)
{
    if (nombre.trimmed().isEmpty() || nombre.contains(QLatin1Char('\\'))) {
        Prompts::information(this, QStringLiteral("Escriba un nombre válido para la conexión."));
        return false;
    }
    if (Modo == QLatin1String("A") && !m_cargada) {
        Prompts::information(this,
                             QStringLiteral("No fue posible leer la conexión \"%1\"; no se "
                                            "guardó ni se eliminó nada.")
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
    if (!nombreUtilizable(nombre))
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
    if (!nombreUtilizable(nombre))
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
