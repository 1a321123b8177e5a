#pragma once

#include "labels/model/template.h"

#include <QList>
#include <QString>

namespace pesavanti::designer {

// A barcode type as the designer offers it: the name stored in the file, the
// name a person reads, whether it is a 2D (matrix or stacked) symbol, and a
// value it encodes, given to a new barcode of the type.
struct BarcodeType {
    QString barType;
    QString name;
    bool twoDimensional = false;
    QString sample;
};

// Every type the label engine draws, linear codes first, in the engine's
// order within each family.
const QList<BarcodeType> &barcodeTypes();
// The type of that stored name (letter case ignored), or nullptr.
const BarcodeType *findBarcodeType(const QString &barType);
// The readable name; a type the engine does not draw keeps its stored name.
QString barcodeTypeName(const QString &barType);

// Files keep 2D symbols in objects of their own class.
inline const QString Barcode2DClass = QStringLiteral("TfrxBarcode2DView");
// Whether a barcode object is of the 2D family (its class says so, else its
// type).
bool isTwoDimensional(const labels::ReportObject &barcode);

// The data a barcode object encodes with the designer's sample variables:
// its expression's value, else its text with [expressions] filled in.
// Throws pesavanti::Error when an expression cannot be evaluated.
QString sampleData(const labels::ReportObject &barcode, const labels::Template &reportTemplate);
// Whether a barcode encodes its sample data: the data as the symbol carries
// it (EAN and UPC with their check digit), else why not (Spanish).
struct SampleCheck {
    QString encoded;
    QString problem; // empty when it encodes
};
SampleCheck checkSample(const labels::ReportObject &barcode,
                        const labels::Template &reportTemplate);
// Empty when the barcode encodes its sample data, else why not.
QString sampleProblem(const labels::ReportObject &barcode, const labels::Template &reportTemplate);

} // namespace pesavanti::designer
