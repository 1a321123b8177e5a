/*
 * Defines the catalogue behind the Insertar menu and tool bar, plus helpers for picture files.
 * Both lists are built once, as function-local statics, so the pointers findInsertChoice returns
 * stay valid for the program's run. Each choice starts from LabelDocument::defaultObject for its
 * kind, and its text, size or shape is then adjusted. pictureSizeMm and readImageFile serve
 * choices that ask for an image.
 */
#include "designer/insertpalette.h"

#include "common/error.h"
#include "designer/barcodetypes.h"
#include "designer/labeldocument.h"

#include <QFile>

#include <QImage>

namespace pesavanti::designer {

using labels::ObjectKind;
using labels::ReportObject;

namespace {

// Gives a choice with no short caption and no image question; callers set either one afterwards.
InsertChoice choice(const char *id, const QString &caption, ObjectKind kind)
{
    return {QLatin1String(id), caption, QString(), LabelDocument::defaultObject(kind), false};
}

InsertChoice shape(const char *id, const QString &caption, int form)
{
    InsertChoice c = choice(id, caption, ObjectKind::Shape);
    c.preset.shape = form;
    return c;
}

InsertChoice field(const char *id, const QString &caption, const QString &text, double widthMm)
{
    InsertChoice c = choice(id, caption, ObjectKind::Text);
    c.preset.text = text;
    // A date field is 6 mm high, and its width is given per field.
    c.preset.geometry = QRectF(0, 0, widthMm, 6);
    return c;
}

} // namespace

const QList<InsertChoice> &objectChoices()
{
    // The lambda runs on the first call only, and later calls return the same list.
    static const QList<InsertChoice> choices = [] {
        QList<InsertChoice> list;
        list << choice("texto", QStringLiteral("&Texto"), ObjectKind::Text);

        InsertChoice linear
            = choice("codigo", QStringLiteral("&Código de barras"), ObjectKind::Barcode);
        // A new barcode starts with its type's sample data, so it has something to encode once it
        // is placed.
        linear.preset.text = findBarcodeType(linear.preset.barType)->sample;
        list << linear;

        InsertChoice matrix
            = choice("codigo2d", QStringLiteral("Código &2D (QR, Data Matrix, PDF417)"),
                     ObjectKind::Barcode);
        matrix.shortCaption = QStringLiteral("Código 2D");
        matrix.preset.className = Barcode2DClass;
        // The 2D choice defaults to QR, in a 20 × 20 mm square.
        matrix.preset.barType = QStringLiteral("bcCodeQR");
        matrix.preset.text = findBarcodeType(matrix.preset.barType)->sample;
        matrix.preset.geometry = QRectF(0, 0, 20, 20);
        list << matrix;

        // The number given to shape() is stored in preset.shape: 0 rectangle, 1 rounded, 2
        // ellipse, 3 triangle, 4 diamond.
        list << choice("linea", QStringLiteral("&Línea"), ObjectKind::Line)
             << shape("rectangulo", QStringLiteral("&Rectángulo"), 0)
             << shape("rectanguloRedondeado", QStringLiteral("Rectángulo re&dondeado"), 1)
             << shape("elipse", QStringLiteral("&Elipse"), 2)
             << shape("triangulo", QStringLiteral("Tri&ángulo"), 3)
             << shape("rombo", QStringLiteral("R&ombo"), 4);

        InsertChoice picture
            = choice("imagen", QStringLiteral("&Imagen desde archivo..."), ObjectKind::Picture);
        picture.shortCaption = QStringLiteral("Imagen");
        picture.asksForImage = true;
        list << picture;

        InsertChoice box
            = choice("casilla", QStringLiteral("Casilla de &verificación"), ObjectKind::CheckBox);
        box.shortCaption = QStringLiteral("Casilla");
        box.preset.frame.lines = 15;
        box.preset.geometry = QRectF(0, 0, 5, 5);
        list << box;
        return list;
    }();
    return choices;
}

const QList<InsertChoice> &dateFieldChoices()
{
    // The texts are expressions, so each field shows its value once it is expanded, not the words
    // typed.
    static const QList<InsertChoice> choices {
        field("fecha", QStringLiteral("&Fecha de hoy"), QStringLiteral("[Date]"), 25),
        field("hora", QStringLiteral("&Hora"), QStringLiteral("[Time]"), 20),
        field("caducidad", QStringLiteral("&Consumir antes de (hoy + 7 días)"),
              QStringLiteral("[FormatDateTime('dd/mm/yyyy', Date + 7)]"), 25),
    };
    return choices;
}

const InsertChoice *findInsertChoice(const QString &id)
{
    // Object choices are searched before date fields, and the first matching id wins.
    for (const QList<InsertChoice> *list : {&objectChoices(), &dateFieldChoices()}) {
        for (const InsertChoice &c : *list) {
            if (c.id == id)
                return &c;
        }
    }
    return nullptr;
}

// Fits the pixel size inside a square of `longerSideMm`, keeping its shape: 400 × 200 px gives 30
// × 15 mm. Data Qt cannot read gives an empty size, and so a 30 × 30 mm square.
QSizeF pictureSizeMm(const QByteArray &image, double longerSideMm)
{
    const QSize pixels = QImage::fromData(image).size();
    if (pixels.isEmpty())
        return {longerSideMm, longerSideMm};
    return pixels.toSizeF().scaled(longerSideMm, longerSideMm, Qt::KeepAspectRatio);
}

// Returns the file's raw bytes, not a decoded image; decoding here only proves that Qt can read
// them.
QByteArray readImageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se pudo abrir la imagen «%1».").arg(path));
    const QByteArray bytes = file.readAll();
    if (QImage::fromData(bytes).isNull())
        throw Error(QStringLiteral("El archivo «%1» no es una imagen válida.").arg(path));
    return bytes;
}

} // namespace pesavanti::designer
