// The demo ERP tool and the databases it creates, opened embedded through
// QIBASE and isql: every statement the station, the login and the search
// dialogs run against the ERP must work on them, with the fixed content that
// later tests rely on.

#include "demoerp.h"
#include "demofixtures.h"
#include "erpquery.h"
#include "isql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

using namespace pesavanti::demoerp;
using namespace pesavanti::test;

namespace {

const QString sysdba = QStringLiteral("SYSDBA");
const QString sysdbaPassword = QStringLiteral("masterkey"); // not checked when embedded

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Field readings as the station makes them: no row reads as 0 or empty text.
int intOf(const QueryResult &result, int column = 0)
{
    return result.rows.isEmpty() ? 0 : result.rows.first().value(column).toInt();
}

double doubleOf(const QueryResult &result, int column = 0)
{
    return result.rows.isEmpty() ? 0.0 : result.rows.first().value(column).toDouble();
}

QString textOf(const QueryResult &result, int column = 0)
{
    return result.rows.isEmpty() ? QString() : result.rows.first().value(column).toString();
}

QStringList column(const QueryResult &result, int index = 0)
{
    QStringList values;
    for (const QVariantList &row : result.rows)
        values << row.value(index).toString();
    return values;
}

QSet<int> idSet(const QueryResult &result, int index = 0)
{
    QSet<int> ids;
    for (const QVariantList &row : result.rows)
        ids.insert(row.value(index).toInt());
    return ids;
}

// Independent of the tool's own computation.
bool hasValidEanCheckDigit(const QString &code)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += code.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10 == code.at(12).digitValue();
}

// ---- The ERP's statements, as the station, login and search run them -------

const QStringList byKeyStep1 {QStringLiteral(
    "SELECT ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :CLAVE_ARTICULO")};
const QStringList mainKeyOf {
    QStringLiteral("SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:ARTICULO_ID)")};
const QStringList byKeyStep3 {
    QStringLiteral("SELECT B.PRECIO, A.ARTICULO_ID, A.NOMBRE"),
    QStringLiteral("FROM ARTICULOS A"),
    QStringLiteral("LEFT JOIN PRECIOS_ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID AND "
                   "PRECIO_EMPRESA_ID = 42)"),
    QStringLiteral("WHERE A.ARTICULO_ID = :ARTICULO_ID "),
};
const QStringList byNameStep1 {
    QStringLiteral("SELECT B.PRECIO, A.ARTICULO_ID "),
    QStringLiteral("FROM ARTICULOS A"),
    QStringLiteral("LEFT JOIN PRECIOS_ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID AND "
                   "PRECIO_EMPRESA_ID = 42) "),
    QStringLiteral("WHERE A.NOMBRE = :NOMBRE "),
};
const QStringList articleStatus {
    QStringLiteral("SELECT ESTATUS FROM ARTICULOS WHERE ARTICULO_ID = :ARTICULO_ID ")};
const QStringList priceWithTax {
    QStringLiteral("EXECUTE PROCEDURE PRECIO_CON_IMPTO(:ARTICULO_ID, :PRECIO_ART, 'N', 'P', 'S')")};

QStringList registryStatement(const QString &parameter)
{
    return {QStringLiteral("SELECT A.VALOR FROM REGISTRY A WHERE A.NOMBRE = :%1 AND A.TIPO = 'V'")
                .arg(parameter)};
}

const QStringList userCheck {QStringLiteral("SELECT USUARIO_ID,NOMBRE FROM USUARIOS"),
                             QStringLiteral("WHERE NOMBRE =:NOM")};
const QStringList userAccess {
    QStringLiteral("SELECT ACCESO_EMPRESAS FROM USUARIOS WHERE NOMBRE = :NOM")};
const QStringList allCompanies {
    QStringLiteral("SELECT NOMBRE_CORTO FROM EMPRESAS ORDER BY NOMBRE_CORTO")};
const QStringList userCompanies {QStringLiteral(
    "SELECT C.NOMBRE_CORTO FROM USUARIOS A INNER JOIN EMPRESAS_USUARIOS B ON (A.USUARIO_ID = "
    "B.USUARIO_ID) INNER JOIN EMPRESAS C ON (B.EMPRESA_ID = C.EMPRESA_ID) WHERE A.NOMBRE = :NOM "
    "ORDER BY NOMBRE_CORTO")};

const QStringList departmentArticlesProbe {QStringLiteral(
    "SELECT ARTICULO_ID FROM KTRQ_DEPTOS_ARTICULOS WHERE DEPARTAMENTO_ID = :DEPTO_ID")};
const QStringList departmentLinesProbe {QStringLiteral(
    "SELECT LINEA_ARTICULO_ID FROM KTRQ_DEPTOS_LINEAS WHERE DEPARTAMENTO_ID = :DEPTO_ID")};

enum class SearchBy { Key, Name };

struct SearchOptions {
    bool matchCase = false;
    bool anywhere = true;
    QString line; // filter by this line's name when not null
    int department = 0;
};

// The search dialogs' statement and parameters for these options.
QueryResult search(const QSqlDatabase &db, SearchBy by, const QString &text,
                   const SearchOptions &options)
{
    QStringList lines;
    if (by == SearchBy::Key) {
        lines << QStringLiteral("SELECT A.ARTICULO_ID, A.CLAVE_ARTICULO, B.NOMBRE, L.NOMBRE LINEA ")
              << QStringLiteral("FROM CLAVES_ARTICULOS A ")
              << QStringLiteral("INNER JOIN ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID) ")
              << QStringLiteral("LEFT JOIN LINEAS_ARTICULOS L ON (B.LINEA_ARTICULO_ID = "
                                "L.LINEA_ARTICULO_ID)  ");
        lines << (options.matchCase
                      ? QStringLiteral("WHERE (CLAVE_ARTICULO) LIKE (:CLAVE_ARTICULO) ")
                      : QStringLiteral("WHERE UPPER(CLAVE_ARTICULO) LIKE UPPER(:CLAVE_ARTICULO)"));
    } else {
        lines << QStringLiteral("SELECT A.ARTICULO_ID, A.NOMBRE, B.CLAVE_ARTICULO, L.NOMBRE LINEA "
                                "FROM ARTICULOS A")
              << QStringLiteral("LEFT JOIN GET_CLAVE_ART(A.ARTICULO_ID) B ON (A.ARTICULO_ID = "
                                "B.ARTICULO_ID)")
              << QStringLiteral("LEFT JOIN LINEAS_ARTICULOS L ON (A.LINEA_ARTICULO_ID = "
                                "L.LINEA_ARTICULO_ID)");
        lines << (options.matchCase ? QStringLiteral("WHERE (A.NOMBRE) LIKE (:NOMBRE)")
                                    : QStringLiteral("WHERE UPPER(A.NOMBRE) LIKE UPPER(:NOMBRE)"));
    }
    QVariantMap parameters;
    if (!options.line.isNull()) {
        lines << QStringLiteral("AND L.NOMBRE = :LINEA");
        parameters[QStringLiteral("LINEA")] = options.line;
    }
    if (options.department > 0) {
        const QVariantMap probe {{QStringLiteral("DEPTO_ID"), options.department}};
        const bool articles = intOf(runQuery(db, departmentArticlesProbe, probe)) > 0;
        const bool linesFlag = intOf(runQuery(db, departmentLinesProbe, probe)) > 0;
        if (articles && linesFlag) {
            lines << QStringLiteral("AND ((A.ARTICULO_ID IN (SELECT ARTICULO_ID FROM "
                                    "KTRQ_DEPTOS_ARTICULOS WHERE DEPARTAMENTO_ID = :DEPTO_ID)) ")
                  << QStringLiteral("OR (L.LINEA_ARTICULO_ID IN (SELECT LINEA_ARTICULO_ID FROM "
                                    "KTRQ_DEPTOS_LINEAS WHERE DEPARTAMENTO_ID = :DEPTO_ID))) ");
        } else if (articles) {
            lines << QStringLiteral("AND (A.ARTICULO_ID IN (SELECT ARTICULO_ID FROM "
                                    "KTRQ_DEPTOS_ARTICULOS WHERE DEPARTAMENTO_ID = :DEPTO_ID)) ");
        } else if (linesFlag) {
            lines << QStringLiteral("AND (L.LINEA_ARTICULO_ID IN (SELECT LINEA_ARTICULO_ID FROM "
                                    "KTRQ_DEPTOS_LINEAS WHERE DEPARTAMENTO_ID = :DEPTO_ID)) ");
        }
        if (articles || linesFlag)
            parameters[QStringLiteral("DEPTO_ID")] = options.department;
    }
    lines << (by == SearchBy::Key ? QStringLiteral("ORDER BY A.CLAVE_ARTICULO")
                                  : QStringLiteral("ORDER BY A.NOMBRE"));

    const QString pattern = options.anywhere ? QStringLiteral("%") + text + QStringLiteral("%")
                                             : text + QStringLiteral("%");
    parameters[by == SearchBy::Key ? QStringLiteral("CLAVE_ARTICULO") : QStringLiteral("NOMBRE")]
        = text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(pattern);
    return runQuery(db, lines, parameters);
}

// "a|b|c" per row, so that rows compare as plain strings; NULL shows as empty.
QStringList joinedRows(const QueryResult &result, const QList<int> &columns)
{
    QStringList rows;
    for (const QVariantList &row : result.rows) {
        QStringList fields;
        for (int c : columns)
            fields << row.value(c).toString();
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

QString row(const FixtureArticle &article, const QString &key, const char *line)
{
    return QStringList {key, utf8(article.name), utf8(line)}.join(QLatin1Char('|'));
}

QString nameRow(const FixtureArticle &article, const QString &key, const char *line)
{
    return QStringList {utf8(article.name), key, utf8(line)}.join(QLatin1Char('|'));
}

} // namespace

class TestDemoErp : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void toolRejectsBadArguments_data();
    void toolRejectsBadArguments();
    void toolRefusesExistingFilesAndForceReplacesThem();
    void failedRebuildKeepsTheOldDatabases();

    void databasesAreDialect3Latin1AndOpenToTheServer_data();
    void databasesAreDialect3Latin1AndOpenToTheServer();
    void contentKeepsItsInvariants_data();
    void contentKeepsItsInvariants();

    void loginQueriesFindUsersAndTheirCompanies_data();
    void loginQueriesFindUsersAndTheirCompanies();
    void everyCompanyServesTheStationStatements_data();
    void everyCompanyServesTheStationStatements();

    void articleByKey_data();
    void articleByKey();
    void articleByName_data();
    void articleByName();
    void priceWithTaxAddsTheArticlesTaxes_data();
    void priceWithTaxAddsTheArticlesTaxes();
    void getClaveArtListsTheMainKeyFirst();

    void searchByKey_data();
    void searchByKey();
    void searchByName_data();
    void searchByName();
    void searchByDepartment_data();
    void searchByDepartment();

    void registrySettings_data();
    void registrySettings();

    void roleReadsButNeverWrites_data();
    void roleReadsButNeverWrites();
    void isqlQueriesTheDatabases_data();
    void isqlQueriesTheDatabases();

    void syntheticArticlesServeTheStatements();

private:
    QSqlDatabase company(const char *shortName);
    QSqlDatabase systemDatabase();

    QTemporaryDir m_folder;
    std::unique_ptr<DemoErp> m_erp;
    std::unique_ptr<DemoErp> m_syntheticErp; // DELICIAS with syntheticTotal articles
    std::map<QString, std::unique_ptr<ErpConnection>> m_connections; // SYSDBA, by file path

    static constexpr int syntheticTotal = 3000;
};

void TestDemoErp::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QString error;
    m_erp = std::make_unique<DemoErp>(m_folder.filePath(QStringLiteral("erp")));
    QVERIFY2(m_erp->create({}, &error), qPrintable(error));
    m_syntheticErp = std::make_unique<DemoErp>(m_folder.filePath(QStringLiteral("synthetic")));
    QVERIFY2(m_syntheticErp->create({QStringLiteral("--articles"), QString::number(syntheticTotal)},
                                    &error),
             qPrintable(error));
}

void TestDemoErp::cleanupTestCase()
{
    m_connections.clear();
}

QSqlDatabase TestDemoErp::company(const char *shortName)
{
    const QString path = m_erp->companyDatabasePath(utf8(shortName));
    auto &connection = m_connections[path];
    if (!connection)
        connection = std::make_unique<ErpConnection>(path, sysdba, sysdbaPassword);
    return connection->database();
}

QSqlDatabase TestDemoErp::systemDatabase()
{
    const QString path = m_erp->systemDatabasePath();
    auto &connection = m_connections[path];
    if (!connection)
        connection = std::make_unique<ErpConnection>(path, sysdba, sysdbaPassword);
    return connection->database();
}

// ---- The tool ----------------------------------------------------------------

void TestDemoErp::toolRejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString dir = QStringLiteral("--data-dir=") + m_folder.filePath(QStringLiteral("never"));
    QTest::newRow("no data folder")
        << QStringList {} << QStringLiteral("Falta la carpeta de datos");
    QTest::newRow("data folder without value") << QStringList {QStringLiteral("--data-dir")}
                                               << QStringLiteral("Falta el valor de --data-dir");
    QTest::newRow("article count not a number")
        << QStringList {dir, QStringLiteral("--articles"), QStringLiteral("mil")}
        << QStringLiteral("'mil'");
    QTest::newRow("article count zero")
        << QStringList {dir, QStringLiteral("--articles=0")} << QStringLiteral("entre 1 y");
    QTest::newRow("article count too large")
        << QStringList {dir, QStringLiteral("--articles=10000001")} << QStringLiteral("entre 1 y");
    QTest::newRow("unknown option")
        << QStringList {dir, QStringLiteral("--fast")} << QStringLiteral("no reconocido: --fast");
}

void TestDemoErp::toolRejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const ToolRun run = runDemoErpTool(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    QVERIFY(!QFileInfo::exists(m_folder.filePath(QStringLiteral("never"))));

    const ToolRun help = runDemoErpTool({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.output.startsWith(QStringLiteral("Uso: pesavanti-demo-erp --data-dir CARPETA")));
}

void TestDemoErp::toolRefusesExistingFilesAndForceReplacesThem()
{
    DemoErp erp(m_folder.filePath(QStringLiteral("again")));
    QString error;
    QVERIFY2(erp.create({}, &error), qPrintable(error));

    // A mark in NORTE tells the old database from a new one.
    const QString norteFile = erp.companyDatabasePath(utf8(norte.shortName));
    {
        ErpConnection db(norteFile, sysdba, sysdbaPassword);
        QVERIFY2(db.isOpen(), qPrintable(db.errorText()));
        const QueryResult mark = runQuery(
            db.database(),
            {QStringLiteral("UPDATE ARTICULOS SET NOMBRE = 'marca' WHERE ARTICULO_ID = 1")});
        QVERIFY2(mark.ok, qPrintable(mark.error));
    }

    const ToolRun refused = runDemoErpTool({QStringLiteral("--data-dir"), erp.dataDir()});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.errors.contains(QStringLiteral("Ya existen")), qPrintable(refused.errors));
    QVERIFY(refused.errors.contains(norteFile));
    QVERIFY(refused.errors.contains(QStringLiteral("--force")));
    {
        ErpConnection db(norteFile, sysdba, sysdbaPassword);
        QCOMPARE(textOf(runQuery(
                     db.database(),
                     {QStringLiteral("SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = 1")})),
                 QStringLiteral("marca"));
    }

    const ToolRun forced
        = runDemoErpTool({QStringLiteral("--data-dir"), erp.dataDir(), QStringLiteral("--force")});
    QCOMPARE(forced.exitCode, 0);
    for (const QString &file :
         {erp.systemDatabasePath(), norteFile, erp.companyDatabasePath(utf8(laGranja.shortName))})
        QVERIFY2(forced.output.contains(file), qPrintable(forced.output));
    {
        ErpConnection db(norteFile, sysdba, sysdbaPassword);
        QCOMPARE(textOf(runQuery(
                     db.database(),
                     {QStringLiteral("SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID = 1")})),
                 utf8(manchego.name));
    }
    QCOMPARE(QDir(erp.dataDir()).entryList({QStringLiteral("*.tmp")}, QDir::AllEntries),
             QStringList());
}

void TestDemoErp::failedRebuildKeepsTheOldDatabases()
{
    DemoErp erp(m_folder.filePath(QStringLiteral("failing")));
    QString error;
    QVERIFY2(erp.create({}, &error), qPrintable(error));
    const QString deliciasFile = erp.companyDatabasePath(utf8(delicias.shortName));
    const QDateTime before = QFileInfo(deliciasFile).lastModified();

    // A folder where the last company's database is to be built makes its
    // creation fail after the first databases have been built.
    const QString blocker = erp.companyDatabasePath(utf8(norte.shortName)) + QStringLiteral(".tmp");
    QVERIFY(QDir().mkpath(blocker + QStringLiteral("/ocupado")));

    const ToolRun run
        = runDemoErpTool({QStringLiteral("--data-dir"), erp.dataDir(), QStringLiteral("--force")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(QStringLiteral("No se pudo crear la base de datos")),
             qPrintable(run.errors));
    QCOMPARE(QFileInfo(deliciasFile).lastModified(), before);
    QVERIFY(!QFileInfo::exists(erp.systemDatabasePath() + QStringLiteral(".tmp")));
    QVERIFY(!QFileInfo::exists(deliciasFile + QStringLiteral(".tmp")));
    ErpConnection db(deliciasFile, sysdba, sysdbaPassword);
    QVERIFY2(db.isOpen(), qPrintable(db.errorText()));
    QCOMPARE(intOf(runQuery(db.database(), {QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")})),
             fullDemoArticleCount);
}

// ---- The files ---------------------------------------------------------------

void TestDemoErp::databasesAreDialect3Latin1AndOpenToTheServer_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("system") << m_erp->systemDatabasePath();
    for (const DemoCompany &c : demoCompanies)
        QTest::newRow(c.shortName) << m_erp->companyDatabasePath(utf8(c.shortName));
}

void TestDemoErp::databasesAreDialect3Latin1AndOpenToTheServer()
{
    QFETCH(QString, file);

    const auto everyoneReadsAndWrites = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QVERIFY((QFileInfo(file).permissions() & everyoneReadsAndWrites) == everyoneReadsAndWrites);
    QVERIFY(QFileInfo(QFileInfo(file).path()).permissions() & QFile::WriteOther);

    ErpConnection db(file, sysdba, sysdbaPassword);
    QVERIFY2(db.isOpen(), qPrintable(db.errorText()));
    const QueryResult header = runQuery(
        db.database(),
        {QStringLiteral(
            "SELECT M.MON$SQL_DIALECT, M.MON$PAGE_SIZE, M.MON$FORCED_WRITES, "
            "TRIM(D.RDB$CHARACTER_SET_NAME) FROM MON$DATABASE M CROSS JOIN RDB$DATABASE D")});
    QVERIFY2(header.ok, qPrintable(header.error));
    QCOMPARE(intOf(header, 0), 3);
    QVERIFY(intOf(header, 1) == 8192 || intOf(header, 1) == 16384);
    QCOMPARE(intOf(header, 2), 1);
    QCOMPARE(textOf(header, 3), QStringLiteral("ISO8859_1"));
}

void TestDemoErp::contentKeepsItsInvariants_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("articles");
    for (const DemoCompany &c : demoCompanies) {
        QTest::newRow(c.shortName)
            << m_erp->companyDatabasePath(utf8(c.shortName))
            << (c.id == norte.id ? smallDemoArticleCount : fullDemoArticleCount);
    }
    QTest::newRow("DELICIAS with synthetic articles")
        << m_syntheticErp->companyDatabasePath(utf8(delicias.shortName)) << int(syntheticTotal);
}

// What the search example, the look-up by name and the barcode readers
// depend on, whatever the amount of generated content.
void TestDemoErp::contentKeepsItsInvariants()
{
    QFETCH(QString, file);
    QFETCH(int, articles);

    ErpConnection connection(file, sysdba, sysdbaPassword);
    QVERIFY2(connection.isOpen(), qPrintable(connection.errorText()));
    const QSqlDatabase db = connection.database();

    QCOMPARE(intOf(runQuery(db, {QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")})), articles);

    const QueryResult withAb
        = runQuery(db,
                   {QStringLiteral("SELECT CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE "
                                   "UPPER(CLAVE_ARTICULO) LIKE '%AB%'")});
    QStringList expectedAb;
    for (const char *key : searchKeysWithAb)
        expectedAb << utf8(key);
    QStringList foundAb = column(withAb);
    foundAb.sort();
    expectedAb.sort();
    QCOMPARE(foundAb, expectedAb);

    // The look-up by name takes the first row: names must be unique.
    QCOMPARE(runQuery(db,
                      {QStringLiteral("SELECT NOMBRE FROM ARTICULOS GROUP BY NOMBRE "
                                      "HAVING COUNT(*) > 1")})
                 .rows.size(),
             0);
    // No padding inside or around names.
    QCOMPARE(
        intOf(runQuery(db,
                       {QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE NOMBRE "
                                       "LIKE '%  %' OR NOMBRE <> TRIM(NOMBRE) "
                                       "OR CHAR_LENGTH(NOMBRE) <> CHAR_LENGTH(TRIM(NOMBRE))")})),
        0);

    // Exactly one main key for every article that has keys.
    QCOMPARE(runQuery(db,
                      {QStringLiteral("SELECT ARTICULO_ID FROM CLAVES_ARTICULOS GROUP BY "
                                      "ARTICULO_ID HAVING SUM(IIF(ROL_CLAVE = 'P', 1, 0)) <> 1")})
                 .rows.size(),
             0);

    const QueryResult eans = runQuery(
        db,
        {QStringLiteral(
            "SELECT CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE CHAR_LENGTH(CLAVE_ARTICULO) = 13")});
    QVERIFY(eans.rows.size() >= articles - 1); // every article but the one without keys
    for (const QString &ean : column(eans))
        QVERIFY2(hasValidEanCheckDigit(ean), qPrintable(ean));
}

// ---- Login and company selection -----------------------------------------------

void TestDemoErp::loginQueriesFindUsersAndTheirCompanies_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QStringList>("companies");

    const QStringList all {QStringLiteral("DELICIAS"), QStringLiteral("LA GRANJA"),
                           QStringLiteral("NORTE")};
    QTest::newRow("full access") << "ADMIN1" << admin1.id << "T" << all;
    QTest::newRow("second full access") << "ADMIN2" << admin2.id << "T" << all;
    QTest::newRow("restricted to two companies")
        << "CAJERO1" << cajero1.id << "R"
        << QStringList {QStringLiteral("DELICIAS"), QStringLiteral("LA GRANJA")};
    QTest::newRow("restricted to none") << "CAJERO2" << cajero2.id << "R" << QStringList {};
    QTest::newRow("role holder without a user row") << "ADMIN3" << 0 << "" << QStringList {};
    QTest::newRow("SYSDBA has no user row") << "SYSDBA" << 0 << "" << QStringList {};
}

void TestDemoErp::loginQueriesFindUsersAndTheirCompanies()
{
    QFETCH(QString, user);
    QFETCH(int, userId);
    QFETCH(QString, access);
    QFETCH(QStringList, companies);

    const QSqlDatabase db = systemDatabase();
    const QVariantMap nom {{QStringLiteral("NOM"), user}};

    const QueryResult check = runQuery(db, userCheck, nom);
    QVERIFY2(check.ok, qPrintable(check.error));
    QCOMPARE(intOf(check, 0), userId);

    const QueryResult accessResult = runQuery(db, userAccess, nom);
    QVERIFY2(accessResult.ok, qPrintable(accessResult.error));
    QCOMPARE(textOf(accessResult), access);

    const QueryResult list = access == QLatin1String("T") ? runQuery(db, allCompanies)
                                                          : runQuery(db, userCompanies, nom);
    QVERIFY2(list.ok, qPrintable(list.error));
    QCOMPARE(column(list), companies);

    // Each listed company's database is its short name + ".fdb" in the data folder.
    for (const QString &shortName : companies)
        QVERIFY(QFileInfo::exists(m_erp->companyDatabasePath(shortName)));
}

// ---- The station's look-ups -------------------------------------------------------

void TestDemoErp::everyCompanyServesTheStationStatements_data()
{
    QTest::addColumn<QString>("shortName");
    for (const DemoCompany &c : demoCompanies)
        QTest::newRow(c.shortName) << utf8(c.shortName);
}

void TestDemoErp::everyCompanyServesTheStationStatements()
{
    QFETCH(QString, shortName);
    const QSqlDatabase db = company(shortName.toUtf8().constData());

    const QueryResult id
        = runQuery(db, byKeyStep1, {{QStringLiteral("CLAVE_ARTICULO"), utf8(manchego.ean)}});
    QVERIFY2(id.ok, qPrintable(id.error));
    QCOMPARE(intOf(id), manchego.id);
    const QVariantMap article {{QStringLiteral("ARTICULO_ID"), manchego.id}};
    QCOMPARE(textOf(runQuery(db, mainKeyOf, article)), utf8(manchego.key));
    QCOMPARE(textOf(runQuery(db, byKeyStep3, article), 2), utf8(manchego.name));
    QCOMPARE(textOf(runQuery(db, articleStatus, article)), QStringLiteral("A"));
    QCOMPARE(intOf(runQuery(db, byNameStep1, {{QStringLiteral("NOMBRE"), utf8(panDOro.name)}}), 1),
             panDOro.id);
    QCOMPARE(doubleOf(runQuery(db, priceWithTax,
                               {{QStringLiteral("ARTICULO_ID"), manchego.id},
                                {QStringLiteral("PRECIO_ART"), manchego.listPrice}})),
             manchego.priceWithTax);

    const QueryResult byName = search(db, SearchBy::Name, QStringLiteral("ibérico"),
                                      {false, true, QString(), departmentBoth});
    QVERIFY2(byName.ok, qPrintable(byName.error));
    QCOMPARE(byName.rows.size(), 1);
    const QueryResult byKey = search(db, SearchBy::Key, QStringLiteral("ab"), {});
    QVERIFY2(byKey.ok, qPrintable(byKey.error));
    QCOMPARE(byKey.rows.size(), 3);

    const QueryResult setting
        = runQuery(db, registryStatement(QStringLiteral("NOMBRE_D")),
                   {{QStringLiteral("NOMBRE_D"), QStringLiteral("DETECTAR_CODIGO_PRECIO")}});
    QVERIFY2(setting.ok, qPrintable(setting.error));
    QVERIFY(setting.rows.size() <= 1);
}

void TestDemoErp::articleByKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("articleId");
    QTest::addColumn<QString>("mainKey");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("listPrice");
    QTest::addColumn<QString>("status");

    auto add = [](const char *tag, const QString &key, const FixtureArticle &a) {
        QTest::newRow(tag) << key << a.id << utf8(a.key) << utf8(a.name) << a.listPrice
                           << utf8(a.status);
    };
    add("main key", utf8(manchego.key), manchego);
    add("EAN gives the main key", utf8(manchego.ean), manchego);
    add("basic food", utf8(frijolNegro.key), frijolNegro);
    add("apostrophe in the name", utf8(panDOro.ean), panDOro);
    add("discontinued", utf8(salamiGenoves.key), salamiGenoves);
    add("no price in list 42 reads 0", utf8(quesoAzul.key), quesoAzul);
    add("no line", utf8(canasta.key), canasta);
    add("lower-case key", utf8(ateMembrillo.key), ateMembrillo);
    add("accent in the name", utf8(mangoAtaulfo.ean), mangoAtaulfo);
    QTest::newRow("unknown key") << QStringLiteral("999999999") << 0 << QString() << QString()
                                 << 0.0 << QString();
    QTest::newRow("key equality is case-sensitive")
        << QStringLiteral("AB1") << 0 << QString() << QString() << 0.0 << QString();
}

void TestDemoErp::articleByKey()
{
    QFETCH(QString, key);
    QFETCH(int, articleId);
    QFETCH(QString, mainKey);
    QFETCH(QString, name);
    QFETCH(double, listPrice);
    QFETCH(QString, status);

    const QSqlDatabase db = company(delicias.shortName);
    const QueryResult step1 = runQuery(db, byKeyStep1, {{QStringLiteral("CLAVE_ARTICULO"), key}});
    QVERIFY2(step1.ok, qPrintable(step1.error));
    const int id = intOf(step1);
    QCOMPARE(id, articleId);

    const QVariantMap article {{QStringLiteral("ARTICULO_ID"), id}};
    const QueryResult step2 = runQuery(db, mainKeyOf, article);
    QVERIFY2(step2.ok, qPrintable(step2.error));
    QCOMPARE(textOf(step2), mainKey);

    const QueryResult step3 = runQuery(db, byKeyStep3, article);
    QVERIFY2(step3.ok, qPrintable(step3.error));
    QCOMPARE(doubleOf(step3, 0), listPrice);
    QCOMPARE(textOf(step3, 2), name);

    const QueryResult statusResult = runQuery(db, articleStatus, article);
    QVERIFY2(statusResult.ok, qPrintable(statusResult.error));
    QCOMPARE(textOf(statusResult), status);
}

void TestDemoErp::articleByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("articleId");
    QTest::addColumn<double>("listPrice");
    QTest::addColumn<QString>("mainKey");

    auto add = [](const char *tag, const FixtureArticle &a) {
        QTest::newRow(tag) << utf8(a.name) << a.id << a.listPrice << utf8(a.key);
    };
    add("plain name", manchego);
    add("apostrophe", panDOro);
    add("accents", mangoAtaulfo);
    add("article without keys", jamonIberico);
    add("article without a price in list 42", quesoAzul);
    QTest::newRow("name equality is case-sensitive")
        << QStringLiteral("queso manchego curado") << 0 << 0.0 << QString();
    QTest::newRow("unaccented spelling is another name")
        << QStringLiteral("Mango Ataulfo") << 0 << 0.0 << QString();
}

void TestDemoErp::articleByName()
{
    QFETCH(QString, name);
    QFETCH(int, articleId);
    QFETCH(double, listPrice);
    QFETCH(QString, mainKey);

    const QSqlDatabase db = company(delicias.shortName);
    const QueryResult step1 = runQuery(db, byNameStep1, {{QStringLiteral("NOMBRE"), name}});
    QVERIFY2(step1.ok, qPrintable(step1.error));
    QCOMPARE(intOf(step1, 1), articleId);
    QCOMPARE(doubleOf(step1, 0), listPrice);
    const QueryResult step2 = runQuery(db, mainKeyOf, {{QStringLiteral("ARTICULO_ID"), articleId}});
    QVERIFY2(step2.ok, qPrintable(step2.error));
    QCOMPARE(textOf(step2), mainKey);
}

void TestDemoErp::priceWithTaxAddsTheArticlesTaxes_data()
{
    QTest::addColumn<int>("articleId");
    QTest::addColumn<double>("listPrice");
    QTest::addColumn<double>("expected");

    for (const FixtureArticle &a : fixtureArticles)
        QTest::newRow(a.name) << a.id << a.listPrice << a.priceWithTax;
    QTest::newRow("16 % on another price") << manchego.id << 10.0 << 11.6;
    QTest::newRow("rounded to cents") << manchego.id << 0.99 << 1.15; // 1.1484
    QTest::newRow("no article: no taxes") << 0 << 12.34 << 12.34;
}

void TestDemoErp::priceWithTaxAddsTheArticlesTaxes()
{
    QFETCH(int, articleId);
    QFETCH(double, listPrice);
    QFETCH(double, expected);

    const QueryResult result = runQuery(
        company(delicias.shortName), priceWithTax,
        {{QStringLiteral("ARTICULO_ID"), articleId}, {QStringLiteral("PRECIO_ART"), listPrice}});
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.rows.size(), 1);
    QCOMPARE(doubleOf(result), expected);
}

void TestDemoErp::getClaveArtListsTheMainKeyFirst()
{
    const QSqlDatabase db = company(delicias.shortName);
    const QString all
        = QStringLiteral("SELECT CLAVE_ARTICULO, ARTICULO_ID FROM GET_CLAVE_ART(:ID)");

    const QueryResult manchegoKeys = runQuery(db, {all}, {{QStringLiteral("ID"), manchego.id}});
    QVERIFY2(manchegoKeys.ok, qPrintable(manchegoKeys.error));
    QCOMPARE(joinedRows(manchegoKeys, {0, 1}),
             (QStringList {QStringLiteral("1001|1"), QStringLiteral("7501000000012|1")}));

    // The EAN sorts before "ab1" and still comes second.
    const QueryResult ateKeys = runQuery(db, {all}, {{QStringLiteral("ID"), ateMembrillo.id}});
    QCOMPARE(column(ateKeys), (QStringList {utf8(ateMembrillo.key), utf8(ateMembrillo.ean)}));

    const QueryResult none = runQuery(db, {all}, {{QStringLiteral("ID"), jamonIberico.id}});
    QVERIFY2(none.ok, qPrintable(none.error));
    QCOMPARE(none.rows.size(), 0);
}

// ---- The search dialogs ---------------------------------------------------------

void TestDemoErp::searchByKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("anywhere");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("rows"); // key|name|line, in the statement's order

    const QString cab = row(mangoAtaulfo, QStringLiteral("CAB"), "Frutas");
    const QString xaby = row(aceitunasKalamata, QStringLiteral("XABY"), "Aceitunas y encurtidos");
    const QString ab1 = row(ateMembrillo, QStringLiteral("ab1"), "Dulces típicos");

    QTest::newRow("anywhere, any case")
        << "ab" << false << true << QString() << QStringList {cab, xaby, ab1};
    QTest::newRow("prefix, any case") << "ab" << false << false << QString() << QStringList {ab1};
    QTest::newRow("anywhere, case matched")
        << "ab" << true << true << QString() << QStringList {ab1};
    QTest::newRow("anywhere, capitals matched")
        << "AB" << true << true << QString() << QStringList {cab, xaby};
    QTest::newRow("prefix, capitals matched")
        << "AB" << true << false << QString() << QStringList {};
    QTest::newRow("empty text lists nothing") << "" << false << true << QString() << QStringList {};
    QTest::newRow("line filter with an accented line")
        << "ab" << false << true << utf8("Dulces típicos") << QStringList {ab1};
    QTest::newRow("article without a line never passes the line filter")
        << utf8(canasta.key) << false << true << utf8(quesos.name) << QStringList {};
    QTest::newRow("discontinued articles are listed")
        << utf8(salamiGenoves.key) << false << false << QString()
        << QStringList {row(salamiGenoves, utf8(salamiGenoves.key), "Carnes frías")};
    QTest::newRow("article without a line has an empty line")
        << utf8(canasta.key) << false << false << QString()
        << QStringList {row(canasta, utf8(canasta.key), "")};
}

void TestDemoErp::searchByKey()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, anywhere);
    QFETCH(QString, line);
    QFETCH(QStringList, rows);

    const QueryResult result
        = search(company(delicias.shortName), SearchBy::Key, text, {matchCase, anywhere, line, 0});
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(joinedRows(result, {1, 2, 3}), rows);
}

void TestDemoErp::searchByName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("anywhere");
    QTest::addColumn<QStringList>("rows"); // name|key|line, sorted

    QTest::newRow("one row per key")
        << "manchego curado" << false << true
        << QStringList {nameRow(manchego, QStringLiteral("1001"), "Quesos"),
                        nameRow(manchego, QStringLiteral("7501000000012"), "Quesos")};
    QTest::newRow("article without keys listed once with an empty key")
        << utf8("ibérico de bellota") << false << true
        << QStringList {nameRow(jamonIberico, QString(), "Carnes frías")};
    QTest::newRow("UPPER folds accented letters")
        << utf8("JAMÓN IBÉRICO") << false << false
        << QStringList {nameRow(jamonIberico, QString(), "Carnes frías")};
    QTest::newRow("apostrophe") << "D'Oro" << false << true
                                << QStringList {nameRow(panDOro, utf8(panDOro.key), "Panadería"),
                                                nameRow(panDOro, utf8(panDOro.ean), "Panadería")};
    QTest::newRow("case matched, wrong case")
        << "queso manchego curado" << true << true << QStringList {};
    QTest::newRow("case matched, prefix")
        << "Queso manchego cur" << true << false
        << QStringList {nameRow(manchego, QStringLiteral("1001"), "Quesos"),
                        nameRow(manchego, QStringLiteral("7501000000012"), "Quesos")};
    QTest::newRow("empty text lists nothing") << "" << false << true << QStringList {};
}

void TestDemoErp::searchByName()
{
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, anywhere);
    QFETCH(QStringList, rows);

    const QueryResult result = search(company(delicias.shortName), SearchBy::Name, text,
                                      {matchCase, anywhere, QString(), 0});
    QVERIFY2(result.ok, qPrintable(result.error));
    QStringList found = joinedRows(result, {1, 2, 3});
    // Rows of one article come in no defined order.
    found.sort();
    rows.sort();
    QCOMPARE(found, rows);
}

void TestDemoErp::searchByDepartment_data()
{
    QTest::addColumn<int>("department");
    QTest::addColumn<bool>("articlesFlag");
    QTest::addColumn<bool>("linesFlag");
    QTest::addColumn<QString>("expectedIds"); // a statement giving the expected article ids

    QTest::newRow("articles only") << departmentArticlesOnly << true << false
                                   << QStringLiteral("SELECT ARTICULO_ID FROM ARTICULOS WHERE "
                                                     "ARTICULO_ID IN (%1, %2, %3)")
                                          .arg(departmentArticlesOnlyArticles[0])
                                          .arg(departmentArticlesOnlyArticles[1])
                                          .arg(departmentArticlesOnlyArticles[2]);
    QTest::newRow("lines only") << departmentLinesOnly << false << true
                                << QStringLiteral("SELECT ARTICULO_ID FROM ARTICULOS WHERE "
                                                  "LINEA_ARTICULO_ID IN (%1, %2)")
                                       .arg(departmentLinesOnlyLines[0])
                                       .arg(departmentLinesOnlyLines[1]);
    QTest::newRow("articles and lines")
        << departmentBoth << true << true
        << QStringLiteral("SELECT ARTICULO_ID FROM ARTICULOS WHERE ARTICULO_ID = %1 OR "
                          "LINEA_ARTICULO_ID = %2")
               .arg(departmentBothArticles[0])
               .arg(departmentBothLines[0]);
    QTest::newRow("nothing assigned: no restriction")
        << departmentEmpty << false << false << QStringLiteral("SELECT ARTICULO_ID FROM ARTICULOS");
}

void TestDemoErp::searchByDepartment()
{
    QFETCH(int, department);
    QFETCH(bool, articlesFlag);
    QFETCH(bool, linesFlag);
    QFETCH(QString, expectedIds);

    const QSqlDatabase db = company(delicias.shortName);
    const QVariantMap probe {{QStringLiteral("DEPTO_ID"), department}};
    const QueryResult articles = runQuery(db, departmentArticlesProbe, probe);
    QVERIFY2(articles.ok, qPrintable(articles.error));
    QCOMPARE(intOf(articles) > 0, articlesFlag);
    const QueryResult lines = runQuery(db, departmentLinesProbe, probe);
    QVERIFY2(lines.ok, qPrintable(lines.error));
    QCOMPARE(intOf(lines) > 0, linesFlag);

    const QueryResult expected = runQuery(db, {expectedIds});
    QVERIFY2(expected.ok, qPrintable(expected.error));
    QVERIFY(!expected.rows.isEmpty());
    // "%" anywhere matches every name: only the department restricts.
    for (SearchBy by : {SearchBy::Name, SearchBy::Key}) {
        const QueryResult found
            = search(db, by, QStringLiteral("%"), {false, true, QString(), department});
        QVERIFY2(found.ok, qPrintable(found.error));
        QSet<int> expectedSet = idSet(expected);
        if (by == SearchBy::Key)
            expectedSet.remove(jamonIberico.id); // listed by its keys, and it has none
        QCOMPARE(idSet(found), expectedSet);
    }
}

// ---- Embedded-code settings ------------------------------------------------------

void TestDemoErp::registrySettings_data()
{
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value"); // empty: no row

    for (const RegistrySetting &s : deliciasCodeSettings)
        QTest::addRow("DELICIAS %s", s.name)
            << utf8(delicias.shortName) << utf8(s.name) << utf8(s.value);
    for (const RegistrySetting &s : laGranjaCodeSettings)
        QTest::addRow("LA GRANJA %s", s.name)
            << utf8(laGranja.shortName) << utf8(s.name) << utf8(s.value);
    QTest::newRow("NORTE has no settings")
        << utf8(norte.shortName) << "DETECTAR_CODIGO_PRECIO" << QString();
    QTest::newRow("unrelated value") << utf8(delicias.shortName) << "MONEDA_BASE"
                                     << "MXN";
    QTest::newRow("folder rows are not values") << utf8(delicias.shortName) << "PDV" << QString();
}

void TestDemoErp::registrySettings()
{
    QFETCH(QString, shortName);
    QFETCH(QString, name);
    QFETCH(QString, value);

    const QString parameter = name.startsWith(QLatin1String("DETECTAR"))
        ? QStringLiteral("NOMBRE_D")
        : name.startsWith(QLatin1String("PREFIJO")) ? QStringLiteral("NOMBRE_P")
                                                    : QStringLiteral("NOMBRE_E");
    const QSqlDatabase db = company(shortName.toUtf8().constData());
    const QueryResult result = runQuery(db, registryStatement(parameter), {{parameter, name}});
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.rows.size() <= 1);
    QCOMPARE(textOf(result), value);
}

// ---- Role and clients ------------------------------------------------------------

void TestDemoErp::roleReadsButNeverWrites_data()
{
    QTest::addColumn<bool>("systemDb");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("allowed");

    const QString role = utf8(erpRole);
    QTest::newRow("select") << false << "CAJERO1" << role << "SELECT COUNT(*) FROM ARTICULOS"
                            << true;
    QTest::newRow("selectable procedure")
        << false << "CAJERO1" << role << "SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(1)" << true;
    QTest::newRow("price procedure")
        << false << "CAJERO1" << role << "EXECUTE PROCEDURE PRECIO_CON_IMPTO(6, 850, 'N', 'P', 'S')"
        << true;
    QTest::newRow("department tables")
        << false << "CAJERO1" << role << "SELECT COUNT(*) FROM KTRQ_DEPTOS_LINEAS" << true;
    QTest::newRow("grantee without a user row")
        << false << "ADMIN4" << role << "SELECT COUNT(*) FROM REGISTRY" << true;
    QTest::newRow("update") << false << "CAJERO1" << role
                            << "UPDATE ARTICULOS SET NOMBRE = NOMBRE WHERE ARTICULO_ID = 1"
                            << false;
    QTest::newRow("insert")
        << false << "ADMIN1" << role
        << "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID) VALUES ('NUEVA', 1)"
        << false;
    QTest::newRow("delete") << false << "CAJERO2" << role
                            << "DELETE FROM PRECIOS_ARTICULOS WHERE ARTICULO_ID = -1" << false;
    QTest::newRow("without the role")
        << false << "CAJERO1" << QString() << "SELECT COUNT(*) FROM ARTICULOS" << false;
    QTest::newRow("role not granted to the user")
        << false << "CAJERO3" << role << "SELECT COUNT(*) FROM ARTICULOS" << false;
    QTest::newRow("system select")
        << true << "CAJERO1" << role << "SELECT COUNT(*) FROM EMPRESAS_USUARIOS" << true;
    QTest::newRow("system update")
        << true << "CAJERO1" << role << "UPDATE USUARIOS SET ACCESO_EMPRESAS = 'T'" << false;
}

void TestDemoErp::roleReadsButNeverWrites()
{
    QFETCH(bool, systemDb);
    QFETCH(QString, user);
    QFETCH(QString, role);
    QFETCH(QString, statement);
    QFETCH(bool, allowed);

    const QString file = systemDb ? m_erp->systemDatabasePath()
                                  : m_erp->companyDatabasePath(utf8(delicias.shortName));
    ErpConnection db(file, user, QStringLiteral("x"), role);
    QVERIFY2(db.isOpen(), qPrintable(db.errorText()));
    const QueryResult result = runQuery(db.database(), {statement});
    QCOMPARE(result.ok, allowed);
    if (!allowed)
        QVERIFY2(result.error.contains(QStringLiteral("no permission")), qPrintable(result.error));
}

void TestDemoErp::isqlQueriesTheDatabases_data()
{
    QTest::addColumn<bool>("systemDb");
    QTest::addColumn<QStringList>("login");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    const QStringList sysdbaLogin {QStringLiteral("-user"), QStringLiteral("SYSDBA")};
    const QStringList cajeroLogin {QStringLiteral("-user"), QStringLiteral("CAJERO1"),
                                   QStringLiteral("-role"), utf8(erpRole)};
    QTest::newRow("companies") << true << sysdbaLogin
                               << "SELECT NOMBRE_CORTO FROM EMPRESAS ORDER BY 1;"
                               << "LA GRANJA" << QString();
    QTest::newRow("apostrophe and accents")
        << false << sysdbaLogin
        << "SELECT NOMBRE FROM ARTICULOS WHERE ARTICULO_ID IN (3, 10) ORDER BY 1;"
        << utf8("Mango Ataúlfo") << QString();
    QTest::newRow("price procedure with the role")
        << false << cajeroLogin << "EXECUTE PROCEDURE PRECIO_CON_IMPTO(1, 100, 'N', 'P', 'S');"
        << "116.0" << QString();
    QTest::newRow("write refused with the role")
        << false << cajeroLogin << "DELETE FROM ARTICULOS;" << QString()
        << "no permission for DELETE access to TABLE ARTICULOS";
}

void TestDemoErp::isqlQueriesTheDatabases()
{
    QFETCH(bool, systemDb);
    QFETCH(QStringList, login);
    QFETCH(QString, script);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    if (isqlProgram().isEmpty())
        QSKIP("isql-fb is not installed");
    const QString file = systemDb ? m_erp->systemDatabasePath()
                                  : m_erp->companyDatabasePath(utf8(delicias.shortName));
    // The embedded engine locks a file for one process at a time.
    m_connections.erase(file);
    const IsqlRun run = runIsql(login + QStringList {QStringLiteral("-q"), file}, script);
    if (errors.isEmpty()) {
        QVERIFY2(run.exitCode == 0 && run.errors.isEmpty(), qPrintable(run.errors));
        QVERIFY2(run.output.contains(output), qPrintable(run.output));
    } else {
        QVERIFY2(run.errors.contains(errors), qPrintable(run.errors));
    }
}

// ---- Synthetic articles -------------------------------------------------------------

void TestDemoErp::syntheticArticlesServeTheStatements()
{
    ErpConnection connection(m_syntheticErp->companyDatabasePath(utf8(delicias.shortName)), sysdba,
                             sysdbaPassword);
    QVERIFY2(connection.isOpen(), qPrintable(connection.errorText()));
    const QSqlDatabase db = connection.database();

    // Every catalogue and synthetic article: two keys (the main one 1000 + id)
    // and a price in list 42.
    const QueryResult incomplete = runQuery(
        db,
        {QStringLiteral(
             "SELECT A.ARTICULO_ID FROM ARTICULOS A WHERE A.ARTICULO_ID >= %1 AND ("
             " (SELECT COUNT(*) FROM CLAVES_ARTICULOS C WHERE C.ARTICULO_ID = A.ARTICULO_ID) <> 2"
             " OR NOT EXISTS (SELECT 1 FROM CLAVES_ARTICULOS C WHERE C.ARTICULO_ID = A.ARTICULO_ID"
             "   AND C.ROL_CLAVE = 'P' AND C.CLAVE_ARTICULO = CAST(1000 + A.ARTICULO_ID AS "
             "VARCHAR(20)))"
             " OR NOT EXISTS (SELECT 1 FROM PRECIOS_ARTICULOS P WHERE P.ARTICULO_ID = A.ARTICULO_ID"
             "   AND P.PRECIO_EMPRESA_ID = 42 AND P.PRECIO > 0))")
             .arg(firstCatalogueArticleId)});
    QVERIFY2(incomplete.ok, qPrintable(incomplete.error));
    QCOMPARE(incomplete.rows.size(), 0);

    // The last one, through the station's statements.
    const QueryResult last = runQuery(
        db,
        {QStringLiteral(
            "SELECT FIRST 1 A.ARTICULO_ID, A.NOMBRE, A.LINEA_ARTICULO_ID FROM ARTICULOS A "
            "ORDER BY A.ARTICULO_ID DESC")});
    QVERIFY2(last.ok, qPrintable(last.error));
    const int id = intOf(last, 0);
    const QString name = textOf(last, 1);
    QVERIFY2(name.endsWith(QLatin1Char(' ') + QString::number(id)), qPrintable(name));
    const QString mainKey = QString::number(1000 + id);

    const QueryResult byKey
        = runQuery(db, byKeyStep1, {{QStringLiteral("CLAVE_ARTICULO"), mainKey}});
    QCOMPARE(intOf(byKey), id);
    const QueryResult byName = runQuery(db, byNameStep1, {{QStringLiteral("NOMBRE"), name}});
    QCOMPARE(intOf(byName, 1), id);
    const double listPrice = doubleOf(byName, 0);
    QVERIFY(listPrice >= 10.0 && listPrice < 500.0);
    QCOMPARE(textOf(runQuery(db, mainKeyOf, {{QStringLiteral("ARTICULO_ID"), id}})), mainKey);

    double rate = 0;
    for (const DemoLine &line : demoLines) {
        if (line.id == intOf(last, 2))
            rate = line.taxRate;
    }
    const QueryResult withTax = runQuery(
        db, priceWithTax,
        {{QStringLiteral("ARTICULO_ID"), id}, {QStringLiteral("PRECIO_ART"), listPrice}});
    QVERIFY2(withTax.ok, qPrintable(withTax.error));
    QCOMPARE(doubleOf(withTax), std::round(listPrice * (100 + rate)) / 100);

    const QueryResult found = search(db, SearchBy::Name, name, {true, false, QString(), 0});
    QCOMPARE(found.rows.size(), 2);

    // The other companies keep the demo set.
    ErpConnection laGranjaDb(m_syntheticErp->companyDatabasePath(utf8(laGranja.shortName)), sysdba,
                             sysdbaPassword);
    QCOMPARE(
        intOf(runQuery(laGranjaDb.database(), {QStringLiteral("SELECT COUNT(*) FROM ARTICULOS")})),
        fullDemoArticleCount);
}

QTEST_GUILESS_MAIN(TestDemoErp)
#include "tst_demoerp.moc"
