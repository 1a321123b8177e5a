/*
 * Turns the fixture tables into SQL INSERT text. systemContent writes companies, users and their
 * company access. companyContent writes one company's rows through four helpers that each append
 * finished statements to a shared list, in the order price lists and taxes, articles, departments,
 * then registry. String values pass through sqlText, amounts through sqlAmount, and non-positive
 * ids become NULL. The company decides the catalogue size (NORTE gets the small one) and whether
 * code settings go into REGISTRY; demoArticleCount and lastDemoArticleId recompute the same
 * catalogue so that rows written afterwards can be numbered after it.
 */
#include "democontent.h"

#include "democatalogue.h"

namespace pesavanti::demoerp {

namespace {

// IMPUESTO_ID values written into IMPUESTOS and referred to from IMPUESTOS_LINEAS and
// IMPUESTOS_ARTICULOS.
constexpr int vatGeneralId = 1;
constexpr int vatZeroId = 2;

// Builds an SQL string literal by doubling each single quote and wrapping the result in quotes, so
// Pan D'Oro becomes 'Pan D''Oro'. Statements are built as text, so every free text must pass
// through here.
QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Decodes the fixtures' UTF-8 literals first, so accented names such as Cremería keep their
// letters.
QString sqlText(const char *utf8)
{
    return sqlText(QString::fromUtf8(utf8));
}

// Always two decimals with a dot, since QString::number ignores the locale: 35.5 becomes 35.50 and
// 1450 becomes 1450.00.
QString sqlAmount(double amount)
{
    return QString::number(amount, 'f', 2);
}

// 0 stands for "none" in the fixtures.
QString sqlOptionalId(int id)
{
    // Negative ids also give NULL, and it is written unquoted so it is the SQL keyword.
    return id > 0 ? QString::number(id) : QStringLiteral("NULL");
}

CatalogueSize catalogueSizeFor(const DemoCompany &company)
{
    // Matches on id: only NORTE gets the small catalogue, and every other company gets the full
    // one.
    return company.id == norte.id ? CatalogueSize::Small : CatalogueSize::Full;
}

// One shape for fixed and catalogue articles, so appendArticle can write either kind.
struct ArticleRow {
    int id;
    QString name;
    QString status;
    int lineId;
    QString saleUnit;
    QString mainKey; // empty: no keys at all
    // Written with ROL_CLAVE 'S' when not empty, independently of mainKey.
    QString secondKey;
    // When false, no list-42 row is written and listPrice is ignored; the list-43 row is written
    // in every case.
    bool hasListPrice;
    double listPrice;
    double wholesalePrice;
};

// Writes at least two and at most five rows per article: ARTICULOS, a 'P' key and an 'S' key when
// present, and the price rows. In the first statement, .arg(row.id) fills %1, then the
// multi-argument arg fills %2 to %5 in a single pass.
void appendArticle(QStringList &statements, const ArticleRow &row)
{
    statements << QStringLiteral("INSERT INTO ARTICULOS"
                                 " (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID, UNIDAD_VENTA)"
                                 " VALUES (%1, %2, %3, %4, %5)")
                      .arg(row.id)
                      .arg(sqlText(row.name), sqlText(row.status), sqlOptionalId(row.lineId),
                           sqlText(row.saleUnit));
    const QString key = QStringLiteral("INSERT INTO CLAVES_ARTICULOS"
                                       " (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE)"
                                       " VALUES (%1, %2, '%3')");
    if (!row.mainKey.isEmpty())
        statements << key.arg(sqlText(row.mainKey)).arg(row.id).arg(QLatin1Char('P'));
    if (!row.secondKey.isEmpty())
        statements << key.arg(sqlText(row.secondKey)).arg(row.id).arg(QLatin1Char('S'));
    const QString price = QStringLiteral("INSERT INTO PRECIOS_ARTICULOS"
                                         " (ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO)"
                                         " VALUES (%1, %2, %3)");
    // For example, the blue cheese has hasListPrice false, so it gets only its wholesale row.
    if (row.hasListPrice)
        statements << price.arg(row.id).arg(listPriceList).arg(sqlAmount(row.listPrice));
    statements << price.arg(row.id).arg(wholesalePriceList).arg(sqlAmount(row.wholesalePrice));
}

// Writes both price lists and both VAT rates, then a LINEAS_ARTICULOS row and a tax link for each
// demo line; companyContent runs it first.
void appendPriceListsAndTaxes(QStringList &statements)
{
    statements << QStringLiteral("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE)"
                                 " VALUES (%1, 'Precio de lista')")
                      .arg(listPriceList)
               << QStringLiteral("INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE)"
                                 " VALUES (%1, 'Precio de mayoreo')")
                      .arg(wholesalePriceList)
               << QStringLiteral("INSERT INTO IMPUESTOS (IMPUESTO_ID, NOMBRE, PORCENTAJE)"
                                 " VALUES (%1, 'IVA 16%', 16)")
                      .arg(vatGeneralId)
               << QStringLiteral("INSERT INTO IMPUESTOS (IMPUESTO_ID, NOMBRE, PORCENTAJE)"
                                 " VALUES (%1, 'IVA tasa 0% (alimentos básicos)', 0)")
                      .arg(vatZeroId);
    for (const DemoLine &line : demoLines) {
        statements << QStringLiteral("INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE)"
                                     " VALUES (%1, %2)")
                          .arg(line.id)
                          .arg(sqlText(line.name))
                   << QStringLiteral("INSERT INTO IMPUESTOS_LINEAS (LINEA_ARTICULO_ID, IMPUESTO_ID)"
                                     " VALUES (%1, %2)")
                          .arg(line.id)
                          .arg(line.taxRate > 0 ? vatGeneralId : vatZeroId);
    }
}

void appendArticles(QStringList &statements, const DemoCompany &company)
{
    for (const FixtureArticle &article : fixtureArticles) {
        // Only Pan D'Oro and the canasta are sold by piece; every other fixed article is written
        // as KG.
        const bool byPiece = article.id == panDOro.id || article.id == canasta.id;
        appendArticle(statements,
                      {article.id, QString::fromUtf8(article.name),
                       QString::fromLatin1(article.status), article.lineId,
                       byPiece ? QStringLiteral("PZA") : QStringLiteral("KG"),
                       QString::fromUtf8(article.key), QString::fromUtf8(article.ean),
                       article.hasListPrice, article.listPrice, article.wholesalePrice});
    }
    // The article without a line carries its VAT itself.
    statements << QStringLiteral("INSERT INTO IMPUESTOS_ARTICULOS (ARTICULO_ID, IMPUESTO_ID)"
                                 " VALUES (%1, %2)")
                      .arg(canasta.id)
                      .arg(vatGeneralId);

    // Catalogue articles are all written active and with a list price; their keys come from
    // shortKeyFor and eanFor rather than stored fields.
    for (const CatalogueArticle &article : demoCatalogue(catalogueSizeFor(company))) {
        appendArticle(statements,
                      {article.id, article.name, QStringLiteral("A"), article.lineId,
                       article.saleUnit, shortKeyFor(article.id), eanFor(article.id), true,
                       article.listPrice, article.wholesalePrice});
    }
}

void appendDepartments(QStringList &statements)
{
    // Four departments; departmentEmpty gets its row but no link in either link table.
    const QList<std::pair<int, const char *>> departments {
        {departmentArticlesOnly, "Cremería"},
        {departmentLinesOnly, "Frutas y semillas"},
        {departmentBoth, "Salchichonería y pan"},
        {departmentEmpty, "Vinos y licores"},
    };
    for (const auto &[id, name] : departments) {
        statements << QStringLiteral("INSERT INTO KTRQ_DEPARTAMENTOS (DEPARTAMENTO_ID, NOMBRE)"
                                     " VALUES (%1, %2)")
                          .arg(id)
                          .arg(sqlText(name));
    }
    const QString article = QStringLiteral("INSERT INTO KTRQ_DEPTOS_ARTICULOS"
                                           " (DEPARTAMENTO_ID, ARTICULO_ID) VALUES (%1, %2)");
    const QString line = QStringLiteral("INSERT INTO KTRQ_DEPTOS_LINEAS"
                                        " (DEPARTAMENTO_ID, LINEA_ARTICULO_ID) VALUES (%1, %2)");
    for (int id : departmentArticlesOnlyArticles)
        statements << article.arg(departmentArticlesOnly).arg(id);
    for (int id : departmentLinesOnlyLines)
        statements << line.arg(departmentLinesOnly).arg(id);
    for (int id : departmentBothArticles)
        statements << article.arg(departmentBoth).arg(id);
    for (int id : departmentBothLines)
        statements << line.arg(departmentBoth).arg(id);
}

// REGISTRY is a tree: TIPO 'C' rows are folders with a NULL VALOR, and each value row points to
// its folder through PADRE_ID. Ids come from a counter in call order, so GENERAL is 1, its two
// values are 2 and 3, and PDV is 4.
void appendRegistry(QStringList &statements, const DemoCompany &company)
{
    int nextId = 1;
    // Returns the new id so that it can serve as a parent; parent 0 writes a NULL PADRE_ID, and a
    // null value writes a NULL VALOR.
    auto row = [&](int parentId, const char *name, const char *type, const char *value) {
        const int id = nextId++;
        statements << QStringLiteral("INSERT INTO REGISTRY (REGISTRY_ID, PADRE_ID, NOMBRE, TIPO,"
                                     " VALOR) VALUES (%1, %2, %3, %4, %5)")
                          .arg(id)
                          .arg(sqlOptionalId(parentId), sqlText(name), sqlText(type),
                               value ? sqlText(value) : QStringLiteral("NULL"));
        return id;
    };

    const int general = row(0, "GENERAL", "C", nullptr);
    row(general, "MONEDA_BASE", "V", "MXN");
    row(general, "DECIMALES_PRECIO", "V", "2");
    const int pointOfSale = row(0, "PDV", "C", nullptr);
    row(pointOfSale, "IMPRIMIR_TICKET", "V", "S");
    row(pointOfSale, "LEYENDA_TICKET", "V", "¡Gracias por su compra!");

    // NORTE gets none of these rows. The chosen company's 'V' settings come first, then the 'D'
    // rows with the same names under the same PDV folder.
    if (company.id == delicias.id || company.id == laGranja.id) {
        const auto &settings
            = company.id == delicias.id ? deliciasCodeSettings : laGranjaCodeSettings;
        for (const RegistrySetting &setting : settings)
            row(pointOfSale, setting.name, "V", setting.value);
        for (const RegistrySetting &setting : registryDefaultRows)
            row(pointOfSale, setting.name, "D", setting.value);
    }
}

} // namespace

// Companies, then users, then the EMPRESAS_USUARIOS pairs; CAJERO2 gets a USUARIOS row but no
// pair.
QStringList systemContent()
{
    QStringList statements;
    for (const DemoCompany &company : demoCompanies) {
        statements << QStringLiteral("INSERT INTO EMPRESAS (EMPRESA_ID, NOMBRE_CORTO, NOMBRE)"
                                     " VALUES (%1, %2, %3)")
                          .arg(company.id)
                          .arg(sqlText(company.shortName), sqlText(company.name));
    }
    for (const DemoUser &user : demoUsers) {
        statements << QStringLiteral("INSERT INTO USUARIOS (USUARIO_ID, NOMBRE, ACCESO_EMPRESAS)"
                                     " VALUES (%1, %2, %3)")
                          .arg(user.id)
                          .arg(sqlText(user.name), sqlText(user.companyAccess));
    }
    for (const CompanyAccess &access : demoCompanyAccess) {
        statements << QStringLiteral("INSERT INTO EMPRESAS_USUARIOS (USUARIO_ID, EMPRESA_ID)"
                                     " VALUES (%1, %2)")
                          .arg(access.userId)
                          .arg(access.companyId);
    }
    return statements;
}

QStringList companyContent(const DemoCompany &company)
{
    QStringList statements;
    appendPriceListsAndTaxes(statements);
    appendArticles(statements, company);
    appendDepartments(statements);
    appendRegistry(statements, company);
    return statements;
}

int demoArticleCount(const DemoCompany &company)
{
    // The fixed articles plus the catalogue for the company's size; with seven lines this gives 10
    // + 280 = 290 for the full set and 10 + 70 = 80 for NORTE.
    return int(std::size(fixtureArticles)) + demoCatalogue(catalogueSizeFor(company)).size();
}

int lastDemoArticleId(const DemoCompany &company)
{
    // The id of the last article demoCatalogue returns; the builder numbers synthetic articles
    // from the next id.
    return demoCatalogue(catalogueSizeFor(company)).constLast().id;
}

} // namespace pesavanti::demoerp
