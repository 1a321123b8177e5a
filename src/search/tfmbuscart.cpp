/*
 * TfmBuscArt is an article search dialog whose texts, geometry, statement and columns come from a
 * VarianteBusqueda, and it reads through a TransaccionLectura whose connection name is unique to
 * each dialog. ArmarBusqueda probes the department and builds m_sentencia. AbrirBusqueda runs that
 * statement into ModeloBusqueda and lays out the columns. FormShow runs the search if no result is
 * open, loads the line names and sets the focus. Seleccionar writes the chosen field into
 * m_destino when the caller is the station, then accepts. m_abierta records whether the model
 * holds a result; cerrarBusqueda clears it, and done() and the destructor call it. Every database
 * step goes through leyendo.
 */
#include "search/tfmbuscart.h"

#include "common/error.h"
#include "erp/firebirddatabase.h"
#include "platform/prompts.h"
#include "search/cajalineas.h"
#include "search/consultasbusqueda.h"
#include "search/modelobusqueda.h"
#include "search/transaccionlectura.h"

#include <QAtomicInt>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

#include <algorithm>

namespace pesavanti::search {

namespace {

const QString ArticuloId = QStringLiteral("ARTICULO_ID");
const QString OrigenEstacion = QStringLiteral("3");

// Each dialog reads through a Qt SQL connection of its own.
QString nombreConexionLectura(const QString &ventana)
{
    // The static counter is shared by all dialogs, so two dialogs with the window name "X" read
    // through "X.trRead.0" and "X.trRead.1". fetchAndAddRelaxed returns the value from before the
    // increment.
    static QAtomicInt contador;
    return QStringLiteral("%1.trRead.%2").arg(ventana).arg(contador.fetchAndAddRelaxed(1));
}

[[noreturn]] void fallar(const QSqlError &error)
{
    // The driver's database text is preferred; Qt's error text is used only when the driver gave
    // none.
    throw Error(error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

QPushButton *agregarBoton(QWidget *padre, const QString &texto, const QRect &geometria)
{
    auto *boton = new QPushButton(texto, padre);
    boton->setGeometry(geometria);
    // Pressed by Enter while it has the focus; never the dialog's default.
    boton->setAutoDefault(true);
    // Clearing setDefault keeps Enter from pressing this button while the focus is elsewhere.
    boton->setDefault(false);
    return boton;
}

QCheckBox *agregarCasilla(QWidget *padre, const QString &texto, const QRect &geometria,
                          bool marcada)
{
    auto *casilla = new QCheckBox(texto, padre);
    casilla->setGeometry(geometria);
    casilla->setChecked(marcada);
    return casilla;
}

// The grid's indicator column: a fixed narrow strip. Its size never depends on
// the rows, so a new result does not measure every row's header.
class ColumnaIndicador : public QHeaderView {
public:
    explicit ColumnaIndicador(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        setSectionResizeMode(QHeaderView::Fixed);
    }
    // The strip is 12 px wide and one default row tall.
    QSize sizeHint() const override { return {AnchoIndicador, defaultSectionSize()}; }

protected:
    // Every row's header reports the same fixed hint, whatever the row holds.
    QSize sectionSizeFromContents(int) const override { return sizeHint(); }

private:
    static constexpr int AnchoIndicador = 12; // px
};

// Runs a step of the dialog that reads the database. A connection found lost
// is reported as the station reports it, with the client's own text as the
// details; it is dropped, and the next search connects again.
template<typename Paso> decltype(auto) leyendo(TransaccionLectura &lectura, Paso &&paso)
{
    try {
        return paso();
    } catch (const Error &error) {
        // The connection counts as lost when either the read transaction reports it or the error's
        // message reads as a connection failure. The new Error carries the original details, or
        // the original message when it had no details.
        if (lectura.comprobarPerdida() || erp::isConnectionFailure(error.message()))
            throw Error(erp::lostConnectionMessage(),
                        error.details().isEmpty() ? error.message() : error.details());
        // Any other Error goes on unchanged.
        throw;
    }
}

bool esTecla(const QKeyEvent *evento, std::initializer_list<int> teclas)
{
    // The keypad flag is ignored so keypad Enter counts as Enter. Any other modifier, such as
    // Shift+Enter or Ctrl+Esc, does not match.
    if ((evento->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    return std::find(teclas.begin(), teclas.end(), evento->key()) != teclas.end();
}

bool esEnter(const QKeyEvent *evento)
{
    return esTecla(evento, {Qt::Key_Return, Qt::Key_Enter});
}

bool esEscape(const QKeyEvent *evento)
{
    return esTecla(evento, {Qt::Key_Escape});
}

} // namespace

// m_trRead is built in the initializer list, so the connection name exists before the window is
// built.
TfmBuscArt::TfmBuscArt(const VarianteBusqueda &variante, QWidget *parent)
    : QDialog(parent), m_variante(variante),
      m_trRead(std::make_unique<TransaccionLectura>(nombreConexionLectura(variante.nombreVentana)))
{
    setObjectName(variante.nombreVentana);
    setWindowTitle(variante.titulo);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    construirVentana();
    configurarRejilla();
}

TfmBuscArt::~TfmBuscArt()
{
    // The result set must be gone before its connection is.
    cerrarBusqueda();
    // The reset is explicit, so the transaction goes only after the model has dropped its result,
    // whatever order the members are declared in.
    m_trRead.reset();
}

void TfmBuscArt::construirVentana()
{
    // The dialog cannot be resized; every geometry below is absolute within the variant's client
    // area.
    setFixedSize(m_variante.areaCliente);
    gbPrincipal = new QGroupBox(this);
    gbPrincipal->setObjectName(QStringLiteral("gbPrincipal"));
    gbPrincipal->setGeometry(QRect(QPoint(0, 0), m_variante.areaCliente));

    Label1 = new QLabel(m_variante.etiquetaBusqueda, gbPrincipal);
    Label1->move(m_variante.posicionEtiqueta);
    Label1->adjustSize();
    eClave = new QLineEdit(gbPrincipal);
    eClave->setObjectName(QStringLiteral("eClave"));
    eClave->setGeometry(m_variante.campoBusqueda);
    // The label's mnemonic moves the focus to the search field.
    Label1->setBuddy(eClave);

    bttnBuscar = agregarBoton(gbPrincipal, QStringLiteral("&Buscar"), m_variante.botonBuscar);
    bttnBuscar->setObjectName(QStringLiteral("bttnBuscar"));

    cbFiltro1 = agregarCasilla(gbPrincipal, QStringLiteral("&Coincidir mayúsculas y minúsculas"),
                               {10, 44, 253, 17}, false);
    cbFiltro1->setObjectName(QStringLiteral("cbFiltro1"));
    cbFiltro2 = agregarCasilla(gbPrincipal, QStringLiteral("&Palabras en cualquier posición"),
                               {10, 62, 253, 17}, true);
    cbFiltro2->setObjectName(QStringLiteral("cbFiltro2"));
    cbLineas = agregarCasilla(gbPrincipal, QStringLiteral("&Líneas de artículos"),
                              {258, 44, 253, 17}, false);
    cbLineas->setObjectName(QStringLiteral("cbLineas"));
    dblLineas = new CajaLineas(gbPrincipal);
    dblLineas->setObjectName(QStringLiteral("dblLineas"));
    dblLineas->setGeometry(271, 63, 248, 21);
    // The line box stays disabled until cbLineas is checked; cbLineasClick and AjustarControles
    // keep the two in step.
    dblLineas->setEnabled(false);

    Label2 = new QLabel(QStringLiteral("&Lista de Artículos encontrados:"), gbPrincipal);
    Label2->move(10, 93);
    Label2->adjustSize();
    dbgBusc = new QTableView(gbPrincipal);
    dbgBusc->setObjectName(QStringLiteral("dbgBusc"));
    dbgBusc->setGeometry(m_variante.rejilla);
    Label2->setBuddy(dbgBusc);

    bttnAceptar = agregarBoton(gbPrincipal, QStringLiteral("&Aceptar"), m_variante.botonAceptar);
    bttnAceptar->setObjectName(QStringLiteral("bttnAceptar"));
    bttnCancelar = agregarBoton(gbPrincipal, QStringLiteral("Cancelar"), m_variante.botonCancelar);
    bttnCancelar->setObjectName(QStringLiteral("bttnCancelar"));

    // Each widget in the list is chained to the next, so Tab moves through them in this order.
    const QList<QWidget *> orden {eClave,      bttnBuscar,   cbFiltro1, dbgBusc,  cbFiltro2,
                                  bttnAceptar, bttnCancelar, cbLineas,  dblLineas};
    for (qsizetype i = 0; i + 1 < orden.size(); ++i)
        setTabOrder(orden[i], orden[i + 1]);

    // manejado wraps a member handler so that each click runs through runHandler rather than
    // calling the member directly.
    auto manejado = [this](void (TfmBuscArt::*manejador)()) {
        return [this, manejador] { runHandler(this, [this, manejador] { (this->*manejador)(); }); };
    };
    connect(bttnBuscar, &QPushButton::clicked, this, manejado(&TfmBuscArt::bttnBuscarClick));
    connect(bttnAceptar, &QPushButton::clicked, this, manejado(&TfmBuscArt::bttnAceptarClick));
    connect(bttnCancelar, &QPushButton::clicked, this, manejado(&TfmBuscArt::bttnCancelarClick));
    connect(cbLineas, &QCheckBox::clicked, this, manejado(&TfmBuscArt::cbLineasClick));
    // The search field's filter is what makes Enter and Esc work there (see eventFilter).
    eClave->installEventFilter(this);
}

void TfmBuscArt::configurarRejilla()
{
    // The model is given the variant's column table, which it uses for titles.
    m_dsBusca = new ModeloBusqueda(m_variante.columnas, this);
    dbgBusc->setModel(m_dsBusca);
    dbgBusc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgBusc->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgBusc->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgBusc->setShowGrid(true);
    dbgBusc->setWordWrap(true);
    dbgBusc->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    dbgBusc->setSortingEnabled(false);

    // The selected row stays marked when the grid loses the focus.
    QPalette paleta = dbgBusc->palette();
    paleta.setColor(QPalette::Inactive, QPalette::Highlight,
                    paleta.color(QPalette::Active, QPalette::Highlight));
    paleta.setColor(QPalette::Inactive, QPalette::HighlightedText,
                    paleta.color(QPalette::Active, QPalette::HighlightedText));
    // The grid's base is white, whatever the style's own base color is.
    paleta.setColor(QPalette::Base, Qt::white);
    dbgBusc->setPalette(paleta);

    QHeaderView *titulos = dbgBusc->horizontalHeader();
    // Titles cannot be clicked and sorting is off, so rows keep the ORDER BY of the statement.
    titulos->setSectionsClickable(false);
    titulos->setHighlightSections(false);
    titulos->setSectionsMovable(false);
    titulos->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titulos->setSectionResizeMode(QHeaderView::Interactive);
    titulos->setStretchLastSection(false);
    QPalette blanco = titulos->palette();
    blanco.setColor(QPalette::Button, Qt::white);
    blanco.setColor(QPalette::Window, Qt::white);
    titulos->setPalette(blanco);

    auto *indicador = new ColumnaIndicador(dbgBusc);
    dbgBusc->setVerticalHeader(indicador);
    // Rows are one text line tall plus 4 px.
    indicador->setDefaultSectionSize(dbgBusc->fontMetrics().height() + 4);

    dbgBusc->installEventFilter(this);
    // Keys are filtered on the table itself and double clicks on its viewport, which is where
    // mouse events arrive.
    dbgBusc->viewport()->installEventFilter(this);
}

// ARTICULO_ID is moved to visual position 0 and hidden. Each field of the variant's table that is
// in the result follows, in the table's order, sized by its width in characters. For example, a
// width of 10 characters with a '0' 7 px wide gives 74 px. Fields not in the result take no
// position, and result fields not in the table stay after the placed ones.
void TfmBuscArt::ajustarColumnas()
{
    QHeaderView *titulos = dbgBusc->horizontalHeader();
    const int anchoCaracter = dbgBusc->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    int destino = 0;
    auto colocar = [&](int logica) {
        // moveSection works on visual positions, so the logical column's current position is
        // looked up first, and a column already in place is not moved.
        if (titulos->visualIndex(logica) != destino)
            titulos->moveSection(titulos->visualIndex(logica), destino);
        ++destino;
    };
    if (const int id = m_dsBusca->columna(ArticuloId); id >= 0) {
        colocar(id);
        titulos->hideSection(id);
    }
    for (const ColumnaBusqueda &columna : m_variante.columnas) {
        const int logica = m_dsBusca->columna(columna.campo);
        if (logica < 0)
            continue;
        colocar(logica);
        titulos->resizeSection(logica, columna.anchoCaracteres * anchoCaracter + 4);
    }
}

OpcionesBusqueda TfmBuscArt::opciones() const
{
    // The order follows the fields of OpcionesBusqueda: case, position, lines.
    return {cbFiltro1->isChecked(), cbFiltro2->isChecked(), cbLineas->isChecked()};
}

void TfmBuscArt::ArmarBusqueda()
{
    // The transaction is started before the probe. A DeptoId of 0 or below yields a filter with
    // both flags off without reading anything.
    const FiltroDepartamento departamento = leyendo(*m_trRead, [this] {
        m_trRead->iniciar(m_conexion);
        return SondearDepartamento(m_trRead->nombreConexion(), DeptoId);
    });
    // The previous result goes when the new one replaces it (AbrirBusqueda):
    // one reset of the grid per search instead of two.
    m_sentencia = search::ArmarBusqueda(*m_variante.sql, opciones(), eClave->text(),
                                        dblLineas->currentText(), departamento);
}

void TfmBuscArt::AbrirBusqueda()
{
    // m_sentencia is empty only until ArmarBusqueda has built one, because building always adds
    // lines.
    if (m_sentencia.vacia()) {
        cerrarBusqueda();
        return;
    }
    leyendo(*m_trRead, [this] {
        try {
            m_trRead->iniciar(m_conexion);
            // A new statement each time: it runs in a transaction of its own,
            // so it sees everything committed before this search.
            QSqlQuery consulta(m_trRead->database());
            if (!consulta.prepare(m_sentencia.texto()))
                fallar(consulta.lastError());
            for (const auto &[nombre, valor] : m_sentencia.parametros)
                consulta.bindValue(QLatin1Char(':') + nombre, valor);
            if (!consulta.exec())
                fallar(consulta.lastError());
            // The executed query moves into the model, which fetches its rows from the still-open
            // result.
            m_dsBusca->setQuery(std::move(consulta));
            // m_abierta is set before the model's error is checked, so cerrarBusqueda in the catch
            // clears the result that was just set.
            m_abierta = true;
            if (m_dsBusca->lastError().isValid())
                fallar(m_dsBusca->lastError());
        } catch (const Error &) {
            // A failed search shows no rows of the one before, and its result
            // is gone before the connection is looked at.
            cerrarBusqueda();
            throw;
        }
    });
    // The columns are laid out only after a successful open, because a failure rethrows before
    // this line.
    ajustarColumnas();
}

void TfmBuscArt::cerrarBusqueda()
{
    // The guard avoids clearing, and so resetting, a grid that holds no result.
    if (m_abierta) {
        m_dsBusca->clear();
        m_abierta = false;
    }
}

void TfmBuscArt::Seleccionar()
{
    // The current row is used, or row 0 when the grid has none current. An empty grid writes an
    // empty text into the field. Callers other than the station, and a station with no
    // destination, only close the search.
    if (Origen == OrigenEstacion && m_destino) {
        QString valor;
        if (m_dsBusca->rowCount() > 0) {
            const QModelIndex actual = dbgBusc->currentIndex();
            valor
                = m_dsBusca->texto(actual.isValid() ? actual.row() : 0, m_variante.campoResultado);
        }
        m_destino->setText(valor);
    }
    // done() closes the result again, but the m_abierta guard makes that second call do nothing.
    cerrarBusqueda();
    accept();
}

void TfmBuscArt::AjustarControles()
{
    // With no rows, the focus goes back to the search field. Otherwise the grid gets the focus at
    // the first row, in the variant's first column, or column 0 when that field is not in the
    // result.
    if (m_dsBusca->rowCount() == 0) {
        eClave->setFocus(Qt::OtherFocusReason);
    } else {
        dbgBusc->setFocus(Qt::OtherFocusReason);
        const int primera = m_dsBusca->columna(m_variante.columnas.front().campo);
        dbgBusc->setCurrentIndex(m_dsBusca->index(0, std::max(primera, 0)));
    }
    dblLineas->setEnabled(cbLineas->isChecked());
}

void TfmBuscArt::FormShow()
{
    // A caller that has just run the search (the station does) is not made
    // to wait for it twice; a dialog shown on its own runs its last search.
    if (!m_abierta)
        AbrirBusqueda();
    // The line names are reloaded at every show; cargar keeps whatever text the box already holds.
    leyendo(*m_trRead, [this] {
        m_trRead->iniciar(m_conexion);
        dblLineas->cargar(LeerLineas(m_trRead->database()));
    });
    AjustarControles();
}

// The Buscar button probes the department again, rebuilds and runs the search, then moves the
// focus.
void TfmBuscArt::bttnBuscarClick()
{
    ArmarBusqueda();
    AbrirBusqueda();
    AjustarControles();
}

void TfmBuscArt::bttnAceptarClick()
{
    Seleccionar();
}

void TfmBuscArt::dbgBuscDblClick()
{
    Seleccionar();
}

void TfmBuscArt::bttnCancelarClick()
{
    reject();
}

void TfmBuscArt::cbLineasClick()
{
    dblLineas->setEnabled(cbLineas->isChecked());
}

void TfmBuscArt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program runs FormShow. Spontaneous show events, which come from
    // the window system, do not repeat the search.
    if (!event->spontaneous())
        runHandler(this, [this] { FormShow(); });
}

void TfmBuscArt::keyPressEvent(QKeyEvent *event)
{
    // No button is the default or the cancel button: Enter and Esc act only
    // in the search field and the grid.
    if (esEnter(event) || esEscape(event)) {
        // The key is consumed here so QDialog never acts on it: no default button is pressed and
        // no reject happens.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfmBuscArt::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == eClave || watched == dbgBusc)) {
        const auto *tecla = static_cast<QKeyEvent *>(event);
        if (esEnter(tecla)) {
            (watched == eClave ? bttnBuscar : bttnAceptar)->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (esEscape(tecla)) {
            // Esc closes the dialog only from the search field or the grid; elsewhere
            // keyPressEvent swallows it.
            reject();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == dbgBusc->viewport()) {
        // A double click anywhere on the grid's viewport accepts the current row, the same way
        // Aceptar does.
        runHandler(this, [this] { dbgBuscDblClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// accept() and reject() both end here, so every way of closing the dialog drops the result.
void TfmBuscArt::done(int result)
{
    // No transaction stays open while the dialog is hidden.
    cerrarBusqueda();
    QDialog::done(result);
}

} // namespace pesavanti::search
