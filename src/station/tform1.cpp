#include "station/tform1.h"

#include "common/error.h"
#include "common/numberformat.h"
#include "erp/articulos.h"
#include "erp/shorttransaction.h"
#include "journal/journal.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "scale/scalesettingsstore.h"
#include "station/exitevents.h"
#include "station/keyfilter.h"
#include "station/searchedit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>

namespace pesavanti::station {

namespace {

const QString UsuarioKey = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Usuario");
const QString PuertoKey = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Puerto");
const QString PuertoPorOmision = QStringLiteral("COM1");
const QString EtiquetaKey = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta");
const QString ImpresoraKey = QStringLiteral("\\SOFTWARE\\Orbisdale\\");

// Client area of the window (px).
constexpr int ClientWidth = 655;
constexpr int ClientHeight = 360;
constexpr int HeaderHeight = 47;
constexpr int StatusHeight = 19;

bool canTakeFocus(const QWidget *widget)
{
    return widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus;
}

void focusIfPossible(QWidget *widget)
{
    if (canTakeFocus(widget))
        widget->setFocus(Qt::OtherFocusReason);
}

QLabel *addLabel(QWidget *parent, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit *addEdit(QWidget *parent, const QString &label, int labelLeft, int labelTop,
                   QRect geometry)
{
    // A caption that the platform's font makes wider than the room before its
    // field starts further left, and wraps onto two lines when even that is
    // not enough; it keeps the window's font.
    constexpr int MinimumLeft = 6;
    QLabel *caption = addLabel(parent, label, labelLeft, labelTop);
    const int end = geometry.left() - 2;
    if (caption->width() > end - labelLeft) {
        if (caption->width() <= end - MinimumLeft) {
            caption->move(end - caption->width(), labelTop);
        } else {
            caption->setWordWrap(true);
            caption->setFixedWidth(end - MinimumLeft);
            caption->setFixedHeight(caption->heightForWidth(end - MinimumLeft));
            caption->move(MinimumLeft,
                          geometry.top() + (geometry.height() - caption->height()) / 2);
        }
    }
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(geometry);
    return edit;
}

// Enter in an edit leaves it as Tab does.
void leaveWithEnter(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [edit] {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &tab);
    });
}

// A disabled field whose text the clerk must still read at a glance: shown
// at full contrast, though out of the tab order and not editable.
void readableWhenDisabled(QLineEdit *edit)
{
    QPalette palette = edit->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Base})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    edit->setPalette(palette);
}

QPushButton *addButton(QWidget *parent, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    QFont small = button->font();
    small.setPixelSize(8 + 3); // an 8-pixel character height, in Qt's pixel size (ascent + descent)
    button->setFont(small);
    return button;
}

} // namespace

TForm1::TForm1(Registry &registry, QWidget *parent) : QMainWindow(parent), m_registry(registry)
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Módulo impresión de etiquetas   V1.01.00 a 2017"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildWindow();
    buildMenu();
    watchEvents();
    // Once the price is shown, from the event loop: the window is painted
    // first.
    m_preparar.setSingleShot(true);
    m_preparar.setInterval(0);
    connect(&m_preparar, &QTimer::timeout, this, [this] { prepararImpresion(); });
}

TForm1::~TForm1()
{
    // Labels still on their way are handed off and recorded; no message
    // box is shown by a window that is going away.
    m_cerrando = true;
    m_colaImpresion.waitForDone();
}

void TForm1::buildWindow()
{
    // The window's controls are laid out for an 8-point font (11 px at 96 dpi).
    QFont windowFont = font();
    windowFont.setPixelSize(11);
    setFont(windowFont);

    auto *client = new QWidget(this);
    client->setFixedSize(ClientWidth, ClientHeight - StatusHeight);
    setCentralWidget(client);

    auto *header = new QFrame(client);
    header->setGeometry(0, 0, ClientWidth, HeaderHeight);
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, QColor(166, 202, 240)); // sky blue
    header->setPalette(headerPalette);
    QLabel *title = addLabel(header, QStringLiteral("Impresión de etiquetas"), 6, 9);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setBold(true);
    titleFont.setPixelSize(19);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: navy"));
    title->adjustSize();

    auto *frame = new QFrame(client);
    frame->setGeometry(0, HeaderHeight, ClientWidth, ClientHeight - StatusHeight - HeaderHeight);
    frame->setAutoFillBackground(true);
    QPalette white = frame->palette();
    white.setColor(QPalette::Window, Qt::white);
    frame->setPalette(white);

    addLabel(frame, QStringLiteral("Clave: "), 14, 22);
    clave = new SearchEdit(frame);
    clave->setObjectName(QStringLiteral("clave"));
    clave->setGeometry(53, 19, 167, 19);
    addLabel(frame, QStringLiteral("Artículo: "), 241, 22);
    articulo = new SearchEdit(frame);
    articulo->setObjectName(QStringLiteral("articulo"));
    articulo->setGeometry(290, 19, 342, 19);

    auto *line = new QFrame(frame);
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(0, 48, ClientWidth, 1);

    auto *group = new QGroupBox(QStringLiteral("Datos del artículo"), frame);
    group->setGeometry(9, 56, 448, 225);

    precio = addEdit(group, QStringLiteral("Precio unitario: "), 25, 42, {147, 39, 121, 21});
    DescInc = addEdit(group, QStringLiteral("Descuento/Incremento: "), 25, 77, {147, 74, 121, 21});
    PreDescInc = addEdit(group, QStringLiteral("Precio Desc/Inc.:"), 25, 112, {147, 109, 121, 21});
    peso = addEdit(group, QStringLiteral("Peso: "), 25, 149, {147, 144, 121, 21});
    addLabel(group, QStringLiteral("kg"), 274, 149);
    total = addEdit(group, QStringLiteral("Total a pagar: "), 25, 182, {147, 180, 121, 21});
    // Over the empty weight field and its unit while the scale is awaited:
    // two lines, for the longer texts.
    avisoPeso = new QLabel(group);
    avisoPeso->setObjectName(QStringLiteral("avisoPeso"));
    avisoPeso->setGeometry(147, 140, 158, 29);
    avisoPeso->setWordWrap(true);
    avisoPeso->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    avisoPeso->setAutoFillBackground(true);
    avisoPeso->setStyleSheet(QStringLiteral("color: maroon"));
    avisoPeso->setAttribute(Qt::WA_TransparentForMouseEvents);
    avisoPeso->hide();
    actualizar = addButton(group, QStringLiteral("Actualizar peso"), {308, 144, 110, 21});
    prueba = new QLineEdit(group);
    prueba->setGeometry(308, 180, 110, 21);
    prueba->hide();
    imprimir = addButton(frame, QStringLiteral("Imprimir etiqueta"), {490, 180, 128, 38});
    limpiar = addButton(frame, QStringLiteral("Nuevo artículo"), {490, 108, 128, 38});

    precio->setObjectName(QStringLiteral("precio"));
    DescInc->setObjectName(QStringLiteral("DescInc"));
    PreDescInc->setObjectName(QStringLiteral("PreDescInc"));
    peso->setObjectName(QStringLiteral("peso"));
    total->setObjectName(QStringLiteral("total"));
    prueba->setObjectName(QStringLiteral("prueba"));
    actualizar->setObjectName(QStringLiteral("actualizar"));
    imprimir->setObjectName(QStringLiteral("imprimir"));
    limpiar->setObjectName(QStringLiteral("limpiar"));

    for (QLineEdit *readOnly : {precio, DescInc, PreDescInc, peso, total})
        readOnly->setReadOnly(true);
    readableWhenDisabled(clave);
    readableWhenDisabled(articulo);
    leaveWithEnter(precio);
    leaveWithEnter(DescInc);
    precio->installEventFilter(new KeyFilter(QStringLiteral(".0123456789"), this));
    DescInc->installEventFilter(new KeyFilter(QStringLiteral("-.0123456789"), this));

    // Tab order: the frame's clave, articulo, the group (peso, precio, total,
    // actualizar, prueba, DescInc, PreDescInc), then imprimir and limpiar.
    const QList<QWidget *> order {clave,  articulo, peso,       precio,   total,  actualizar,
                                  prueba, DescInc,  PreDescInc, imprimir, limpiar};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    m_empresaPanel = new QLabel(this);
    m_empresaPanel->setFixedWidth(215);
    m_usuarioPanel = new QLabel(this);
    m_usuarioPanel->setFixedWidth(50);
    QMainWindow::statusBar()->addWidget(m_empresaPanel);
    QMainWindow::statusBar()->addWidget(m_usuarioPanel);
    QMainWindow::statusBar()->setSizeGripEnabled(false);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm1::buildMenu()
{
    QMenuBar *menu = menuBar();
    connect(menu->addAction(QStringLiteral("Salir")), &QAction::triggered, this, &QWidget::close);
    QMenu *herramientas = menu->addMenu(QStringLiteral("Herramientas"));
    connect(herramientas->addAction(QStringLiteral("Centro de reportes")), &QAction::triggered,
            this, [this] { showModal(m_windows.reportes); });
    connect(herramientas->addAction(QStringLiteral("Configurar impresora")), &QAction::triggered,
            this, [this] { showModal(m_windows.impresoras); });
    connect(herramientas->addAction(QStringLiteral("Preferencias del módulo")), &QAction::triggered,
            this, [this] {
                // "Probar báscula" there needs the port; the scale settings
                // chosen take effect at the next weight.
                ComPort.cerrar();
                showModal(m_windows.preferencias);
                leerAjustesBascula();
            });
    connect(herramientas->addAction(QStringLiteral("Etiquetas impresas")), &QAction::triggered,
            this, [this] { runHandler(this, [this] { mostrarEtiquetasImpresas(); }); });
    connect(menu->addAction(QStringLiteral("Información")), &QAction::triggered, this,
            [this] { showModal(m_windows.acercaDe); });
}

void TForm1::watchEvents()
{
    auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] { runHandler(this, [this, handler] { (this->*handler)(); }); };
    };
    m_exitEvents = new ExitEvents(this);
    m_exitEvents->watch(clave, guarded(&TForm1::ClaveExit));
    m_exitEvents->watch(articulo, guarded(&TForm1::NombreExit));
    m_exitEvents->watch(precio, guarded(&TForm1::precioExit));
    m_exitEvents->watch(DescInc, guarded(&TForm1::DescIncExit));
    m_exitEvents->watch(total, guarded(&TForm1::totalExit));
    // "Nuevo artículo" works from any state: a click on it while the key
    // holds an unknown key must not be swallowed by the key's message.
    m_exitEvents->passOverFor(limpiar);

    connect(clave, &SearchEdit::searchRequested, this, guarded(&TForm1::claveCustomDlg));
    connect(articulo, &SearchEdit::searchRequested, this, guarded(&TForm1::nombreCustomDlg));
    connect(clave, &SearchEdit::clicked, clave, &QLineEdit::selectAll);
    connect(articulo, &SearchEdit::clicked, articulo, &QLineEdit::selectAll);
    connect(precio, &QLineEdit::textChanged, this, guarded(&TForm1::precioChange));
    connect(peso, &QLineEdit::textChanged, this, guarded(&TForm1::pesoChange));
    connect(prueba, &QLineEdit::textChanged, this, [this] { ++contadorRespuesta; });
    connect(actualizar, &QPushButton::clicked, this, guarded(&TForm1::actualizarClick));
    connect(limpiar, &QPushButton::clicked, this, guarded(&TForm1::limpiarClick));
    connect(imprimir, &QPushButton::clicked, this, [this] {
        m_terminarTrasImprimir = false;
        runHandler(this, [this] { imprimirClick(); });
        // Ends without a question, and only now: a message box still to come
        // in the same print must not be closed by the end.
        if (std::exchange(m_terminarTrasImprimir, false))
            emit terminarAplicacion();
    });

    connect(&ComPort, &ScaleLink::bufferChanged, prueba, &QLineEdit::setText);
    connect(&ComPort, &ScaleLink::weightTaken, this, [this](double kilos) {
        runHandler(this, [this, kilos] {
            pesoActual = kilos;
            peso->setText(numbers::formatWeight(pesoActual));
        });
    });
    connect(&ComPort, &ScaleLink::portFailed, this,
            [this](const QString &message) { showGeneralError(this, message); });
    // What the station waits for shows in the weight field's place.
    connect(&ComPort, &ScaleLink::waiting, this, [this](const QString &message) {
        peso->setPlaceholderText(message);
        avisoPeso->setText(message);
        avisoPeso->setVisible(!message.isEmpty());
    });
    connect(&ComPort, &ScaleLink::noWeight, this,
            [this](const QString &message) { Prompts::information(this, message); });
}

QStatusBar *TForm1::statusBar() const
{
    return QMainWindow::statusBar();
}

void TForm1::setStatusPanels(const QString &empresa, const QString &usuario)
{
    m_empresaPanel->setText(empresa);
    m_usuarioPanel->setText(usuario);
}

void TForm1::showModal(QDialog *window)
{
    if (window)
        window->exec();
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        runHandler(this, [this] { FormShow(); });
}

bool TForm1::esUsuarioPrivilegiado(const QString &usuario) const
{
    static const QStringList privilegiados {QStringLiteral("SYSDBA"), QStringLiteral("ADMIN1"),
                                            QStringLiteral("ADMIN2"), QStringLiteral("ADMIN3"),
                                            QStringLiteral("ADMIN4")};
    return privilegiados.contains(usuario);
}

void TForm1::FormShow()
{
    try {
        const QString usuario = LeerRegistro(m_registry, RegistryRoot::LocalMachine, UsuarioKey,
                                             QStringLiteral("usuario"))
                                    .toString();
        DescInc->setEnabled(esUsuarioPrivilegiado(usuario));
        ComPort.setPortName(LeerRegistro(m_registry, RegistryRoot::LocalMachine, PuertoKey,
                                         QStringLiteral("puerto"))
                                .toString());
    } catch (const Error &) {
        ComPort.setPortName(PuertoPorOmision);
    }
    leerAjustesBascula();
    NuevoArticulo();
    carpetaPrograma = QCoreApplication::applicationDirPath();
    // Each action of the clerk reads in a transaction of its own; none stays
    // open between actions, so prices are always those the ERP has now.
    if (IBDatabase1.inTransaction())
        IBDatabase1.rollback();
    leerColumnas();
    focusIfPossible(clave);
}

void TForm1::leerAjustesBascula()
{
    // Settings that do not read are told at the next weight, with what to do.
    m_errorAjustesBascula.clear();
    try {
        ComPort.setSettings(parseScaleSettings(leerTextosBascula(m_registry)));
    } catch (const Error &error) {
        m_errorAjustesBascula = error.message();
    }
}

template<typename Action> decltype(auto) TForm1::enBase(Action &&action)
{
    return erp::inShortTransaction(IBDatabase1, [&]() -> decltype(auto) {
        const auto cerrar = qScopeGuard([this] { Qbusqueda.close(); });
        return action();
    });
}

// The lookups run on their prepared statements, in a client transaction.
template<typename Action> decltype(auto) TForm1::enConsultas(Action &&action)
{
    return erp::inShortTransaction(IBDatabase1, std::forward<Action>(action),
                                   erp::FirebirdDatabase::TransactionKind::Client);
}

void TForm1::leerColumnas()
{
    enBase([this] {
        m_columnaClave = erp::LeerColumnaTexto(Qbusqueda, QStringLiteral("CLAVES_ARTICULOS"),
                                               QStringLiteral("CLAVE_ARTICULO"));
        m_columnaNombre = erp::LeerColumnaTexto(Qbusqueda, QStringLiteral("ARTICULOS"),
                                                QStringLiteral("NOMBRE"));
    });
    clave->setMaxLength(m_columnaClave.longitud > 0 ? m_columnaClave.longitud : 32767);
    articulo->setMaxLength(m_columnaNombre.longitud > 0 ? m_columnaNombre.longitud : 32767);
}

void TForm1::NuevoArticulo()
{
    clave->setEnabled(true);
    articulo->setEnabled(true);
    // The port stays open for the next article.
    ComPort.cancelarPeticion();
    m_preparar.stop();
    m_configLeida.reset();
    for (QLineEdit *field : {static_cast<QLineEdit *>(clave), static_cast<QLineEdit *>(articulo),
                             precio, peso, total, PreDescInc, DescInc})
        field->clear();
    DescInc->setReadOnly(true);
    precio->setReadOnly(true);
    LimpiarImportes();
    focusIfPossible(clave);
}

void TForm1::LimpiarImportes()
{
    precioFinal = 0;
    pesoActual = 0;
    totalActual = 0;
    precioBase = 0;
}

void TForm1::limpiarClick()
{
    NuevoArticulo();
}

void TForm1::ClaveExit()
{
    articuloResuelto(true);
}

void TForm1::NombreExit()
{
    articuloResuelto(false);
}

// Leaving the key field (porClave) or the name field: resolves the article,
// refuses a discontinued or unknown one, prices it and asks for the weight.
void TForm1::articuloResuelto(bool porClave)
{
    SearchEdit *campo = porClave ? clave : articulo;
    SearchEdit *otroCampo = porClave ? articulo : clave;

    capturaManual = 0;
    LimpiarImportes();
    if (campo->text().isEmpty()) {
        if (otroCampo->text().isEmpty()) {
            LimpiarImportes();
            contadorRespuesta = 0;
            articuloId = 0;
            for (QLineEdit *field : {static_cast<QLineEdit *>(otroCampo), precio,
                                     static_cast<QLineEdit *>(campo), peso, prueba, total})
                field->clear();
        }
        return;
    }

    // A text the column cannot hold matches no article: it is not looked up.
    const bool buscable = porClave ? m_columnaClave.admite(clave->text())
                                   : m_columnaNombre.admite(articulo->text());
    const auto [encontrado, estatus] = enConsultas([&] {
        erp::ArticuloEncontrado encontrado;
        if (buscable)
            encontrado = porClave ? erp::BuscarPorClave(consultas, clave->text())
                                  : erp::BuscarPorNombre(consultas, articulo->text());
        if (porClave)
            articulo->setText(encontrado.nombre);
        else
            clave->setText(encontrado.clavePrincipal);
        return std::pair(encontrado,
                         buscable ? erp::EstatusArticulo(consultas, encontrado.id) : QString());
    });

    if (estatus == erp::EstatusDeBaja) {
        Prompts::information(this, QStringLiteral("El artículo está dado de baja."));
        NuevoArticulo();
        focusIfPossible(campo);
        return;
    }
    if (encontrado.id <= 0) {
        articuloId = 0;
        Prompts::information(
            this,
            QStringLiteral("Para buscar al artículo por medio de la clave oprima la tecla F4."));
        focusIfPossible(campo);
        return;
    }
    articuloId = encontrado.id;
    if (clave->text().isEmpty() || articulo->text().isEmpty())
        return;

    clave->setEnabled(false);
    articulo->setEnabled(false);
    if (encontrado.precioLista != 0) {
        precioFinal = enConsultas([&] {
            return erp::PrecioConImpuesto(consultas, encontrado.id, encontrado.precioLista);
        });
        precioBase = precioFinal;
        precio->setText(numbers::formatAmount(precioFinal));
        precio->setReadOnly(true);
        DescInc->setText(QStringLiteral("0"));
        PreDescInc->setText(numbers::formatAmount(precioFinal));
        enfocarTrasPrecio();
        PedirPeso();
        return;
    }
    const QString nombre = porClave ? encontrado.nombre : articulo->text();
    if (Prompts::confirm(this,
                         QStringLiteral("El artículo ") + nombre
                             + QStringLiteral(" no tiene asignado un precio en Norvelta. "
                                              "¿Desea indicarlo de forma manual?"))) {
        capturaManual = 1;
        precio->setFocus(Qt::OtherFocusReason);
        precio->setReadOnly(false);
    } else {
        articuloId = 0;
        NuevoArticulo();
    }
}

// After a price is shown: the discount field for a privileged user, else the
// print button.
void TForm1::enfocarTrasPrecio()
{
    if (DescInc->isEnabled()) {
        if (canTakeFocus(DescInc)) {
            DescInc->setReadOnly(false);
            DescInc->setFocus(Qt::OtherFocusReason);
        }
    } else {
        focusIfPossible(imprimir);
    }
}

void TForm1::claveCustomDlg()
{
    if (onBuscarPorClave)
        onBuscarPorClave();
}

void TForm1::nombreCustomDlg()
{
    if (onBuscarPorNombre)
        onBuscarPorNombre();
}

void TForm1::precioChange()
{
    if (capturaManual == 1)
        precioFinal = 0;
}

void TForm1::precioExit()
{
    capturaManual = 0;
    if (precio->text().isEmpty())
        return;
    if (precioFinal == 0) {
        precioFinal = numbers::readNumber(precio->text());
        precioBase = precioFinal;
    }
    precio->setText(numbers::formatAmount(precioFinal));
    DescInc->setText(QStringLiteral("0"));
    PreDescInc->setText(numbers::formatAmount(precioFinal));
    enfocarTrasPrecio();
    PedirPeso();
}

void TForm1::DescIncExit()
{
    focusIfPossible(imprimir);
    if (DescInc->text().isEmpty()) {
        DescInc->setText(QStringLiteral("0"));
        PreDescInc->setText(numbers::formatAmount(precioBase));
    }
    if (DescInc->text() != QLatin1String("0"))
        precioFinal = precioBase + numbers::readNumber(DescInc->text());
    else
        precioFinal = precioBase;
    PreDescInc->setText(numbers::formatAmount(precioFinal));
    CalcularTotal();
}

void TForm1::totalExit()
{
    capturaManual = 1;
}

void TForm1::CalcularTotal()
{
    // No total stands without the weight it was computed from.
    if (peso->text().isEmpty()) {
        totalActual = 0;
        total->clear();
        return;
    }
    if (precio->text().isEmpty())
        return;
    totalActual = pesoActual * precioFinal;
    total->setText(numbers::formatAmount(totalActual));
}

void TForm1::pesoChange()
{
    CalcularTotal();
}

void TForm1::PedirPeso()
{
    contadorRespuesta = 0;
    prueba->clear();
    pesoActual = 0;
    peso->clear();
    // The total of the weight that was there goes with it.
    totalActual = 0;
    total->clear();
    if (!m_errorAjustesBascula.isEmpty())
        throw Error(m_errorAjustesBascula);
    ComPort.pedirPeso();
    m_preparar.start();
}

void TForm1::prepararImpresion()
{
    // Nothing here is told: the print reads again what did not read, and
    // says why.
    m_configLeida.reset();
    try {
        const QString nombre = LeerRegistro(m_registry, RegistryRoot::LocalMachine, EtiquetaKey,
                                            QStringLiteral("etiqueta"))
                                   .toString();
        const QString ruta = carpetaPrograma + QStringLiteral("/Reportes/") + nombre;
        if (!nombre.isEmpty() && QFileInfo(ruta).isFile())
            frxReport1.reloadFromFile(ruta);
    } catch (const Error &) {
    }
    try {
        ConfigCodigos leida;
        enBase([&] {
            LeerConfigCodigos(Qbusqueda, leida.precio, leida.peso,
                              [&](const QString &mensaje) { leida.avisos << mensaje; });
        });
        m_configLeida = std::move(leida);
    } catch (const Error &) {
    }
}

void TForm1::leerConfigCodigos()
{
    // A structure that is not digits is told once the settings are read (no
    // transaction waits on a message box), and the application ends once
    // this print is over.
    QStringList avisos;
    const auto avisar = [&] {
        for (const QString &aviso : std::as_const(avisos)) {
            Prompts::information(this, aviso);
            m_terminarTrasImprimir = true;
        }
    };
    m_preparar.stop();
    // Read while the scale answered, for this print only.
    if (std::optional<ConfigCodigos> leida = std::exchange(m_configLeida, std::nullopt)) {
        codigoPrecio = leida->precio;
        codigoPeso = leida->peso;
        avisos = leida->avisos;
        avisar();
        return;
    }
    try {
        enBase([&] {
            LeerConfigCodigos(Qbusqueda, codigoPrecio, codigoPeso,
                              [&](const QString &mensaje) { avisos << mensaje; });
        });
    } catch (const Error &) {
        avisar();
        throw;
    }
    avisar();
}

void TForm1::actualizarClick()
{
    PedirPeso();
    focusIfPossible(imprimir);
}

void TForm1::imprimirClick()
{
    etiqueta = LeerRegistro(m_registry, RegistryRoot::LocalMachine, EtiquetaKey,
                            QStringLiteral("etiqueta"))
                   .toString();
    const QString sinPeso = motivoSinPeso();
    if (!sinPeso.isEmpty()) {
        Prompts::information(this, sinPeso);
        return;
    }
    if (total->text().isEmpty()) {
        Prompts::information(
            this, QStringLiteral("No es posible imprimir la etiqueta, faltan datos por ingresar."));
        return;
    }
    ImprimirEtiqueta();
}

QString TForm1::motivoSinPeso() const
{
    // A label is a price the customer pays: only for a weight the scale gave.
    if (precio->text().isEmpty())
        return {};
    if (peso->text().isEmpty())
        return QStringLiteral("No es posible imprimir la etiqueta: falta el peso. Coloque el "
                              "producto en la báscula y oprima «Actualizar peso».");
    if (pesoActual <= 0)
        return QStringLiteral("No es posible imprimir la etiqueta: el peso leído (%1 kg) no es "
                              "mayor que cero. Coloque el producto en la báscula (en cero si está "
                              "vacía) y oprima «Actualizar peso».")
            .arg(peso->text());
    return {};
}

void TForm1::ImprimirEtiqueta()
{
    leerConfigCodigos();
    campoCodigoPrecio = ArmarCampoCodigo(codigoPrecio, precioFinal);
    campoCodigoPeso = ArmarCampoCodigo(codigoPeso, pesoActual);

    const QString ruta = carpetaPrograma + QStringLiteral("/Reportes/") + etiqueta;
    // Parsed again only when the file changed since it was read.
    frxReport1.reloadFromFile(ruta);
    auto variable = [this](const char *nombre, const QString &contenido) {
        frxReport1.setVariable(QLatin1String(nombre), labels::Report::textConstant(contenido));
    };
    if (!codigoPrecio.prefijo.isEmpty())
        variable("PREFIJO_PRE", codigoPrecio.prefijo);
    if (!codigoPeso.prefijo.isEmpty())
        variable("PREFIJO_PE", codigoPeso.prefijo);
    variable("CLAVE_ART", clave->text());
    variable("NOMBRE_ART", articulo->text());
    variable("PRECIO_ART", PreDescInc->text());
    variable("PRECIO_ART_COD", campoCodigoPrecio);
    variable("PESO_ART", peso->text());
    variable("PESO_ART_COD", campoCodigoPeso);
    variable("TOTAL_ART", total->text());
    frxReport1.setShowDialog(false);
    frxReport1.setRefuseEmptyBarcodes(true); // a weigh label without its code is a failure

    const QString impresora = LeerRegistro(m_registry, RegistryRoot::LocalMachine, ImpresoraKey,
                                           QStringLiteral("Impresora"))
                                  .toString();
    if (etiqueta.isEmpty()) {
        Prompts::information(
            this,
            QStringLiteral(
                "Seleccione una etiqueta en Preferencias del módulo antes de continuar"));
        return;
    }
    // A template that names no file would print an empty label.
    if (!QFileInfo(ruta).isFile()) {
        Prompts::information(
            this, QStringLiteral("No se encontró la etiqueta ") + ruta + QLatin1Char('.'));
        return;
    }
    frxReport1.setPrinterName(impresora);
    frxReport1.prepare();
    imprimirRegistrada();
    // With zero return on, this pack is not weighed again.
    ComPort.etiquetaImpresa();
}

void TForm1::FormCloseQuery()
{
    Qbusqueda.close();
}

bool TForm1::ConfirmarSalida()
{
    if (!Prompts::confirm(this, QStringLiteral("¿Esta seguro que desea salir de la aplicación?")))
        return false;
    if (IBDatabase1.inTransaction())
        IBDatabase1.rollback();
    IBDatabase1.close();
    emit terminarAplicacion();
    return true;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    bool cerrar = false;
    runHandler(this, [&] {
        FormCloseQuery();
        cerrar = ConfirmarSalida();
    });
    if (cerrar)
        event->accept();
    else
        event->ignore();
}

} // namespace pesavanti::station
