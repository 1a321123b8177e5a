#include "login/tfmconfigconexion.h"

#include "common/error.h"
#include "erp/acceso.h"
#include "erp/statement.h"
#include "erp/conexiones.h"
#include "login/entermoves.h"
#include "login/tfmconexion.h"
#include "login/tfmempresas.h"
#include "platform/botones.h"
#include "platform/inifile.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "platform/sharedsettings.h"
#include "station/tform1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace pesavanti::login {

namespace {

const QString SeccionIni = QStringLiteral("CONEXION");
const QString FallaGeneral
    = QStringLiteral("El usuario ó la contraseña no son válidos, verifiquelos.");

} // namespace

TfmConfigConexion::TfmConfigConexion(Registry &registry, QString iniPath, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                  | Qt::WindowCloseButtonHint),
      m_registry(registry), m_iniPath(std::move(iniPath))
{
    setObjectName(QStringLiteral("TfmConfigConexion"));
    setWindowTitle(QStringLiteral("Bienvenido"));

    auto *heading
        = new QLabel(QStringLiteral("Escriba los datos para poder iniciar sesión."), this);
    EditUsuario = new QLineEdit(QStringLiteral("SYSDBA"), this);
    ComBoxConexion = new QComboBox(this);
    EditContrasenia = new QLineEdit(this);
    EditContrasenia->setEchoMode(QLineEdit::Password);
    const BotonesAceptarCancelar botones = crearBotonesAceptarCancelar(this);
    btnAceptar = botones.aceptar;
    btnCancelar = botones.cancelar;

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Nombre de Usuario:"), EditUsuario);
    fields->addRow(QStringLiteral("Conexión:"), ComBoxConexion);
    fields->addRow(QStringLiteral("Contraseña:"), EditContrasenia);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(fields);
    layout->addLayout(botones.fila);
    ComBoxConexion->setMinimumWidth(220);
    // A fixed size, known before the window is first mapped (a window
    // manager reads it then): the window can be minimised, never maximised.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->activate();
    EditUsuario->setObjectName(QStringLiteral("EditUsuario"));
    ComBoxConexion->setObjectName(QStringLiteral("ComBoxConexion"));
    EditContrasenia->setObjectName(QStringLiteral("EditContrasenia"));

    PopupMenu1 = new QMenu(this);
    connect(PopupMenu1->addAction(QStringLiteral("Abrir conexión")), &QAction::triggered, this,
            [this] { runHandler(this, [this] { Abrirconexin1Click(); }); });
    connect(PopupMenu1->addAction(QStringLiteral("Nueva conexión")), &QAction::triggered, this,
            [this] { runHandler(this, [this] { Nuevaconexin1Click(); }); });
    ComBoxConexion->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ComBoxConexion, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(ComBoxConexion->mapToGlobal(at)); });

    connect(btnAceptar, &QPushButton::clicked, this,
            [this] { runHandler(this, [this] { btnAceptarClick(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, &TfmConfigConexion::btnCancelarClick);
    moverConEnter(EditUsuario, [this] { return ComBoxConexion; });
    moverConEnter(ComBoxConexion, [this] { return EditContrasenia; });
    moverConEnter(EditContrasenia, [this] { return btnAceptar; });

    FormCreate();
}

TfmConfigConexion::~TfmConfigConexion()
{
    ibquery1.clear();
}

void TfmConfigConexion::setVentanas(TfmConexion *conexion, TfmEmpresas *empresas,
                                    station::TForm1 *estacion)
{
    fmConexion = conexion;
    fmEmpresas = empresas;
    Form1 = estacion;
    if (fmConexion) {
        fmConexion->onConexionesCambiadas = [this] {
            ComBoxConexion->clear();
            ListarConexiones();
        };
    }
}

void TfmConfigConexion::FormCreate()
{
    ListarConexiones();
    IniFile ini(m_iniPath);
    if (ini.exists()) {
        EditUsuario->setText(
            ini.readString(SeccionIni, QStringLiteral("USUARIO"), QStringLiteral("SYSDBA")));
        const int indice = ini.readInteger(SeccionIni, QStringLiteral("CONEXION"), 0);
        ComBoxConexion->setCurrentIndex(indice < 0 || indice >= ComBoxConexion->count() ? 0
                                                                                        : indice);
        return;
    }
    try {
        ini.writeString(SeccionIni, QStringLiteral("USUARIO"), QStringLiteral("SYSDBA"));
        ini.writeInteger(SeccionIni, QStringLiteral("CONEXION"), 0);
    } catch (const Error &error) {
        showGeneralError(this, error.message());
    }
}

void TfmConfigConexion::ListarConexiones()
{
    QStringList nombres;
    try {
        nombres = erp::ListarConexiones(m_registry);
    } catch (const Error &error) {
        // Not "no connections": the clerk learns what is wrong with the store.
        Prompts::error(this, error.message());
        ComBoxConexion->setCurrentIndex(-1);
        return;
    }
    ComBoxConexion->addItems(nombres);
    if (nombres.isEmpty())
        Prompts::plain(this, QStringLiteral("No existen Conexiones!"));
    ComBoxConexion->setCurrentIndex(nombres.isEmpty() ? -1 : 0);
}

void TfmConfigConexion::Abrirconexin1Click()
{
    if (!fmConexion)
        return;
    fmConexion->Modo = QStringLiteral("A");
    fmConexion->NombreConexion = ComBoxConexion->currentText();
    fmConexion->setWindowTitle(QStringLiteral("Abrir conexión"));
    fmConexion->exec();
}

void TfmConfigConexion::Nuevaconexin1Click()
{
    if (!fmConexion)
        return;
    fmConexion->Modo = QStringLiteral("I");
    fmConexion->setWindowTitle(QStringLiteral("Nueva conexión"));
    fmConexion->exec();
}

void TfmConfigConexion::btnAceptarClick()
{
    const QString usuario = EditUsuario->text();
    if (usuario.isEmpty() || EditContrasenia->text().isEmpty()) {
        Prompts::information(this, QStringLiteral("Especifíque un usuario y una contraseña."));
        return;
    }
    const QString mayusculas = erp::usuarioEnMayusculas(usuario);
    try {
        EscribirRegistro(m_registry, RegistryRoot::LocalMachine,
                         QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Usuario"),
                         QStringLiteral("usuario"), tipodato::Cadena, mayusculas);
    } catch (const SettingNotSaved &error) {
        // A clerk who may not change the shared settings still works: the
        // name holds for this run (the store keeps it in memory).
        Prompts::information(this, error.message());
    }
    Conectar();
    if (!Form1 || !Form1->IBDatabase1.isOpen()) {
        terminarLecturaDelSistema();
        return;
    }
    const bool declarado = erp::usuarioDeclarado(ibquery2, usuario);
    terminarLecturaDelSistema();
    if (!declarado) {
        Prompts::information(this, erp::usuarioNoDeclarado(usuario));
        return;
    }
    hide();
    try {
        GuardarConfiguracion();
    } catch (const Error &error) {
        // The user and connection are not remembered; the clerk is told so
        // and works on.
        showGeneralError(this, error.message());
    }
    Form1->show();
}

void TfmConfigConexion::Conectar()
{
    const QString usuario = EditUsuario->text();
    const QString contrasenia = EditContrasenia->text();
    try {
        IBDatabase2.close();
        // A company opened by an earlier attempt (perhaps as another user)
        // must not be handed over by this one.
        if (Form1)
            Form1->IBDatabase1.close();
        const erp::RutaDeDatos ruta
            = erp::leerRutaDeDatos(m_registry, ComBoxConexion->currentText());
        try {
            IBDatabase2.open(
                erp::parametrosDeConexion(ruta.baseDelSistema(), usuario, contrasenia));
        } catch (const Error &error) {
            mostrarErrorDeConexion(error.message());
            return;
        }
        IBDatabase2.startTransaction();

        erp::Parameters parameters;
        const QStringList consulta = erp::consultaDeEmpresas(ibquery2, usuario, &parameters);
        abrirListaDeEmpresas(consulta, parameters);
        if (!erp::tieneEmpresasDeclaradas(ibquery2, usuario, ibquery1.rowCount())) {
            Prompts::information(this, erp::SinEmpresasDeclaradas);
            ibquery1.clear();
            IBDatabase2.close();
            return;
        }
        if (fmEmpresas) {
            fmEmpresas->setEmpresas(&ibquery1, &Empresa);
            fmEmpresas->exec();
        }
        if (Empresa == erp::NingunaEmpresa || Empresa.isEmpty())
            return;
        abrirEmpresa();
    } catch (const Error &) {
        ibquery1.clear();
        IBDatabase2.close();
        if (Form1)
            Form1->IBDatabase1.close();
        Prompts::error(this, FallaGeneral);
    }
}

void TfmConfigConexion::abrirListaDeEmpresas(const QStringList &lines,
                                             const erp::Parameters &parameters)
{
    ibquery1.setQuery(erp::runQuery(IBDatabase2.handle(), lines, parameters, false));
    if (ibquery1.lastError().isValid())
        throw Error(ibquery1.lastError().text());
}

// The system database is read for the login only: its transaction ends here,
// so that the station keeps none open on it all day (an old transaction
// holds back the server's garbage collection for the whole ERP). The
// connection stays for the next login.
void TfmConfigConexion::terminarLecturaDelSistema()
{
    ibquery1.clear();
    ibquery2.close();
    if (IBDatabase2.isOpen() && IBDatabase2.inTransaction()) {
        try {
            IBDatabase2.commit();
        } catch (const Error &) {
            // Nothing was written; a connection that broke ends it anyway.
        }
    }
}

// Opens the chosen company's database in the label station and hands it over.
void TfmConfigConexion::abrirEmpresa()
{
    const QString usuario = EditUsuario->text();
    Form1->IBDatabase1.close();
    const erp::RutaDeDatos ruta = erp::leerRutaDeDatos(m_registry, ComBoxConexion->currentText());
    try {
        Form1->IBDatabase1.open(erp::parametrosDeConexion(ruta.baseDeEmpresa(Empresa), usuario,
                                                          EditContrasenia->text()));
    } catch (const Error &error) {
        mostrarErrorDeConexion(error.message());
        return;
    }
    if (!Form1->IBDatabase1.isOpen()) {
        Form1->setStatusPanels(QStringLiteral("Error al conectarse a la base de Norvelta."),
                               QString());
        return;
    }
    Form1->setStatusPanels(QStringLiteral("Conectado a << ") + Empresa + QStringLiteral(" >>"),
                           erp::usuarioEnMayusculas(usuario));
    Form1->IBDatabase1.startTransaction();
}

void TfmConfigConexion::mostrarErrorDeConexion(const QString &errorText)
{
    Prompts::error(this, erp::mensajeDeErrorDeConexion(errorText));
    EditUsuario->setFocus(Qt::OtherFocusReason);
}

void TfmConfigConexion::GuardarConfiguracion()
{
    IniFile ini(m_iniPath);
    ini.writeString(SeccionIni, QStringLiteral("USUARIO"), EditUsuario->text());
    ini.writeInteger(SeccionIni, QStringLiteral("CONEXION"), ComBoxConexion->currentIndex());
}

void TfmConfigConexion::btnCancelarClick()
{
    emit terminarAplicacion();
}

void TfmConfigConexion::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit terminarAplicacion();
}

void TfmConfigConexion::EnmascararContrasenia()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return;
    if (auto *edit = window->findChild<QLineEdit *>())
        edit->setEchoMode(QLineEdit::Password);
}

} // namespace pesavanti::login
