/*
 * Generates the SQL that fills the company article tables with numbered articles inside the
 * engine. syntheticArticleBatches cuts the id range into runs of syntheticBatchSize, and batch
 * turns each run into one EXECUTE BLOCK looping over its ids. The block derives each article's
 * line and name stem from its id through CASE expressions built from lineStems. It then inserts
 * the article, its main key, its EAN key and its price.
 */
#include "syntheticarticles.h"

#include "demofixtures.h"

#include <QList>

#include <algorithm>

namespace pesavanti::demoerp {

namespace {

// One line's sale unit and name stems. The block computes LINEA as 1 to the number of lines, so
// the lineId values must be exactly those numbers; a LINEA that no line matches makes both CASEs
// null, and the NOT NULL insert fails.
struct LineStems {
    int lineId;
    const char *saleUnit;
    QList<const char *> stems; // exactly stemsPerLine
};

// stemExpression reads stems[0] to stems[stemsPerLine - 1], and VARIEDAD takes those same values,
// so each stems list must hold exactly this many.
constexpr int stemsPerLine = 6;

const QList<LineStems> &lineStems()
{
    static const QList<LineStems> stems {
        {quesos.id,
         "KG",
         {"Queso fresco", "Queso añejo", "Queso ahumado", "Queso de cabra", "Queso semicurado",
          "Queso madurado"}},
        {carnesFrias.id,
         "KG",
         {"Jamón de pierna", "Jamón de pavo", "Salami ahumado", "Chorizo casero",
          "Pechuga horneada", "Salchicha asadera"}},
        {frutas.id,
         "KG",
         {"Manzana criolla", "Pera importada", "Naranja jugosa", "Uva de mesa", "Mango petacón",
          "Melón cantalupo"}},
        {granel.id,
         "KG",
         {"Frijol a granel", "Arroz a granel", "Lenteja a granel", "Garbanzo a granel",
          "Azúcar a granel", "Harina a granel"}},
        {panaderia.id, "PZA", {"Pan dulce", "Pan blanco", "Galleta", "Panqué", "Bollo", "Rosca"}},
        {encurtidos.id,
         "KG",
         {"Aceituna", "Pepinillo", "Chile en escabeche", "Alcaparra", "Cebollita", "Pimiento"}},
        {dulces.id,
         "KG",
         {"Dulce de leche", "Cocada", "Ate", "Mazapán", "Palanqueta", "Jamoncillo"}},
    };
    return stems;
}

// Quotes a UTF-8 name as an SQL string literal, doubling any quote inside it: x'y becomes 'x''y'.
QString sqlText(const char *utf8)
{
    return QLatin1Char('\'')
        + QString::fromUtf8(utf8).replace(QLatin1Char('\''), QLatin1String("''"))
        + QLatin1Char('\'');
}

// CASE expressions choosing the name stem and the sale unit from LINEA and
// VARIEDAD (0 .. stemsPerLine - 1). Their type is CHAR of the longest
// choice, so the caller trims them.
QString stemExpression()
{
    QString expression = QStringLiteral("CASE");
    for (const LineStems &line : lineStems()) {
        for (int i = 0; i < stemsPerLine; ++i) {
            // Seven lines of six stems give 42 branches, one per LINEA and VARIEDAD pair.
            expression += QStringLiteral(" WHEN :LINEA = %1 AND :VARIEDAD = %2 THEN %3")
                              .arg(line.lineId)
                              .arg(i)
                              .arg(sqlText(line.stems[i]));
        }
    }
    return expression + QStringLiteral(" END");
}

QString unitExpression()
{
    QString expression = QStringLiteral("CASE :LINEA");
    for (const LineStems &line : lineStems())
        expression
            += QStringLiteral(" WHEN %1 THEN %2").arg(line.lineId).arg(sqlText(line.saleUnit));
    return expression + QStringLiteral(" END");
}

QString batch(int firstId, int lastId)
{
    const int lineCount = int(lineStems().size());
    // The EAN body is 7501 followed by the id in 8 digits. The digits of
    // "7501" weigh 1, 3, 1, 3 from the left (7 + 15 + 0 + 3 = 25); the id's
    // digits weigh 3, 1, 3, ... from the right.
    return QStringLiteral(
               "EXECUTE BLOCK AS\n"
               "  DECLARE I INTEGER = %1;\n"
               "  DECLARE LINEA INTEGER;\n"
               "  DECLARE VARIEDAD INTEGER;\n"
               "  DECLARE RESTO INTEGER;\n"
               "  DECLARE PESO INTEGER;\n"
               "  DECLARE SUMA INTEGER;\n"
               "  DECLARE EAN VARCHAR(20);\n"
               "BEGIN\n"
               "  WHILE (I <= %2) DO\n"
               "  BEGIN\n"
               "    LINEA = 1 + MOD(I, %3);\n"
               "    VARIEDAD = MOD(I / %3, %4);\n"
               "    INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ESTATUS, LINEA_ARTICULO_ID,"
               " UNIDAD_VENTA)\n"
               "      VALUES (:I, TRIM(%5) || ' ' || :I, 'A', :LINEA, TRIM(%6));\n"
               "    INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE)\n"
               "      VALUES (1000 + :I, :I, 'P');\n"
               "    SUMA = 25;\n"
               "    PESO = 3;\n"
               "    RESTO = I;\n"
               "    WHILE (RESTO > 0) DO\n"
               "    BEGIN\n"
               "      SUMA = SUMA + MOD(RESTO, 10) * PESO;\n"
               "      PESO = 4 - PESO;\n"
               "      RESTO = RESTO / 10;\n"
               "    END\n"
               "    EAN = '7501' || LPAD(I, 8, '0') || MOD(10 - MOD(SUMA, 10), 10);\n"
               "    INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE)\n"
               "      VALUES (:EAN, :I, 'S');\n"
               // 10.00 to 499.99, spread by a multiplier prime to the modulus.
               "    INSERT INTO PRECIOS_ARTICULOS (ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO)\n"
               "      VALUES (:I, %7, 10 + CAST(MOD(CAST(:I AS BIGINT) * 7919, 49000)"
               " AS DOUBLE PRECISION) / 100);\n"
               "    I = I + 1;\n"
               "  END\n"
               "END")
        .arg(firstId)
        .arg(lastId)
        .arg(lineCount)
        .arg(stemsPerLine)
        .arg(stemExpression(), unitExpression())
        .arg(listPriceList);
}

} // namespace

QStringList syntheticArticleBatches(int firstId, int lastId)
{
    QStringList batches;
    // For ids 1 to 250000 this yields three blocks: 1-100000, 100001-200000 and 200001-250000.
    // When lastId is below firstId the list is empty.
    for (int from = firstId; from <= lastId; from += syntheticBatchSize)
        batches << batch(from, std::min(lastId, from + syntheticBatchSize - 1));
    return batches;
}

} // namespace pesavanti::demoerp
