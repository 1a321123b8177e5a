/*
 * Tests the article search dialogs against a demo company database, in four parts: the statement
 * builder on its own, searches run through the key and name dialogs, the window's texts, keys and
 * focus, and the dialogs opened from the label station. initTestCase creates the demo ERP once in
 * a temporary folder and opens two connections to its company database. The first is the
 * connection every dialog is pointed at; the second does the tests' own reads, inserts, deletes
 * and monitoring queries. Helpers set a dialog's options, type a text, call the search button's
 * handler and read every model row back as plain rows. Modal dialogs opened from the station block
 * the test, so an AlMostrarse timer acts inside them once they are active.
 */
#include "demoerp.h"
#include "demofixtures.h"
#include "erpquery.h"
#include "stationfixture.h"

#include "common/error.h"
#include "erp/firebirddatabase.h"
#include "search/armarbusqueda.h"
#include "search/cajalineas.h"
#include "search/conexionbusquedas.h"
#include "search/modelobusqueda.h"
#include "search/tfmbuscart.h"
#include "search/transaccionlectura.h"
#include "station/searchedit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace pesavanti;
using search::TfmBuscArt;
namespace demo = pesavanti::demoerp;

namespace {

// Converts the demo fixtures' C strings, which hold accented names, to QString by reading them as
// UTF-8.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// ---- The statement lines, as the ERP's search statements are written -------

const QStringList BaseClave {
    QStringLiteral("SELECT A.ARTICULO_ID, A.CLAVE_ARTICULO, B.NOMBRE, L.NOMBRE LINEA "),
    QStringLiteral("FROM CLAVES_ARTICULOS A "),
    QStringLiteral("INNER JOIN ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID) "),
    QStringLiteral("LEFT JOIN LINEAS_ARTICULOS L ON (B.LINEA_ARTICULO_ID = L.LINEA_ARTICULO_ID)  "),
};
// Each string here is one statement line, and statementLines compares it character for character,
// trailing blanks included. The name search starts from ARTICULOS and gets the key through
// GET_CLAVE_ART with a LEFT JOIN. An article for which that procedure returns nothing is still
// listed, once and with an empty key (articleListedOncePerKey).
const QStringList BaseNombre {
    QStringLiteral(
        "SELECT A.ARTICULO_ID, A.NOMBRE, B.CLAVE_ARTICULO, L.NOMBRE LINEA FROM ARTICULOS A"),
    QStringLiteral("LEFT JOIN GET_CLAVE_ART(A.ARTICULO_ID) B ON (A.ARTICULO_ID = B.ARTICULO_ID)"),
    QStringLiteral("LEFT JOIN LINEAS_ARTICULOS L ON (A.LINEA_ARTICULO_ID = L.LINEA_ARTICULO_ID)"),
};
// Used when "coincidir" is on: the column and the bound pattern are compared as they are, so "AB"
// does not find "ab1".
const QString CasoClave = QStringLiteral("WHERE (CLAVE_ARTICULO) LIKE (:CLAVE_ARTICULO) ");
const QString CasoNombre = QStringLiteral("WHERE (A.NOMBRE) LIKE (:NOMBRE)");
// Used when "coincidir" is off: UPPER on both sides makes the comparison ignore letter case.
const QString SinCasoClave
    = QStringLiteral("WHERE UPPER(CLAVE_ARTICULO) LIKE UPPER(:CLAVE_ARTICULO)");
const QString SinCasoNombre = QStringLiteral("WHERE UPPER(A.NOMBRE) LIKE UPPER(:NOMBRE)");
// The line is compared with "=", not LIKE and not through UPPER. A line name in the wrong case,
// one with a "%" or an empty one therefore matches no article (lineFilter).
const QString Linea = QStringLiteral("AND L.NOMBRE = :LINEA");
// Ambos1 and Ambos2 are two statement lines that together make one AND condition. Ambos1 opens two
// parentheses and Ambos2 closes them, so an article passes when the department lists the article
// itself or its line. Both lines bind the same :DEPTO_ID.
const QString Ambos1
    = QStringLiteral("AND ((A.ARTICULO_ID IN (SELECT ARTICULO_ID FROM KTRQ_DEPTOS_ARTICULOS WHERE "
                     "DEPARTAMENTO_ID = :DEPTO_ID)) ");
const QString Ambos2 = QStringLiteral(
    "OR (L.LINEA_ARTICULO_ID IN (SELECT LINEA_ARTICULO_ID FROM KTRQ_DEPTOS_LINEAS WHERE "
    "DEPARTAMENTO_ID = :DEPTO_ID))) ");
// The department filter when only its articles count.
const QString SoloArticulos
    = QStringLiteral("AND (A.ARTICULO_ID IN (SELECT ARTICULO_ID FROM KTRQ_DEPTOS_ARTICULOS WHERE "
                     "DEPARTAMENTO_ID = :DEPTO_ID)) ");
// The department filter when only its lines count. An article with no line has a NULL
// L.LINEA_ARTICULO_ID and never passes it.
const QString SoloLineas = QStringLiteral(
    "AND (L.LINEA_ARTICULO_ID IN (SELECT LINEA_ARTICULO_ID FROM KTRQ_DEPTOS_LINEAS WHERE "
    "DEPARTAMENTO_ID = :DEPTO_ID)) ");
// The key search is ordered by key and the name search by name, which is why claves() comparisons
// below also check row order.
const QString OrdenClave = QStringLiteral("ORDER BY A.CLAVE_ARTICULO");
const QString OrdenNombre = QStringLiteral("ORDER BY A.NOMBRE");

// ---- Result rows ------------------------------------------------------------

struct Fila {
    // One result row, read back by column name. id comes from ARTICULO_ID through toInt; clave and
    // linea are empty texts for an article with no key or no line.
    int id;
    QString clave;
    QString nombre;
    QString linea;
};

// Every row of the dialog's result, fetching what the grid has not fetched yet.
QList<Fila> filas(TfmBuscArt &dialogo)
{
    // Reads every row of the dialog's result, fetching whatever the grid has not fetched yet.
    search::ModeloBusqueda *modelo = dialogo.dsBusca();
    // The model fetches in batches (gridFetchesLazily). Without this loop rowCount would only
    // cover the first screen, and large results would look truncated.
    while (modelo->canFetchMore())
        modelo->fetchMore();
    QList<Fila> resultado;
    for (int i = 0; i < modelo->rowCount(); ++i) {
        // Columns are looked up by name because the key and name dialogs order them differently
        // (windowTexts).
        resultado.append({modelo->texto(i, QStringLiteral("ARTICULO_ID")).toInt(),
                          modelo->texto(i, QStringLiteral("CLAVE_ARTICULO")),
                          modelo->texto(i, QStringLiteral("NOMBRE")),
                          modelo->texto(i, QStringLiteral("LINEA"))});
    }
    return resultado;
}

// Keeps the result's order, so comparing the list also checks the statement's ORDER BY.
QStringList claves(const QList<Fila> &lista)
{
    QStringList resultado;
    for (const Fila &fila : lista)
        resultado << fila.clave;
    return resultado;
}

// A set: an article listed once per key (articleListedOncePerKey) appears here once, which is what
// the department tests compare.
QSet<int> ids(const QList<Fila> &lista)
{
    QSet<int> resultado;
    for (const Fila &fila : lista)
        resultado.insert(fila.id);
    return resultado;
}

// Sets the three option boxes and the line text directly on the widgets, where the next search
// reads them. With lineas on and the default empty linea, the exact line comparison matches no
// article.
void opciones(TfmBuscArt &dialogo, bool coincidir, bool cualquierPosicion, bool lineas,
              const QString &linea = QString())
{
    dialogo.cbFiltro1->setChecked(coincidir);
    dialogo.cbFiltro2->setChecked(cualquierPosicion);
    dialogo.cbLineas->setChecked(lineas);
    dialogo.dblLineas->setEditText(linea);
}

// Types the text and calls the search button's handler directly, so no visible window or event
// loop is needed; then returns every row, fetched to the end.
QList<Fila> buscar(TfmBuscArt &dialogo, const QString &texto)
{
    dialogo.eClave->setText(texto);
    dialogo.bttnBuscarClick();
    return filas(dialogo);
}

// Linear lookup in the statement's ordered (name, value) pairs.
QVariant parametro(const search::SentenciaBusqueda &sentencia, const QString &nombre)
{
    for (const auto &[n, valor] : sentencia.parametros) {
        if (n == nombre)
            return valor;
    }
    // A missing parameter gives a non-null text, so an isNull() check on it fails instead of
    // passing by accident.
    return QVariant(QStringLiteral("<ausente>"));
}

// Runs `accion` once the modal dialog is up and active (the caller then
// opens it). The offscreen platform activates no window by itself.
class AlMostrarse {
public:
    // Polls every 5 ms. The owner must construct it before the call that opens the modal dialog,
    // because that call only returns once the dialog closes. The object must outlive that call,
    // since the lambda captures this.
    AlMostrarse(QWidget *dialogo, std::function<void()> accion)
    {
        m_temporizador.setInterval(5);
        QObject::connect(&m_temporizador, &QTimer::timeout, [this, dialogo, accion] {
            // Waits until this very dialog is the active modal widget and visible; another modal
            // window showing first is ignored.
            if (QApplication::activeModalWidget() != dialogo || !dialogo->isVisible())
                return;
            // Activates the dialog and acts on a later tick, so focus has settled in the dialog
            // before the action sends keys to the focused widget.
            if (QApplication::activeWindow() != dialogo) {
                QApplication::setActiveWindow(dialogo);
                return;
            }
            // Stops first so the action runs only once, even if it leaves the dialog open and the
            // timer would fire again.
            m_temporizador.stop();
            // Set before the action, so hecho() reports that the dialog was reached even when a
            // check inside the action returns early.
            m_hecho = true;
            accion();
            // Should the action fail to close it, the test goes on (and fails).
            QTimer::singleShot(5000, dialogo, [dialogo] {
                if (dialogo->isVisible()) {
                    qWarning("the dialog was left open");
                    dialogo->close();
                }
            });
        });
        m_temporizador.start();
    }
    // False when the modal call returned without the dialog ever becoming the active modal widget.
    bool hecho() const { return m_hecho; }

private:
    QTimer m_temporizador;
    bool m_hecho = false;
};

// The transactions open on the attachment of a Qt SQL connection, seen from another one.
QList<qint64> transaccionesAbiertas(const QSqlDatabase &observada, const QSqlDatabase &observador)
{
    // Asks the observed connection for its own attachment id, then counts its transactions through
    // the other connection, so the count is not taken through the connection being counted.
    QSqlQuery consulta(observada);
    if (!consulta.exec(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"))
        || !consulta.next())
        return {-1};
    const qint64 conexion = consulta.value(0).toLongLong();
    // Releases the finished query on the observed connection before the monitoring read.
    consulta = QSqlQuery();
    const test::QueryResult r
        = test::runQuery(observador,
                         {QStringLiteral("SELECT MON$TRANSACTION_ID FROM MON$TRANSACTIONS WHERE "
                                         "MON$ATTACHMENT_ID = :ID")},
                         {{QStringLiteral("ID"), conexion}});
    if (!r.ok)
        return {-1};
    QList<qint64> ids;
    for (const QVariantList &fila : r.rows)
        ids << fila.value(0).toLongLong();
    return ids;
}

// Clicks a check box on its box, where a click toggles it.
void marcar(QCheckBox *casilla)
{
    // A real mouse click 6 pixels from the left edge at half height, on the box rather than its
    // text. The check box reacts as it does to a user, unlike setChecked.
    QTest::mouseClick(casilla, Qt::LeftButton, {}, QPoint(6, casilla->height() / 2));
}

} // namespace

// Each slot builds its own dialog or station. The data slots list cases that Qt Test runs one row
// at a time through the slot of the same name without the "_data" suffix.
class SearchTest : public QObject {
    Q_OBJECT

private:
    // Holds the demo ERP; the folder and everything in it is removed when the test object is
    // destroyed.
    QTemporaryDir m_carpeta;
    std::unique_ptr<test::DemoErp> m_erp;
    // Stands for the station's company connection in the tests of the dialogs alone.
    std::unique_ptr<erp::FirebirdDatabase> m_empresa;
    std::unique_ptr<test::ErpConnection> m_consulta; // the tests' own reads and writes

    // The company database of the demo company named by demo::delicias.shortName, the one every
    // search and station here works on.
    QString empresa() const { return m_erp->companyDatabasePath(utf8(demo::delicias.shortName)); }

    // Builds the key dialog (TfmBuscArtClave) or the name dialog (TfmBuscArtNom) behind the common
    // base and points it at m_empresa's connection by name. destino is the line edit an accepted
    // row is written into. Origen "3" is the value the station leaves on its dialogs
    // (stationOpensTheDialogs). It is also the only value under which accepting writes into
    // destino in acceptWritesOnlyForTheStation.
    std::unique_ptr<TfmBuscArt> dialogo(bool porClave, QLineEdit *destino = nullptr)
    {
        std::unique_ptr<TfmBuscArt> d;
        if (porClave)
            d = std::make_unique<search::TfmBuscArtClave>();
        else
            d = std::make_unique<search::TfmBuscArtNom>();
        d->setConexion(m_empresa->connectionName());
        d->setDestino(destino);
        d->Origen = QStringLiteral("3");
        return d;
    }

    // The first column of every row, as int, read through the tests' own connection.
    QSet<int> idsDe(const QString &sql)
    {
        const test::QueryResult r = test::runQuery(m_consulta->database(), {sql});
        QSet<int> resultado;
        for (const QVariantList &fila : r.rows)
            resultado.insert(fila.value(0).toInt());
        return resultado;
    }

private slots:
    // Order matters: the folder must exist before the ERP is created in it, and the company
    // database must exist before either connection opens it.
    void initTestCase()
    {
        QVERIFY(m_carpeta.isValid());
        m_erp = std::make_unique<test::DemoErp>(m_carpeta.filePath(QStringLiteral("erp")));
        QString error;
        QVERIFY2(m_erp->create({}, &error), qPrintable(error));
        // The connection name given here is what dialogo() hands to each dialog through
        // setConexion.
        m_empresa = std::make_unique<erp::FirebirdDatabase>(QStringLiteral("empresa-busquedas"));
        m_empresa->open({empresa(), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), {}});
        m_consulta = std::make_unique<test::ErpConnection>(empresa(), QStringLiteral("SYSDBA"),
                                                           QStringLiteral("masterkey"));
        QVERIFY2(m_consulta->isOpen(), qPrintable(m_consulta->errorText()));
    }

    // Closes both connections while m_erp and the temporary folder still exist; those two go when
    // the test object is destroyed.
    void cleanupTestCase()
    {
        m_consulta.reset();
        m_empresa.reset();
    }

    // ---- The statement builder ----------------------------------------------

    void statementLines_data()
    {
        // The full product of key/name, case on/off, lines on/off and six department cases: 2 × 2
        // × 2 × 6 = 48 rows.
        QTest::addColumn<bool>("porClave");
        QTest::addColumn<bool>("coincidir");
        QTest::addColumn<bool>("lineas");
        QTest::addColumn<int>("deptoId");
        QTest::addColumn<bool>("deptoArticulos");
        QTest::addColumn<bool>("deptoLineas");
        QTest::addColumn<QStringList>("esperadas");

        struct Depto {
            const char *nombre;
            int id;
            bool articulos;
            bool lineas;
        };
        // A department only filters when its id is above 0, so id 0 with both flags set must give
        // the same lines as no department.
        const Depto deptos[] = {{"no department", 0, false, false},
                                {"department 0 ignores flags", 0, true, true},
                                {"department with nothing", 7, false, false},
                                {"department articles", 7, true, false},
                                {"department lines", 7, false, true},
                                {"department both", 7, true, true}};
        for (const bool porClave : {true, false}) {
            for (const bool coincidir : {false, true}) {
                for (const bool lineas : {false, true}) {
                    for (const Depto &d : deptos) {
                        // Builds the expected statement in the order the builder must produce it:
                        // base lines, the WHERE on the text, the line filter, the department
                        // filter, then ORDER BY.
                        QStringList esperadas = porClave ? BaseClave : BaseNombre;
                        esperadas << (porClave ? (coincidir ? CasoClave : SinCasoClave)
                                               : (coincidir ? CasoNombre : SinCasoNombre));
                        if (lineas)
                            esperadas << Linea;
                        // With id 7, both flags give the two-line OR pair, one flag gives its
                        // single AND line, and no flag gives nothing, exactly as for id 0.
                        if (d.id > 0 && d.articulos && d.lineas)
                            esperadas << Ambos1 << Ambos2;
                        else if (d.id > 0 && d.articulos)
                            esperadas << SoloArticulos;
                        else if (d.id > 0 && d.lineas)
                            esperadas << SoloLineas;
                        esperadas << (porClave ? OrdenClave : OrdenNombre);
                        QTest::addRow("%s, case %s, lines %s, %s", porClave ? "key" : "name",
                                      coincidir ? "on" : "off", lineas ? "on" : "off", d.nombre)
                            << porClave << coincidir << lineas << d.id << d.articulos << d.lineas
                            << esperadas;
                    }
                }
            }
        }
    }

    void statementLines()
    {
        QFETCH(bool, porClave);
        QFETCH(bool, coincidir);
        QFETCH(bool, lineas);
        QFETCH(int, deptoId);
        QFETCH(bool, deptoArticulos);
        QFETCH(bool, deptoLineas);
        QFETCH(QStringList, esperadas);

        // "Palabras en cualquier posición" changes the parameter, never the lines.
        for (const bool cualquierPosicion : {true, false}) {
            // Each data row is checked with "cualquierPosicion" both on and off. The arguments are
            // the base statement, the options {case, anywhere, lines}, the search text, the line
            // name and the department {id, articles, lines}.
            const search::SentenciaBusqueda s = search::ArmarBusqueda(
                porClave ? search::sqlPorClave() : search::sqlPorNombre(),
                {coincidir, cualquierPosicion, lineas}, QStringLiteral("ab"),
                QStringLiteral("Quesos"), {deptoId, deptoArticulos, deptoLineas});
            // Lines are compared one by one first, so a failure names the first differing line.
            // Then the count is checked, and then texto(), which joins the lines with a newline.
            for (qsizetype i = 0; i < std::min(s.lineas.size(), esperadas.size()); ++i)
                QCOMPARE(s.lineas.at(i), esperadas.at(i));
            QCOMPARE(s.lineas.size(), esperadas.size());
            QCOMPARE(s.texto(), esperadas.join(QLatin1Char('\n')));
        }
    }

    void statementParameters_data()
    {
        QTest::addColumn<bool>("porClave");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("cualquierPosicion");
        QTest::addColumn<bool>("lineas");
        QTest::addColumn<int>("deptoId");
        QTest::addColumn<bool>("deptoArticulos");
        QTest::addColumn<QStringList>("nombres");
        QTest::addColumn<QVariantList>("valores");

        // A default QVariant is null; in "valores" it marks a parameter that must be bound as
        // NULL.
        const QVariant nulo;
        // Position only changes the pattern: anywhere wraps the text as "%ab%", at the start
        // appends one "%" to give "ab%".
        QTest::newRow("anywhere") << true << "ab" << true << false << 0 << false
                                  << QStringList {"CLAVE_ARTICULO"} << QVariantList {"%ab%"};
        QTest::newRow("at the start") << false << "ab" << false << false << 0 << false
                                      << QStringList {"NOMBRE"} << QVariantList {"ab%"};
        // The text is bound as typed: blanks are kept and the text is not split into words, so "
        // queso  de " becomes "% queso  de %".
        QTest::newRow("blanks kept, not split")
            << false << " queso  de " << true << false << 0 << false << QStringList {"NOMBRE"}
            << QVariantList {"% queso  de %"};
        // Typed wildcards are not escaped: "a_%" at the start becomes "a_%%", where "_" and "%"
        // still act as LIKE wildcards.
        QTest::newRow("wildcards typed pass through")
            << true << "a_%" << false << false << 0 << false << QStringList {"CLAVE_ARTICULO"}
            << QVariantList {"a_%%"};
        // The order is text, LINEA, DEPTO_ID. An empty text binds NULL, and LIKE with NULL matches
        // no row (emptySearchTextListsNothing).
        QTest::newRow("empty text is NULL") << true << "" << true << true << 3 << true
                                            << QStringList {"CLAVE_ARTICULO", "LINEA", "DEPTO_ID"}
                                            << QVariantList {nulo, "Quesos", 3};
        QTest::newRow("line, then department")
            << false << "x" << false << true << 2 << true
            << QStringList {"NOMBRE", "LINEA", "DEPTO_ID"} << QVariantList {"x%", "Quesos", 2};
        // With id 2 but neither department flag set, no department line is added, so DEPTO_ID is
        // not bound either.
        QTest::newRow("department without flags binds no id")
            << true << "x" << true << false << 2 << false << QStringList {"CLAVE_ARTICULO"}
            << QVariantList {"%x%"};
    }

    void statementParameters()
    {
        QFETCH(bool, porClave);
        QFETCH(QString, texto);
        QFETCH(bool, cualquierPosicion);
        QFETCH(bool, lineas);
        QFETCH(int, deptoId);
        QFETCH(bool, deptoArticulos);
        QFETCH(QStringList, nombres);
        QFETCH(QVariantList, valores);

        // Case matching is off and the department's lines flag is false in every row, so
        // deptoArticulos alone decides whether DEPTO_ID is bound.
        const search::SentenciaBusqueda s
            = search::ArmarBusqueda(porClave ? search::sqlPorClave() : search::sqlPorNombre(),
                                    {false, cualquierPosicion, lineas}, texto,
                                    QStringLiteral("Quesos"), {deptoId, deptoArticulos, false});
        // The count is checked first, so the index loop below stays inside both lists.
        QCOMPARE(qsizetype(s.parametros.size()), nombres.size());
        for (qsizetype i = 0; i < nombres.size(); ++i) {
            QCOMPARE(s.parametros[i].first, nombres[i]);
            const QVariant &valor = s.parametros[i].second;
            // Null and non-null values are compared apart, because toString() of a null QVariant
            // is an empty text and could not tell NULL from "".
            if (valores[i].isNull()) {
                QVERIFY2(valor.isNull(), "an empty search text binds NULL");
            } else {
                QVERIFY(!valor.isNull());
                QCOMPARE(valor.toString(), valores[i].toString());
            }
        }
    }

    // ---- Searches on the demo company -----------------------------------------

    // "ab" and the three keys that hold it in any letter case.
    void keySearchOptions_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("coincidir");
        QTest::addColumn<bool>("cualquierPosicion");
        QTest::addColumn<QStringList>("esperadas");

        // Case ignored and anywhere finds all three, in the database's order for ORDER BY
        // A.CLAVE_ARTICULO, which puts "CAB" and "XABY" before "ab1".
        QTest::newRow("defaults") << "ab" << false << true << QStringList {"CAB", "XABY", "ab1"};
        QTest::newRow("at the start") << "ab" << false << false << QStringList {"ab1"};
        QTest::newRow("at the start, case matched") << "ab" << true << false << QStringList {"ab1"};
        QTest::newRow("anywhere, case matched") << "ab" << true << true << QStringList {"ab1"};
        // "AB" at the start with case ignored gives UPPER("ab1") LIKE UPPER("AB%"), so "ab1"
        // matches. With case matched below, "AB%" matches none of the three.
        QTest::newRow("capitals, case ignored") << "AB" << false << false << QStringList {"ab1"};
        QTest::newRow("capitals, case matched") << "AB" << true << false << QStringList {};
        // "_" matches one character: "%a_1%" finds "ab1".
        QTest::newRow("typed _ is a wildcard") << "a_1" << false << true << QStringList {"ab1"};
        // Case matched, at the start: "X%Y" becomes "X%Y%", which matches "XABY" only.
        QTest::newRow("typed % is a wildcard") << "X%Y" << true << false << QStringList {"XABY"};
        QTest::newRow("no match") << "ñoño" << false << true << QStringList {};
    }

    void keySearchOptions()
    {
        QFETCH(QString, texto);
        QFETCH(bool, coincidir);
        QFETCH(bool, cualquierPosicion);
        QFETCH(QStringList, esperadas);

        // The key dialog with the line filter off, so only case and position decide the result.
        auto d = dialogo(true);
        opciones(*d, coincidir, cualquierPosicion, false);
        QCOMPARE(claves(buscar(*d, texto)), esperadas);
    }

    void emptySearchTextListsNothing_data()
    {
        // Every case and position combination for both dialogs: 2 × 2 × 2 = 8 rows.
        QTest::addColumn<bool>("porClave");
        QTest::addColumn<bool>("coincidir");
        QTest::addColumn<bool>("cualquierPosicion");
        for (const bool porClave : {true, false}) {
            for (const bool coincidir : {false, true}) {
                for (const bool cualquierPosicion : {false, true}) {
                    QTest::addRow("%s, case %d, anywhere %d", porClave ? "key" : "name", coincidir,
                                  cualquierPosicion)
                        << porClave << coincidir << cualquierPosicion;
                }
            }
        }
    }

    void emptySearchTextListsNothing()
    {
        QFETCH(bool, porClave);
        QFETCH(bool, coincidir);
        QFETCH(bool, cualquierPosicion);
        auto d = dialogo(porClave);
        opciones(*d, coincidir, cualquierPosicion, false);
        // Besides listing nothing, the text parameter must be bound as NULL rather than as a
        // pattern such as "%%", which would list everything.
        QVERIFY(buscar(*d, QString()).isEmpty());
        QVERIFY(parametro(d->sentencia(),
                          porClave ? QStringLiteral("CLAVE_ARTICULO") : QStringLiteral("NOMBRE"))
                    .isNull());
    }

    void lineFilter()
    {
        auto d = dialogo(false);
        const QString quesos = utf8(demo::quesos.name);

        // "a" anywhere with case ignored reaches articles of several lines; more than two distinct
        // line values shows that the filter is really off.
        opciones(*d, false, true, false);
        const QList<Fila> todas = buscar(*d, QStringLiteral("a"));
        QSet<QString> lineasVistas;
        for (const Fila &f : todas)
            lineasVistas.insert(f.linea);
        QVERIFY2(lineasVistas.size() > 2, "without the filter every line is listed");

        // With the Quesos line selected, every row must carry that line, and the demo's manchego
        // article must be among them.
        opciones(*d, false, true, true, quesos);
        const QList<Fila> deQuesos = buscar(*d, QStringLiteral("a"));
        QVERIFY(!deQuesos.isEmpty());
        for (const Fila &f : deQuesos)
            QCOMPARE(f.linea, quesos);
        QVERIFY(ids(deQuesos).contains(demo::manchego.id));

        // Compared exactly: no upper-casing, no wildcard, no line means nothing.
        opciones(*d, false, true, true, quesos.toLower());
        // A lower-case line name, a pattern with "%" and an empty line each list nothing, because
        // the line is compared exactly.
        QVERIFY(buscar(*d, QStringLiteral("a")).isEmpty());
        opciones(*d, false, true, true, QStringLiteral("Ques%"));
        QVERIFY(buscar(*d, QStringLiteral("a")).isEmpty());
        opciones(*d, false, true, true, QString());
        QVERIFY(buscar(*d, QStringLiteral("a")).isEmpty());
    }

    void articleWithoutLine()
    {
        for (const bool porClave : {true, false}) {
            auto d = dialogo(porClave);
            // Canasta has no line. The key dialog searches it by its key and the name dialog by
            // part of its name.
            const QString texto = porClave ? utf8(demo::canasta.key) : QStringLiteral("Canasta");
            opciones(*d, false, true, false);
            const QList<Fila> libres = buscar(*d, texto);
            // The LEFT JOIN on LINEAS_ARTICULOS keeps an article with no line in an unfiltered
            // search, with an empty line text.
            QVERIFY(ids(libres).contains(demo::canasta.id));
            for (const Fila &f : libres) {
                if (f.id == demo::canasta.id)
                    QCOMPARE(f.linea, QString());
            }
            // With any of the demo lines as the filter, the article with no line is left out.
            for (const demo::DemoLine &linea : demo::demoLines) {
                opciones(*d, false, true, true, utf8(linea.name));
                QVERIFY(!ids(buscar(*d, texto)).contains(demo::canasta.id));
            }
        }
    }

    void discontinuedArticleIsListedAndAccepted()
    {
        QLineEdit destino;
        auto d = dialogo(true, &destino);
        opciones(*d, false, false, false);
        // The discontinued salami is still listed, and Seleccionar writes its key into destino and
        // ends the dialog as Accepted.
        const QList<Fila> lista = buscar(*d, utf8(demo::salamiGenoves.key));
        QCOMPARE(claves(lista), QStringList {utf8(demo::salamiGenoves.key)});
        QCOMPARE(lista.first().nombre, utf8(demo::salamiGenoves.name));
        d->Seleccionar();
        QCOMPARE(destino.text(), utf8(demo::salamiGenoves.key));
        QCOMPARE(d->result(), int(QDialog::Accepted));
    }

    void acceptWritesOnlyForTheStation()
    {
        QLineEdit destino(QStringLiteral("como estaba"));
        auto d = dialogo(true, &destino);
        // With Origen "1", accepting leaves destino as it was.
        d->Origen = QStringLiteral("1");
        buscar(*d, QStringLiteral("ab"));
        d->Seleccionar();
        QCOMPARE(destino.text(), QStringLiteral("como estaba"));

        // Accepting an empty list writes an empty text.
        d->Origen = QStringLiteral("3");
        // With Origen "3" and an empty result, accepting replaces destino's text with an empty
        // one.
        QVERIFY(buscar(*d, QStringLiteral("no existe")).isEmpty());
        d->Seleccionar();
        QCOMPARE(destino.text(), QString());
    }

    void articleListedOncePerKey()
    {
        // The demo's manchego has two keys, its own key and its EAN, in this order.
        const QStringList clavesManchego {utf8(demo::manchego.key), utf8(demo::manchego.ean)};

        auto porClave = dialogo(true);
        opciones(*porClave, false, true, false);
        QStringList vistas;
        // The key search lists the article once per key. "1" anywhere reaches both of manchego's
        // keys, and they come in key order.
        for (const Fila &f : buscar(*porClave, QStringLiteral("1"))) {
            if (f.id == demo::manchego.id)
                vistas << f.clave;
        }
        QCOMPARE(vistas, clavesManchego);

        QLineEdit destino;
        auto porNombre = dialogo(false, &destino);
        // Case matched, at the start, with the full name: the name search also gives one row per
        // key from GET_CLAVE_ART. Rows with equal names have no set order among them, so the keys
        // are sorted before comparing.
        opciones(*porNombre, true, false, false);
        const QList<Fila> lista = buscar(*porNombre, utf8(demo::manchego.name));
        QStringList clavesPorNombre = claves(lista);
        clavesPorNombre.sort();
        QCOMPARE(clavesPorNombre, clavesManchego);

        // GET_CLAVE_ART gives nothing for this one: listed once, with no key.
        const QList<Fila> sinClave = buscar(*porNombre, utf8(demo::jamonIberico.name));
        // An article with no key is still listed, once, and the name dialog writes the article's
        // name into destino on accept.
        QCOMPARE(sinClave.size(), 1);
        QCOMPARE(sinClave.first().clave, QString());
        QCOMPARE(sinClave.first().id, demo::jamonIberico.id);
        porNombre->Seleccionar();
        QCOMPARE(destino.text(), utf8(demo::jamonIberico.name));
    }

    void departments_data()
    {
        QTest::addColumn<bool>("porClave");
        QTest::addColumn<int>("deptoId");
        for (const bool porClave : {true, false}) {
            // No department, then each demo department case (articles only, lines only, both,
            // empty), for both dialogs: 10 rows.
            for (const int depto : {0, demo::departmentArticlesOnly, demo::departmentLinesOnly,
                                    demo::departmentBoth, demo::departmentEmpty}) {
                QTest::addRow("%s, department %d", porClave ? "key" : "name", depto)
                    << porClave << depto;
            }
        }
    }

    void departments()
    {
        QFETCH(bool, porClave);
        QFETCH(int, deptoId);

        // The key search lists only articles that have a key, DISTINCT because an article can have
        // several keys; the name search lists every article.
        const QSet<int> todos
            = idsDe(porClave ? QStringLiteral("SELECT DISTINCT ARTICULO_ID FROM "
                                              "CLAVES_ARTICULOS")
                             : QStringLiteral("SELECT ARTICULO_ID FROM ARTICULOS"));
        // Articles in the given lines, narrowed to those the dialog can list at all.
        auto deLineas = [&](std::initializer_list<int> lineas) {
            QStringList lista;
            for (const int linea : lineas)
                lista << QString::number(linea);
            return idsDe(QStringLiteral("SELECT ARTICULO_ID FROM ARTICULOS WHERE "
                                        "LINEA_ARTICULO_ID IN (%1)")
                             .arg(lista.join(QLatin1Char(','))))
                & todos;
        };
        QSet<int> esperados;
        // Articles only: the department's listed articles. Lines only: the articles of its two
        // lines. Both: the articles of its line plus its listed article. Anything else lists
        // everything.
        switch (deptoId) {
        case demo::departmentArticlesOnly:
            for (const int id : demo::departmentArticlesOnlyArticles)
                esperados.insert(id);
            break;
        case demo::departmentLinesOnly:
            esperados
                = deLineas({demo::departmentLinesOnlyLines[0], demo::departmentLinesOnlyLines[1]});
            break;
        case demo::departmentBoth:
            esperados = deLineas({demo::departmentBothLines[0]});
            esperados.insert(demo::departmentBothArticles[0]);
            break;
        default: // no department, or one with nothing assigned
            esperados = todos;
        }
        // A real department must narrow the list to a non-empty part of it; otherwise this test
        // could not tell the filter from no filter.
        if (deptoId != 0 && deptoId != demo::departmentEmpty)
            QVERIFY(!esperados.isEmpty() && esperados.size() < todos.size());

        auto d = dialogo(porClave);
        d->DeptoId = deptoId;
        // DeptoId is set directly on the dialog; a typed "%" with anywhere on gives "%%%", which
        // matches every key or name.
        opciones(*d, false, true, false);
        // A typed "%" stands for any text.
        QCOMPARE(ids(buscar(*d, QStringLiteral("%"))), esperados);
    }

    void departmentProbeErrorStopsTheSearch()
    {
        // The system database has none of the company tables.
        erp::FirebirdDatabase sistema(QStringLiteral("sistema-busquedas"));
        // The system database has none of the company tables, so any search statement fails there.
        sistema.open({m_erp->systemDatabasePath(),
                      QStringLiteral("SYSDBA"),
                      QStringLiteral("masterkey"),
                      {}});
        search::TfmBuscArtClave d;
        d.setConexion(sistema.connectionName());
        d.eClave->setText(QStringLiteral("ab"));

        // With no department nothing is queried while building; running the statement throws
        // Error.
        d.DeptoId = 0; // no probe: building works, running fails
        d.ArmarBusqueda();
        QVERIFY_THROWS_EXCEPTION(Error, d.AbrirBusqueda());

        // With a department, ArmarBusqueda itself queries the department tables and throws an
        // Error whose message names KTRQ_DEPTOS_ARTICULOS.
        d.DeptoId = 1;
        try {
            d.ArmarBusqueda();
            QFAIL("the probe of a missing department table must fail");
        } catch (const Error &error) {
            QVERIFY2(error.message().contains(QStringLiteral("KTRQ_DEPTOS_ARTICULOS")),
                     qPrintable(error.message()));
        }
    }

    // The first screen comes without reading the whole result.
    void gridFetchesLazily()
    {
        // The number of key rows: every key of every article, which is what a "%" search with case
        // ignored and anywhere lists.
        const test::QueryResult total = test::runQuery(
            m_consulta->database(),
            {QStringLiteral("SELECT COUNT(*) FROM CLAVES_ARTICULOS A JOIN ARTICULOS B ON "
                            "(A.ARTICULO_ID = B.ARTICULO_ID)")});
        QVERIFY(total.ok);
        const int claves = total.rows.value(0).value(0).toInt();

        auto d = dialogo(true);
        opciones(*d, false, true, false);
        d->eClave->setText(QStringLiteral("%"));
        d->bttnBuscarClick();
        QVERIFY(d->dsBusca()->rowCount() > 0);
        // After the search the model holds only a first part of the rows and reports more to
        // fetch; fetching to the end gives every key row.
        QVERIFY2(d->dsBusca()->rowCount() < claves, "the first screen reads only a part");
        QVERIFY(d->dsBusca()->canFetchMore());
        QCOMPARE(filas(*d).size(), claves);
    }

    // Each search sees what the ERP committed before it, also when the
    // dialog shows again with its last statement.
    void searchSeesLaterCommits()
    {
        auto d = dialogo(true);
        // Case matched, at the start, so only keys beginning with "ZZNUEVO" match, and there are
        // none yet.
        opciones(*d, true, false, false);
        QVERIFY(buscar(*d, QStringLiteral("ZZNUEVO")).isEmpty());

        auto agregar = [this](int id, const QString &clave) {
            QVERIFY(test::runQuery(m_consulta->database(),
                                   {QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, "
                                                   "LINEA_ARTICULO_ID) VALUES (:ID, :N, 3)")},
                                   {{QStringLiteral("ID"), id},
                                    {QStringLiteral("N"), QStringLiteral("Zarzamora %1").arg(id)}})
                        .ok);
            QVERIFY(
                test::runQuery(m_consulta->database(),
                               {QStringLiteral("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, "
                                               "ARTICULO_ID, ROL_CLAVE) VALUES (:C, :ID, 'P')")},
                               {{QStringLiteral("C"), clave}, {QStringLiteral("ID"), id}})
                    .ok);
        };
        agregar(9001, QStringLiteral("ZZNUEVO1"));
        // A new search sees the first inserted article.
        QCOMPARE(claves(buscar(*d, QStringLiteral("ZZNUEVO"))), QStringList {"ZZNUEVO1"});

        agregar(9002, QStringLiteral("ZZNUEVO2"));
        // Re-running the dialog's last statement also sees the second one, so the statement runs
        // in a transaction that starts after the insert.
        d->AbrirBusqueda(); // what showing the dialog again runs
        QCOMPARE(claves(filas(*d)), (QStringList {"ZZNUEVO1", "ZZNUEVO2"}));

        // Removes the keys before their articles, leaving the demo data as created for the tests
        // that follow.
        QVERIFY(test::runQuery(m_consulta->database(),
                               {QStringLiteral("DELETE FROM CLAVES_ARTICULOS WHERE ARTICULO_ID "
                                               "IN (9001, 9002)")})
                    .ok);
        QVERIFY(test::runQuery(m_consulta->database(),
                               {QStringLiteral("DELETE FROM ARTICULOS WHERE ARTICULO_ID IN (9001, "
                                               "9002)")})
                    .ok);
    }

    // The read connection keeps no transaction open once the dialog closes.
    void closingEndsTheReadTransaction()
    {
        auto d = dialogo(true);
        // Before any search, trRead() reports no active transaction.
        QVERIFY(!d->trRead().activa());
        buscar(*d, QStringLiteral("1"));
        QVERIFY(d->trRead().activa());
        QVERIFY(d->dsBusca()->rowCount() > 0);
        // While the result is open, the server lists exactly one transaction on the read
        // connection's attachment.
        QCOMPARE(transaccionesAbiertas(d->trRead().database(), m_consulta->database()).size(), 1);
        d->reject();
        // After reject the model is empty and the server lists no transaction for the attachment,
        // while trRead().activa() still answers true.
        QCOMPARE(d->dsBusca()->rowCount(), 0);
        QVERIFY(transaccionesAbiertas(d->trRead().database(), m_consulta->database()).isEmpty());
        QVERIFY(d->trRead().activa());
    }

    // Opened as the station opens it, the search runs once, not again on
    // showing; shown on its own, the dialog runs its last search anew.
    void showingRunsTheSearchOnce()
    {
        auto d = dialogo(true);
        d->eClave->setText(QStringLiteral("ab"));
        // Builds and runs the statement the way the station does before showing the dialog.
        d->ArmarBusqueda();
        d->AbrirBusqueda();
        const QList<qint64> antes
            = transaccionesAbiertas(d->trRead().database(), m_consulta->database());
        QCOMPARE(antes.size(), 1);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QCOMPARE(d->dsBusca()->rowCount(), 3);
        // Showing keeps the three rows for "ab" and the same transaction id, so showing did not
        // run the search again.
        QCOMPARE(transaccionesAbiertas(d->trRead().database(), m_consulta->database()), antes);

        d->reject();
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        QCOMPARE(d->dsBusca()->rowCount(), 3);
        // Shown on its own after a reject, the dialog runs its last search anew: still three rows,
        // but in a different transaction.
        const QList<qint64> despues
            = transaccionesAbiertas(d->trRead().database(), m_consulta->database());
        QCOMPARE(despues.size(), 1);
        QVERIFY(despues != antes);
        d->reject();
    }

    // ---- The window --------------------------------------------------------

    void windowTexts_data()
    {
        QTest::addColumn<bool>("porClave");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<QStringList>("columnas");
        // The key dialog shows the key column first and the name dialog the name column first. The
        // line column's title is the column name LINEA.
        QTest::newRow("by key") << true << QStringLiteral("Buscar artículo por clave")
                                << QStringLiteral("Cla&ve:")
                                << QStringList {"Clave artículo", "Nombre", "LINEA"};
        QTest::newRow("by name") << false << QStringLiteral("Buscar artículo por nombre")
                                 << QStringLiteral("&Nombre:")
                                 << QStringList {"Nombre", "Clave artículo", "LINEA"};
    }

    void windowTexts()
    {
        QFETCH(bool, porClave);
        QFETCH(QString, titulo);
        QFETCH(QString, etiqueta);
        QFETCH(QStringList, columnas);

        auto d = dialogo(porClave);
        QCOMPARE(d->windowTitle(), titulo);
        QCOMPARE(d->Label1->text(), etiqueta);
        QCOMPARE(d->Label1->buddy(), d->eClave);
        QCOMPARE(d->Label2->text(), QStringLiteral("&Lista de Artículos encontrados:"));
        QCOMPARE(d->Label2->buddy(), d->dbgBusc);
        QCOMPARE(d->bttnBuscar->text(), QStringLiteral("&Buscar"));
        QCOMPARE(d->bttnAceptar->text(), QStringLiteral("&Aceptar"));
        QCOMPARE(d->bttnCancelar->text(), QStringLiteral("Cancelar"));
        QCOMPARE(d->cbFiltro1->text(), QStringLiteral("&Coincidir mayúsculas y minúsculas"));
        QCOMPARE(d->cbFiltro2->text(), QStringLiteral("&Palabras en cualquier posición"));
        QCOMPARE(d->cbLineas->text(), QStringLiteral("&Líneas de artículos"));
        // Defaults: case ignored, words anywhere, no line filter, and the line box disabled while
        // its check box is off.
        QVERIFY(!d->cbFiltro1->isChecked());
        QVERIFY(d->cbFiltro2->isChecked());
        QVERIFY(!d->cbLineas->isChecked());
        QVERIFY(!d->dblLineas->isEnabled());
        // No button is the default, so Return in another widget does not press one
        // (keysOfTheDialog).
        for (QPushButton *boton : {d->bttnBuscar, d->bttnAceptar, d->bttnCancelar})
            QVERIFY(!boton->isDefault());

        // Titles in visual order; the article id is not shown.
        buscar(*d, QStringLiteral("1"));
        // After a search fills the grid, the header is walked in visual order through
        // logicalIndex, skipping hidden sections, to get the titles as the user sees them.
        const QHeaderView *cabecera = d->dbgBusc->horizontalHeader();
        QStringList visibles;
        for (int visual = 0; visual < cabecera->count(); ++visual) {
            const int logica = cabecera->logicalIndex(visual);
            if (!cabecera->isSectionHidden(logica))
                visibles << d->dsBusca()->headerData(logica, Qt::Horizontal).toString();
        }
        QCOMPARE(visibles, columnas);
        // ARTICULO_ID is in the model but hidden in the grid.
        QVERIFY(cabecera->isSectionHidden(d->dsBusca()->columna(QStringLiteral("ARTICULO_ID"))));
        // Header clicks do nothing, so the user cannot re-sort the result; cells are read-only and
        // selection is by whole row.
        QVERIFY(!cabecera->sectionsClickable());
        QCOMPARE(d->dbgBusc->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(d->dbgBusc->selectionBehavior(), QAbstractItemView::SelectRows);
        // A cell's tool tip repeats its text.
        const QModelIndex celda = d->dsBusca()->index(0, 1);
        QCOMPARE(celda.data(Qt::ToolTipRole), celda.data(Qt::DisplayRole));
    }

    void focusFollowsTheResult()
    {
        auto d = dialogo(true);
        d->show();
        // The dialog must be shown and active for focus checks to mean anything.
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        buscar(*d, QStringLiteral("ab"));
        // A search with rows moves the focus to the grid, with the first row current and selected;
        // a search with none returns focus to the search field.
        QCOMPARE(QApplication::focusWidget(), d->dbgBusc);
        QCOMPARE(d->dbgBusc->currentIndex().row(), 0);
        QVERIFY(d->dbgBusc->selectionModel()->isRowSelected(0, {}));
        buscar(*d, QStringLiteral("no existe"));
        QCOMPARE(QApplication::focusWidget(), d->eClave);

        // The line box follows its check box at once, and at every search.
        marcar(d->cbLineas);
        // Clicking the check box enables and disables the line box at once.
        QVERIFY(d->dblLineas->isEnabled());
        marcar(d->cbLineas);
        QVERIFY(!d->dblLineas->isEnabled());
        // Setting the check box in code and then searching also leaves the line box enabled.
        d->cbLineas->setChecked(true);
        buscar(*d, QStringLiteral("ab"));
        QVERIFY(d->dblLineas->isEnabled());
        d->reject();
    }

    void keysOfTheDialog()
    {
        QLineEdit destino(QStringLiteral("antes"));
        auto d = dialogo(true, &destino);
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));

        // Return in the search field only moves the focus to the search button; nothing is
        // searched yet.
        d->eClave->setFocus();
        d->eClave->setText(QStringLiteral("ab"));
        QTest::keyClick(d->eClave, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d->bttnBuscar);
        QCOMPARE(d->dsBusca()->rowCount(), 0); // Enter in the field does not search
        // Return on the search button runs the search, giving three rows for "ab", and moves the
        // focus to the grid.
        QTest::keyClick(d->bttnBuscar, Qt::Key_Return);
        QCOMPARE(d->dsBusca()->rowCount(), 3);
        QCOMPARE(QApplication::focusWidget(), d->dbgBusc);

        // Enter and Esc do nothing where the key table does not say.
        d->cbFiltro1->setFocus();
        // Return and Esc on the case box neither close the dialog nor toggle the box.
        QTest::keyClick(d->cbFiltro1, Qt::Key_Return);
        QTest::keyClick(d->cbFiltro1, Qt::Key_Escape);
        QVERIFY(d->isVisible());
        QVERIFY(!d->cbFiltro1->isChecked());

        d->dbgBusc->setFocus();
        // The rows for "ab" are CAB, XABY, ab1. Down makes the second row current, and Return in
        // the grid only moves the focus to Aceptar.
        QTest::keyClick(d->dbgBusc, Qt::Key_Down);
        QCOMPARE(d->dbgBusc->currentIndex().row(), 1);
        QTest::keyClick(d->dbgBusc, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d->bttnAceptar);
        QVERIFY(d->isVisible());
        // Return on Aceptar accepts, closes the dialog and writes the current row's key.
        QTest::keyClick(d->bttnAceptar, Qt::Key_Return);
        QVERIFY(!d->isVisible());
        QCOMPARE(destino.text(), QStringLiteral("XABY")); // the second row

        // Esc in the grid or the field closes, nothing written.
        for (const bool enRejilla : {true, false}) {
            // Run once with the focus in the grid and once in the search field: Esc in either
            // closes the dialog as Rejected and leaves destino untouched.
            destino.setText(QStringLiteral("antes"));
            d->show();
            QVERIFY(QTest::qWaitForWindowActive(d.get()));
            buscar(*d, QStringLiteral("ab"));
            QWidget *donde = enRejilla ? static_cast<QWidget *>(d->dbgBusc) : d->eClave;
            donde->setFocus();
            QTest::keyClick(donde, Qt::Key_Escape);
            QVERIFY(!d->isVisible());
            QCOMPARE(d->result(), int(QDialog::Rejected));
            QCOMPARE(destino.text(), QStringLiteral("antes"));
        }

        // A double click in the grid accepts the row under it.
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        buscar(*d, QStringLiteral("ab"));
        // A click makes the third row current, then a double click on it accepts that row, writing
        // "ab1".
        const QPoint tercera = d->dbgBusc->visualRect(d->dsBusca()->index(2, 1)).center();
        QTest::mouseClick(d->dbgBusc->viewport(), Qt::LeftButton, {}, tercera);
        QTest::mouseDClick(d->dbgBusc->viewport(), Qt::LeftButton, {}, tercera);
        QVERIFY(!d->isVisible());
        QCOMPARE(destino.text(), QStringLiteral("ab1"));
    }

    void lineBoxCompletesWhileTyping()
    {
        auto d = dialogo(false);
        // The line names are loaded when the dialog is shown, so the check box is set before
        // show().
        d->cbLineas->setChecked(true);
        d->show(); // loads the line names
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        // The box holds one entry per demo line, sorted alphabetically.
        QCOMPARE(d->dblLineas->count(), int(std::size(demo::demoLines)));
        QCOMPARE(d->dblLineas->itemText(0), utf8(demo::encurtidos.name)); // alphabetical
        QVERIFY(d->dblLineas->isEnabled());

        QLineEdit *texto = d->dblLineas->lineEdit();
        d->dblLineas->setFocus();
        // Typing "que" completes inline to the Quesos line, with the completed part "sos"
        // selected, and opens the completer's popup.
        QTest::keyClicks(texto, QStringLiteral("que"));
        QCOMPARE(d->dblLineas->currentText(), utf8(demo::quesos.name));
        QCOMPARE(texto->selectedText(), QStringLiteral("sos"));
        QTRY_VERIFY(d->dblLineas->completer()->popup()->isVisible());

        // Deleting the completed part leaves what was typed.
        QTest::keyClick(texto, Qt::Key_Backspace);
        // Backspace removes the selected completion and leaves "Que", with the capital letter from
        // the completion.
        QCOMPARE(d->dblLineas->currentText(), QStringLiteral("Que"));

        // A picked or typed line filters the next search.
        d->dblLineas->completer()->popup()->hide();
        // Clears the box and types "car", which completes to the cold meats line; that line then
        // filters the next search.
        d->dblLineas->setEditText(QString());
        texto->setFocus();
        QTest::keyClicks(texto, QStringLiteral("car"));
        QCOMPARE(d->dblLineas->currentText(), utf8(demo::carnesFrias.name));
        d->dblLineas->completer()->popup()->hide();
        const QList<Fila> lista = buscar(*d, QStringLiteral("a"));
        QVERIFY(!lista.isEmpty());
        for (const Fila &f : lista)
            QCOMPARE(f.linea, utf8(demo::carnesFrias.name));
        d->reject();
    }

    // ---- From the label station ------------------------------------------------

    void stationOpensTheDialogs_data()
    {
        QTest::addColumn<bool>("porClave");
        // Four ways to open a dialog for each field: 2 × 4 = 8 rows.
        QTest::addColumn<int>("como"); // 0 F4, 1 Alt+Down, 2 Alt+Up, 3 the search button
        for (const bool porClave : {true, false}) {
            for (int como = 0; como < 4; ++como) {
                static const char *const nombres[] = {"F4", "Alt+Down", "Alt+Up", "button"};
                QTest::addRow("%s, %s", porClave ? "key" : "name", nombres[como])
                    << porClave << como;
            }
        }
    }

    void stationOpensTheDialogs()
    {
        QFETCH(bool, porClave);
        QFETCH(int, como);

        // The fixture shows the label station on the company database. Both dialogs are parented
        // to the station window, and conectarBusquedas ties the station's fields to them.
        StationFixture f;
        QVERIFY(f.show(empresa()));
        station::TForm1 &s = f.station();
        search::TfmBuscArtClave porClaveDlg(&s);
        search::TfmBuscArtNom porNombreDlg(&s);
        search::conectarBusquedas(s, porClaveDlg, porNombreDlg);

        // The key field opens the key dialog and the article field the name dialog, each starting
        // from the field's text.
        station::SearchEdit *campo = porClave ? s.clave : s.articulo;
        TfmBuscArt &esperado = porClave ? static_cast<TfmBuscArt &>(porClaveDlg) : porNombreDlg;
        const QString texto = porClave ? QStringLiteral("10") : QStringLiteral("Que");
        campo->setFocus();
        campo->setText(texto);

        QString textoBuscado;
        int filasVistas = -1;
        // Records what the open dialog searched for and how many rows it shows, then presses Esc
        // in the focused widget to cancel.
        AlMostrarse cerrar(&esperado, [&] {
            textoBuscado = esperado.eClave->text();
            filasVistas = esperado.dsBusca()->rowCount();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        switch (como) {
        case 0:
            QTest::keyClick(campo, Qt::Key_F4);
            break;
        case 1:
            QTest::keyClick(campo, Qt::Key_Down, Qt::AltModifier);
            break;
        case 2:
            QTest::keyClick(campo, Qt::Key_Up, Qt::AltModifier);
            break;
        default:
            // The field's first action is its search button.
            campo->actions().first()->trigger();
        }
        // The dialog opened with the field's text, already showing rows, with Origen "3" and no
        // department. Cancelling left the field as typed and priced nothing, and the station asked
        // nothing.
        QVERIFY(cerrar.hecho());
        QCOMPARE(textoBuscado, texto);
        QVERIFY(filasVistas > 0);
        QCOMPARE(esperado.Origen, QStringLiteral("3"));
        QCOMPARE(esperado.DeptoId, 0);
        QCOMPARE(campo->text(), texto); // cancelled: kept
        QCOMPARE(s.precio->text(), QString());
        QVERIFY(f.takePrompts().isEmpty());
    }

    // F4 in the key field, accept, leave the field: the article is priced.
    void stationRoundTrip()
    {
        // A cashier and a weight of 0.500 are passed to the fixture, so the station can compute a
        // total.
        StationFixture f(QStringLiteral("CAJERO1"),
                         {QStringLiteral("--weight"), QStringLiteral("0.500")});
        QVERIFY(f.show(empresa()));
        station::TForm1 &s = f.station();
        search::TfmBuscArtClave porClave(&s);
        search::TfmBuscArtNom porNombre(&s);
        search::conectarBusquedas(s, porClave, porNombre);

        QCOMPARE(QApplication::focusWidget(), s.clave);
        // "100" is a start of keys, so the search lists keys beginning with "100".
        QTest::keyClicks(s.clave, QStringLiteral("100"));
        AlMostrarse aceptar(&porClave, [&] {
            // The first row (key 1001) is current in the focused grid.
            QCOMPARE(QApplication::focusWidget(), porClave.dbgBusc);
            // Return in the grid moves the focus to Aceptar, and Return there accepts the first
            // row.
            QTest::keyClick(porClave.dbgBusc, Qt::Key_Return);
            QTest::keyClick(porClave.bttnAceptar, Qt::Key_Return);
        });
        QTest::keyClick(s.clave, Qt::Key_F4);
        QVERIFY(aceptar.hecho());
        QVERIFY(!porClave.isVisible());
        // The accepted key is written into the key field, but the price is not looked up until the
        // field is left.
        QCOMPARE(s.clave->text(), utf8(demo::manchego.key));
        QCOMPARE(s.precio->text(), QString()); // not resolved before leaving

        // The window system gives the station back its activation; the
        // offscreen platform needs telling.
        QApplication::setActiveWindow(&s);
        // Waits until the focus is back in the key field, then Tab leaves it.
        QTRY_COMPARE(QApplication::focusWidget(), s.clave);
        QTest::keyClick(s.clave, Qt::Key_Tab);
        // Leaving the field resolves the article: its name, its price and its id.
        QCOMPARE(s.articulo->text(), utf8(demo::manchego.name));
        QCOMPARE(s.precio->text(), QStringLiteral("116.00"));
        QCOMPARE(s.articuloId, demo::manchego.id);
        QVERIFY(f.waitForWeight());
        // The total is price times weight: 116.00 × 0.500 = 58.00.
        QCOMPARE(s.total->text(), QStringLiteral("58.00"));
        QVERIFY(f.takePrompts().isEmpty());
    }

    // By name: the accepted name lands in the name field and leaving it
    // resolves the article and its main key.
    void stationRoundTripByName()
    {
        StationFixture f(QStringLiteral("CAJERO1"));
        QVERIFY(f.show(empresa()));
        station::TForm1 &s = f.station();
        search::TfmBuscArtClave porClave(&s);
        search::TfmBuscArtNom porNombre(&s);
        search::conectarBusquedas(s, porClave, porNombre);

        s.articulo->setFocus();
        // The default options ignore case and match anywhere, so the lower-case "membrillo" finds
        // the article.
        QTest::keyClicks(s.articulo, QStringLiteral("membrillo"));
        // A click on Aceptar accepts the first row; Alt+Down in the name field opens the name
        // dialog.
        AlMostrarse aceptar(&porNombre,
                            [&] { QTest::mouseClick(porNombre.bttnAceptar, Qt::LeftButton); });
        QTest::keyClick(s.articulo, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(aceptar.hecho());
        // The accepted name is written into the name field; leaving it with Tab fills in the
        // article's main key and its price.
        QCOMPARE(s.articulo->text(), utf8(demo::ateMembrillo.name));
        QApplication::setActiveWindow(&s);
        QTRY_COMPARE(QApplication::focusWidget(), s.articulo);
        QTest::keyClick(s.articulo, Qt::Key_Tab);
        QCOMPARE(s.clave->text(), utf8(demo::ateMembrillo.key));
        QCOMPARE(s.precio->text(), QStringLiteral("110.20"));
    }

    // Options and the line box survive; the search text is the field's of the moment.
    void stationKeepsOptionsBetweenOpenings()
    {
        StationFixture f;
        QVERIFY(f.show(empresa()));
        station::TForm1 &s = f.station();
        search::TfmBuscArtClave porClave(&s);
        search::TfmBuscArtNom porNombre(&s);
        search::conectarBusquedas(s, porClave, porNombre);

        s.clave->setFocus();
        s.clave->setText(QStringLiteral("10"));
        {
            // The first opening turns off anywhere, turns on case matching and the line filter,
            // types the Quesos line and then cancels. The braces end this AlMostrarse before the
            // second one exists, so its timer cannot act on the next opening.
            AlMostrarse elegir(&porClave, [&] {
                marcar(porClave.cbFiltro2);
                marcar(porClave.cbFiltro1);
                marcar(porClave.cbLineas);
                porClave.dblLineas->setEditText(utf8(demo::quesos.name));
                QTest::mouseClick(porClave.bttnCancelar, Qt::LeftButton);
            });
            QTest::keyClick(s.clave, Qt::Key_F4);
            QVERIFY(elegir.hecho());
        }
        // Cancelling leaves the field's text as it was.
        QCOMPARE(s.clave->text(), QStringLiteral("10"));

        s.clave->setText(QStringLiteral("100"));
        QList<Fila> vistas;
        bool lineaActiva = false;
        // The second opening records the rows and the line box's state, then closes through the
        // window's close button instead of Cancelar.
        AlMostrarse mirar(&porClave, [&] {
            vistas = filas(porClave);
            lineaActiva = porClave.dblLineas->isEnabled();
            porClave.close(); // the close box
        });
        QTest::keyClick(s.clave, Qt::Key_F4);
        QVERIFY(mirar.hecho());
        // The options and the line box from the first opening are kept, while the search text is
        // taken from the field again. Searching "100" at the start with case matched gives the
        // parameter "100%" and a statement with the line filter, so every row starts with "100"
        // and belongs to Quesos.
        QVERIFY(porClave.cbFiltro1->isChecked());
        QVERIFY(!porClave.cbFiltro2->isChecked());
        QVERIFY(porClave.cbLineas->isChecked());
        QVERIFY(lineaActiva);
        QCOMPARE(porClave.dblLineas->currentText(), utf8(demo::quesos.name));
        QCOMPARE(porClave.eClave->text(), QStringLiteral("100"));
        QVERIFY(porClave.sentencia().lineas.contains(Linea));
        QCOMPARE(parametro(porClave.sentencia(), QStringLiteral("CLAVE_ARTICULO")).toString(),
                 QStringLiteral("100%"));
        QVERIFY(!vistas.isEmpty());
        for (const Fila &fila : vistas) {
            QVERIFY(fila.clave.startsWith(QStringLiteral("100")));
            QCOMPARE(fila.linea, utf8(demo::quesos.name));
        }
        QCOMPARE(s.clave->text(), QStringLiteral("100"));
    }

    // An empty field opens an empty list with the focus in the search field;
    // accepting it writes an empty text.
    void stationEmptyListAccepted()
    {
        StationFixture f;
        QVERIFY(f.show(empresa()));
        station::TForm1 &s = f.station();
        search::TfmBuscArtClave porClave(&s);
        search::TfmBuscArtNom porNombre(&s);
        search::conectarBusquedas(s, porClave, porNombre);

        s.clave->setFocus();
        // Sentinel values, so a dialog that is never reached does not pass the checks below.
        int filasVistas = -1;
        QWidget *enfocado = nullptr;
        AlMostrarse aceptar(&porClave, [&] {
            filasVistas = porClave.dsBusca()->rowCount();
            enfocado = QApplication::focusWidget();
            QTest::mouseClick(porClave.bttnAceptar, Qt::LeftButton);
        });
        QTest::keyClick(s.clave, Qt::Key_F4);
        QVERIFY(aceptar.hecho());
        // An empty field opens an empty list with the focus in the search field, and accepting
        // writes an empty text.
        QCOMPARE(filasVistas, 0);
        QCOMPARE(enfocado, porClave.eClave);
        QCOMPARE(s.clave->text(), QString());

        // A text that matches nothing also opens an empty list, and accepting it replaces "zzz"
        // with an empty text.
        s.clave->setText(QStringLiteral("zzz"));
        AlMostrarse otraVez(&porClave,
                            [&] { QTest::mouseClick(porClave.bttnAceptar, Qt::LeftButton); });
        QTest::keyClick(s.clave, Qt::Key_F4);
        QVERIFY(otraVez.hecho());
        QCOMPARE(s.clave->text(), QString());
    }
};

// Creates the application object the widget tests need and runs the slots in declaration order,
// each data slot feeding the slot of the same name.
QTEST_MAIN(SearchTest)
#include "tst_search.moc"
