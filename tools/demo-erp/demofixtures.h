#pragma once

// The fixed content of the demo ERP that tests rely on. The demo ERP tool
// writes these rows exactly; tests read them back through the ERP's own
// statements. Keep the values stable: changing one breaks tests elsewhere.
//
// Texts are UTF-8. Prices are in pesos.
namespace pesavanti::demoerp {

// ---- Price lists ----------------------------------------------------------

inline constexpr int listPriceList = 42; // the list the label station reads
inline constexpr int wholesalePriceList = 43;

// ---- System database: companies, users, role ------------------------------

struct DemoCompany {
    int id; // EMPRESA_ID
    const char *shortName; // NOMBRE_CORTO; the database file is shortName + ".fdb"
    const char *name;
};

// Holds the whole demo set; code detection on (see the registry values below).
inline constexpr DemoCompany delicias {1, "DELICIAS", "Delicias del Centro, S.A. de C.V."};
// The whole demo set; code detection off. Its short name holds a blank.
inline constexpr DemoCompany laGranja {2, "LA GRANJA", "Salchichonería La Granja, S. de R.L."};
// A smaller set (the fixed articles and a few of each line); no code settings
// in its REGISTRY at all.
inline constexpr DemoCompany norte {3, "NORTE", "Cremería y Abarrotes del Norte, S.A."};

inline constexpr DemoCompany demoCompanies[] = {delicias, laGranja, norte};

struct DemoUser {
    int id; // USUARIO_ID
    const char *name; // NOMBRE, upper case as the ERP keeps it
    const char *companyAccess; // ACCESO_EMPRESAS: "T" every company, "R" listed ones
};

inline constexpr DemoUser admin1 {1, "ADMIN1", "T"};
inline constexpr DemoUser admin2 {2, "ADMIN2", "T"};
inline constexpr DemoUser cajero1 {3, "CAJERO1", "R"}; // DELICIAS and LA GRANJA
inline constexpr DemoUser cajero2 {4, "CAJERO2", "R"}; // no company at all

inline constexpr DemoUser demoUsers[] = {admin1, admin2, cajero1, cajero2};

struct CompanyAccess {
    int userId;
    int companyId;
};

// EMPRESAS_USUARIOS
inline constexpr CompanyAccess demoCompanyAccess[] = {
    {cajero1.id, delicias.id},
    {cajero1.id, laGranja.id},
};

// The role every ERP user connects with; it may read, never write.
inline constexpr const char *erpRole = "USUARIO_NORVELTA";

// Names the role is granted to in every database. ADMIN3 and ADMIN4 have no
// USUARIOS row: they exist only as grantees.
inline constexpr const char *erpRoleGrantees[]
    = {"ADMIN1", "ADMIN2", "ADMIN3", "ADMIN4", "CAJERO1", "CAJERO2"};

// ---- Company databases: lines, taxes, articles ------------------------------

struct DemoLine {
    int id; // LINEA_ARTICULO_ID
    const char *name;
    double taxRate; // VAT (%) of the line's articles
};

inline constexpr DemoLine quesos {1, "Quesos", 16.0};
inline constexpr DemoLine carnesFrias {2, "Carnes frías", 16.0};
inline constexpr DemoLine frutas {3, "Frutas", 0.0};
inline constexpr DemoLine granel {4, "Granel", 0.0};
inline constexpr DemoLine panaderia {5, "Panadería", 16.0};
inline constexpr DemoLine encurtidos {6, "Aceitunas y encurtidos", 16.0};
inline constexpr DemoLine dulces {7, "Dulces típicos", 16.0};

inline constexpr DemoLine demoLines[]
    = {quesos, carnesFrias, frutas, granel, panaderia, encurtidos, dulces};

struct FixtureArticle {
    int id; // ARTICULO_ID
    const char *key; // main key (ROL_CLAVE 'P'); "" when the article has no key
    const char *ean; // second key, an EAN-13; "" when none
    const char *name;
    int lineId; // 0: no line (LINEA_ARTICULO_ID null)
    const char *status; // ESTATUS: "A" active, "B" discontinued
    bool hasListPrice; // has a row in list 42
    double listPrice; // list 42; 0 when it has none
    double wholesalePrice; // list 43
    // PRECIO_CON_IMPTO(id, listPrice, 'N', 'P', 'S'): the list price plus the
    // article's taxes, rounded to cents.
    double priceWithTax;
};

// Main key "1001", second key an EAN-13; 16 % VAT.
inline constexpr FixtureArticle manchego {
    .id = 1,
    .key = "1001",
    .ean = "7501000000012",
    .name = "Queso manchego curado",
    .lineId = quesos.id,
    .status = "A",
    .hasListPrice = true,
    .listPrice = 100.00,
    .wholesalePrice = 92.00,
    .priceWithTax = 116.0,
};
// A basic food sold by weight: 0 % VAT, so the price with tax equals the list price.
inline constexpr FixtureArticle frijolNegro {
    .id = 2,
    .key = "1002",
    .ean = "7501000000029",
    .name = "Frijol negro a granel",
    .lineId = granel.id,
    .status = "A",
    .hasListPrice = true,
    .listPrice = 35.50,
    .wholesalePrice = 32.50,
    .priceWithTax = 35.5,
};
// A name with an apostrophe.
inline constexpr FixtureArticle panDOro {
    .id = 3,
    .key = "1003",
    .ean = "7501000000036",
    .name = "Pan D'Oro",
    .lineId = panaderia.id,
    .status = "A",
    .hasListPrice = true,
    .listPrice = 89.90,
    .wholesalePrice = 82.50,
    .priceWithTax = 104.28,
};
// Discontinued.
inline constexpr FixtureArticle salamiGenoves {
    .id = 4,
    .key = "1004",
    .ean = "7501000000043",
    .name = "Salami genovés",
    .lineId = carnesFrias.id,
    .status = "B",
    .hasListPrice = true,
    .listPrice = 210.00,
    .wholesalePrice = 195.00,
    .priceWithTax = 243.6,
};
// No price in list 42, only in list 43.
inline constexpr FixtureArticle quesoAzul {
    .id = 5,
    .key = "1005",
    .ean = "7501000000050",
    .name = "Queso azul danés",
    .lineId = quesos.id,
    .status = "A",
    .hasListPrice = false,
    .listPrice = 0.0,
    .wholesalePrice = 310.00,
    .priceWithTax = 0.0,
};
// No line; its VAT (16 %) is set on the article itself.
inline constexpr FixtureArticle canasta {
    .id = 6,
    .key = "1006",
    .ean = "7501000000067",
    .name = "Canasta navideña surtida",
    .lineId = 0,
    .status = "A",
    .hasListPrice = true,
    .listPrice = 850.00,
    .wholesalePrice = 790.00,
    .priceWithTax = 986.0,
};
// No key at all: GET_CLAVE_ART returns no row for it.
inline constexpr FixtureArticle jamonIberico {
    .id = 7,
    .key = "",
    .ean = "",
    .name = "Jamón ibérico de bellota",
    .lineId = carnesFrias.id,
    .status = "A",
    .hasListPrice = true,
    .listPrice = 1450.00,
    .wholesalePrice = 1390.00,
    .priceWithTax = 1682.0,
};
// The only three keys that hold "ab" in any letter case (searchKeysWithAb).
inline constexpr FixtureArticle aceitunasKalamata {
    .id = 8,
    .key = "XABY",
    .ean = "7501000000081",
    .name = "Aceitunas negras de Kalamata",
    .lineId = encurtidos.id,
    .status = "A",
    .hasListPrice = true,
    .listPrice = 180.00,
    .wholesalePrice = 168.00,
    .priceWithTax = 208.8,
};
inline constexpr FixtureArticle ateMembrillo {
    .id = 9,
    .key = "ab1",
    .ean = "7501000000098",
    .name = "Ate de membrillo",
    .lineId = dulces.id,
    .status = "A",
    .hasListPrice = true,
    .listPrice = 95.00,
    .wholesalePrice = 88.00,
    .priceWithTax = 110.2,
};
// A fruit: 0 % VAT.
inline constexpr FixtureArticle mangoAtaulfo {
    .id = 10,
    .key = "CAB",
    .ean = "7501000000104",
    .name = "Mango Ataúlfo",
    .lineId = frutas.id,
    .status = "A",
    .hasListPrice = true,
    .listPrice = 45.00,
    .wholesalePrice = 41.00,
    .priceWithTax = 45.0,
};

inline constexpr FixtureArticle fixtureArticles[] = {
    manchego, frijolNegro,  panDOro,           salamiGenoves, quesoAzul,
    canasta,  jamonIberico, aceitunasKalamata, ateMembrillo,  mangoAtaulfo,
};

// Key search example: "ab" anywhere, letter case ignored, finds exactly these
// three keys; as a prefix it finds only "ab1"; anywhere with the case matched,
// only "ab1".
inline constexpr const char *searchKeysWithAb[] = {"XABY", "ab1", "CAB"};

// Every other article of the demo set has ARTICULO_ID from this value up, the
// main key 1000 + ARTICULO_ID and an EAN-13 "7501" + ARTICULO_ID in 8 digits +
// check digit. Synthetic articles (--articles) follow the same rule.
inline constexpr int firstCatalogueArticleId = 101;

// Articles of the demo set in DELICIAS and LA GRANJA (fixed plus catalogue).
inline constexpr int fullDemoArticleCount = 290;
// Articles in NORTE.
inline constexpr int smallDemoArticleCount = 80;

// ---- Departments ----------------------------------------------------------

// Department 1: articles only (KTRQ_DEPTOS_ARTICULOS).
inline constexpr int departmentArticlesOnly = 1;
inline constexpr int departmentArticlesOnlyArticles[]
    = {manchego.id, quesoAzul.id, ateMembrillo.id};
// Department 2: lines only (KTRQ_DEPTOS_LINEAS).
inline constexpr int departmentLinesOnly = 2;
inline constexpr int departmentLinesOnlyLines[] = {frutas.id, granel.id};
// Department 3: both.
inline constexpr int departmentBoth = 3;
inline constexpr int departmentBothArticles[] = {panDOro.id};
inline constexpr int departmentBothLines[] = {carnesFrias.id};
// A department with nothing assigned.
inline constexpr int departmentEmpty = 4;

// ---- REGISTRY (TIPO 'V') ----------------------------------------------------

struct RegistrySetting {
    const char *name; // NOMBRE
    const char *value; // VALOR
};

// DELICIAS: price and weight codes detected.
inline constexpr RegistrySetting deliciasCodeSettings[] = {
    {"DETECTAR_CODIGO_PRECIO", "S"}, {"PREFIJO_CODIGO_PRECIO", "20"},
    {"ESTRUC_CODIGO_PRECIO", "E42"}, {"DETECTAR_CODIGO_PESO", "S"},
    {"PREFIJO_CODIGO_PESO", "21"},   {"ESTRUC_CODIGO_PESO", "E23"},
};

// LA GRANJA: detection off, other prefixes and structures.
inline constexpr RegistrySetting laGranjaCodeSettings[] = {
    {"DETECTAR_CODIGO_PRECIO", "N"}, {"PREFIJO_CODIGO_PRECIO", "22"},
    {"ESTRUC_CODIGO_PRECIO", "E52"}, {"DETECTAR_CODIGO_PESO", "N"},
    {"PREFIJO_CODIGO_PESO", "23"},   {"ESTRUC_CODIGO_PESO", "E33"},
};

// Rows with the same NOMBRE as a setting but another TIPO ('D': the ERP's
// default value), in DELICIAS and LA GRANJA; only TIPO 'V' counts.
inline constexpr RegistrySetting registryDefaultRows[] = {
    {"PREFIJO_CODIGO_PRECIO", "29"},
    {"DETECTAR_CODIGO_PESO", "N"},
};

} // namespace pesavanti::demoerp
