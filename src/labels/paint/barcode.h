#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace pesavanti::labels {

struct BarcodeOptions {
    bool showText = true; // human-readable text under the bars
    bool calcCheckSum = false; // optional check character (Code 39, Interleaved 2 of 5)
    double zoom = 1; // narrow bar of a linear code: zoom px at 96 dpi
    QString fontFamily = QStringLiteral("Arial"); // human-readable text
};

// A barcode encoded with libzint, ready to paint as vectors. Encoding happens
// in encode(), so a barcode that exists always paints: an encoder error is
// reported before anything is drawn.
class Barcode {
public:
    // The BarType names this engine draws (FastReport names: "bcCodeEAN13",
    // "bcCode128", "bcCode_2_5_interleaved", "bcCodeQR", ...).
    static QStringList supportedTypes();
    static bool isSupportedType(const QString &barType);

    // Encodes `data`. EAN-13 and EAN-8: digits only; a shorter text is padded
    // with zeros on the left to 12 (7) digits, which get their check digit; 13
    // (8) digits are encoded as given and a wrong check digit is an error. UPC-A
    // alike with 11 and 12 digits. Throws pesavanti::Error with a Spanish
    // message (and the encoder's own text) when the type is unknown or the data
    // cannot be encoded.
    static Barcode encode(const QString &barType, const QString &data,
                          const BarcodeOptions &options = {});

    QString barType() const { return m_barType; }
    // The data as the symbol carries it (EAN, UPC: check digit included).
    QString encodedData() const { return m_encodedData; }
    // 2D and stacked symbols: their modules are square and their height is
    // their own, not the box's.
    bool isMatrix() const { return m_rows > 1; }

    // The width of one module in device dots: the zoom's nominal width rounded
    // to whole dots at `dotsPerInch`, made smaller (never below one dot) when
    // the symbol would not fit `availableWidthDots`. Matrix codes take the
    // largest whole-dot module that fits the box both ways.
    int moduleDots(double dotsPerInch, const QSizeF &availableDots) const;

    // The symbol's width, text margins included, as paint() draws it in a box
    // of `availableDots`.
    double symbolWidthDots(double dotsPerInch, const QSizeF &availableDots) const
    {
        return moduleDots(dotsPerInch, availableDots) * m_vectorWidthModules;
    }

    // Paints the symbol in `box`, given in the painter's units, which must be
    // device dots at `dotsPerInch` (the renderer's convention): bars start at
    // the box's left edge and the symbol, text included, fills its height.
    void paint(QPainter &painter, const QRectF &box, double dotsPerInch) const;

private:
    Barcode() = default;

    QString m_barType;
    QByteArray m_input; // UTF-8, as handed to the encoder
    int m_symbology = 0;
    int m_inputMode = 0; // zint's input mode: UTF-8 text or GS1 element strings
    BarcodeOptions m_options;
    QString m_encodedData;
    int m_widthModules = 0; // bars only
    int m_rows = 0;
    double m_vectorWidthModules = 0; // bars and human-readable text margins
    double m_vectorHeightModules = 0; // matrix and stacked symbols: their height
};

} // namespace pesavanti::labels
