/*
 * Writes the layout from sheetLayout() as an .xlsx workbook through libxlsxwriter. Column widths
 * and row heights are set in pixels. Each text cell is written with a format shared among objects
 * whose format key matches. Each picture is painted, encoded as PNG and inserted at its cell with
 * an offset, and the first rows of later pages get page breaks. The workbook goes to a temporary
 * file beside the target and is renamed over it only after a successful close; every library error
 * passes through check(), which throws Error.
 */
#include "common/error.h"
#include "labels/exports/imageexport.h"
#include "labels/exports/sheetlayout.h"
#include "labels/exports/spreadsheetexport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace pesavanti::labels::exports {

namespace {

// A spreadsheet measures columns and rows in pixels of 96 dpi.
constexpr double PixelsPerMm = 96 / 25.4;
// Pictures are embedded at twice the sheet's pixels, so they print sharp; the
// PNG records its resolution, by which the workbook library sizes it (no
// further scale).
constexpr int PictureDotsPerInch = 192;
// Excel's limit on page breaks per sheet.
constexpr std::size_t MaxPageBreaks = 1023;

// Rounds to whole pixels with a floor of 1: 10 mm gives 10 * 3.78 = 37.8, so 38; a 0.1 mm row
// would round to 0 and becomes 1.
uint32_t pixels(double mm)
{
    return uint32_t(std::max(1L, std::lround(mm * PixelsPerMm)));
}

lxw_color_t rgb(const QColor &color)
{
    // Masks off the alpha byte so only 0xRRGGBB remains: opaque red, 0xFFFF0000 from
    // QColor::rgb(), becomes 0xFF0000.
    return lxw_color_t(color.rgb() & 0xFFFFFF);
}

// Deleter for the unique_ptr: closing is what writes the workbook, so an exception thrown before
// the explicit close still closes it; being declared after `temporary`, the workbook is destroyed
// first.
struct WorkbookCloser {
    void operator()(lxw_workbook *workbook) const
    {
        if (workbook)
            workbook_close(workbook);
    }
};

// Formats copy the texts they are given.
lxw_format *formatOf(lxw_workbook *workbook, const ReportObject &object,
                     const QString &numberFormat, QHash<QString, lxw_format *> &known)
{
    const FontSpec &font = object.font;
    // An object counts as filled only with a valid, not fully transparent fill whose brush style
    // is not "bsClear".
    const bool filled
        = object.fill.isValid() && object.fill.alpha() > 0 && object.brushStyle != u"bsClear";
    // Formats are cached in `known` under a key made of the font, alignment, wrap, frame lines and
    // colour, fill and number format. A repeated key returns the format already added to the
    // workbook instead of adding another.
    const QString key = QStringList {font.name,
                                     QString::number(font.heightPx),
                                     QString::number(font.bold),
                                     QString::number(font.italic),
                                     QString::number(font.underline),
                                     QString::number(font.strikeOut),
                                     font.color.name(),
                                     QString::number(int(object.hAlign)),
                                     QString::number(int(object.vAlign)),
                                     QString::number(object.wordWrap),
                                     QString::number(object.frame.lines),
                                     object.frame.color.name(),
                                     filled ? object.fill.name() : QString(),
                                     numberFormat}
                            .join(QLatin1Char('|'));
    if (lxw_format *format = known.value(key))
        return format;
    lxw_format *format = workbook_add_format(workbook);
    format_set_font_name(format, font.name.toUtf8().constData());
    // Font heights are pixels at 96 dpi; times 0.75 gives points, so 16 px becomes 12 pt.
    format_set_font_size(format, font.heightPx * 0.75);
    if (!numberFormat.isEmpty()) {
        format_set_num_format(format, numberFormat.toUtf8().constData());
    }
    if (font.color.isValid())
        format_set_font_color(format, rgb(font.color));
    if (font.bold)
        format_set_bold(format);
    if (font.italic)
        format_set_italic(format);
    if (font.underline)
        format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (font.strikeOut)
        format_set_font_strikeout(format);
    switch (object.hAlign) {
    case HAlign::Right:
        format_set_align(format, LXW_ALIGN_RIGHT);
        break;
    case HAlign::Center:
        format_set_align(format, LXW_ALIGN_CENTER);
        break;
    case HAlign::Block:
        format_set_align(format, LXW_ALIGN_JUSTIFY);
        break;
    case HAlign::Left:
        format_set_align(format, LXW_ALIGN_LEFT);
        break;
    }
    switch (object.vAlign) {
    case VAlign::Top:
        format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
        break;
    case VAlign::Center:
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        break;
    case VAlign::Bottom:
        format_set_align(format, LXW_ALIGN_VERTICAL_BOTTOM);
        break;
    }
    if (object.wordWrap)
        format_set_text_wrap(format);
    const FrameSpec &frame = object.frame;
    const lxw_color_t frameColor = rgb(frame.color.isValid() ? frame.color : QColor(Qt::black));
    // Frames two pixels wide or more get the medium border and thinner ones the thin border; an
    // invalid frame colour falls back to black.
    const uint8_t line = frame.widthPx >= 2 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN;
    // `frame.lines` is a bit set (1 left, 2 right, 4 top, 8 bottom), so lines == 5 gives the left
    // and top borders.
    if (frame.lines & 1) {
        format_set_left(format, line);
        format_set_left_color(format, frameColor);
    }
    if (frame.lines & 2) {
        format_set_right(format, line);
        format_set_right_color(format, frameColor);
    }
    if (frame.lines & 4) {
        format_set_top(format, line);
        format_set_top_color(format, frameColor);
    }
    if (frame.lines & 8) {
        format_set_bottom(format, line);
        format_set_bottom_color(format, frameColor);
    }
    if (filled) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, rgb(object.fill));
    }
    known.insert(key, format);
    return format;
}

void check(lxw_error error, const QString &path)
{
    if (error == LXW_NO_ERROR)
        return;
    // Errors from creating files or from the zip archive are reported as a failure to write in the
    // folder; any other code is reported with its number as data the workbook cannot take.
    const bool file = error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE
        || error == LXW_ERROR_ZIP_FILE_OPERATION || error == LXW_ERROR_ZIP_FILE_ADD
        || error == LXW_ERROR_ZIP_CLOSE || error == LXW_ERROR_ZIP_PARAMETER_ERROR
        || error == LXW_ERROR_ZIP_BAD_ZIP_FILE || error == LXW_ERROR_ZIP_INTERNAL_ERROR;
    throw Error(QStringLiteral("No se pudo escribir el libro de Excel «%1»: %2. El archivo "
                               "anterior, si lo había, queda como estaba.")
                    .arg(path,
                         file ? QStringLiteral("no se pudo escribir en la carpeta (¿queda espacio "
                                               "en el disco?)")
                              : QStringLiteral("el libro no admite un dato (error %1 de la "
                                               "biblioteca de hojas de cálculo)")
                                    .arg(int(error))));
}

} // namespace

void exportXlsx(const std::vector<PreparedPage> &pages, const QString &path, const QString &title,
                const Options &options)
{
    checkOutputPath(path);
    const SheetLayout layout = sheetLayout(pages);
    // Written beside the target and moved over it once complete, so that a
    // failed export leaves an earlier file whole.
    const QFileInfo target(path);
    QTemporaryFile temporary(
        target.dir().filePath(QStringLiteral(".%1-XXXXXX.xlsx").arg(target.completeBaseName())));
    if (!temporary.open())
        throw Error(QStringLiteral("No se pudo crear el archivo «%1»: %2.")
                        .arg(path, temporary.errorString()));
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());
    // Opening only reserves the unique name on disk; the file is closed so the workbook library
    // can create and write it under that name itself.
    temporary.close();

    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(temporaryName.constData()));
    if (!workbook)
        throw Error(QStringLiteral("No se pudo crear el libro de Excel «%1».").arg(path));
    const QByteArray titleBytes = title.toUtf8();
    lxw_doc_properties properties {};
    // The const_casts only satisfy the struct's non-const pointer fields; titleBytes keeps the
    // UTF-8 title alive while the properties are set.
    properties.title = const_cast<char *>(titleBytes.constData());
    properties.author = const_cast<char *>("Pesavanti");
    properties.subject = const_cast<char *>("Etiqueta");
    properties.comments = const_cast<char *>("Creado con Pesavanti");
    check(workbook_set_properties(workbook.get(), &properties), path);

    lxw_worksheet *sheet = workbook_add_worksheet(workbook.get(), "Etiqueta");
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    for (std::size_t column = 0; column < layout.columnWidthsMm.size(); ++column)
        check(worksheet_set_column_pixels(sheet, lxw_col_t(column), lxw_col_t(column),
                                          pixels(layout.columnWidthsMm[column]), nullptr),
              path);
    for (std::size_t row = 0; row < layout.rowHeightsMm.size(); ++row)
        check(worksheet_set_row_pixels(sheet, lxw_row_t(row), pixels(layout.rowHeightsMm[row]),
                                       nullptr),
              path);

    QHash<QString, lxw_format *> formats;
    for (const SheetCell &cell : layout.cells) {
        lxw_format *format
            = formatOf(workbook.get(), cell.object->object, cell.numberFormat, formats);
        // Cells holding a number are written as numbers with the cell's number format; all other
        // cells are written as UTF-8 strings.
        if (cell.number)
            check(worksheet_write_number(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column),
                                         *cell.number, format),
                  path);
        else
            check(worksheet_write_string(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column),
                                         cell.text.toUtf8().constData(), format),
                  path);
    }

    // The images' bytes must live until the workbook is closed.
    std::vector<QByteArray> images;
    // Both vectors are reserved for every picture up front, so they never reallocate while the
    // workbook holds pointers into their elements until it is closed.
    images.reserve(layout.pictures.size());
    std::vector<QByteArray> descriptions;
    descriptions.reserve(layout.pictures.size());
    std::size_t page = 0;
    for (const SheetPicture &picture : layout.pictures) {
        const ObjectPicture painted = objectPicture(*picture.object, PictureDotsPerInch);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!painted.image.save(&buffer, "PNG"))
            throw Error(QStringLiteral("No se pudo preparar una imagen para «%1».").arg(path));
        images.push_back(png);
        descriptions.push_back(picture.object->object.name.toUtf8());
        lxw_image_options placement {};
        // The painted picture reaches a margin beyond the object's box.
        const QRectF box = picture.object->object.geometry.normalized();
        // offsetXMm and offsetYMm are shifted by where the painted picture starts relative to the
        // object's box, then clamped at 0. Example: an offset of 2 mm and a picture starting 1 mm
        // left of the box give 1 mm, 3.78 px, so 4 px. With an offset of 0.5 mm the result, -0.5
        // mm, becomes 0.
        placement.x_offset = int32_t(std::max(
            0L, std::lround((picture.offsetXMm + painted.mm.left() - box.left()) * PixelsPerMm)));
        placement.y_offset = int32_t(std::max(
            0L, std::lround((picture.offsetYMm + painted.mm.top() - box.top()) * PixelsPerMm)));
        placement.x_scale = 1;
        placement.y_scale = 1;
        // The picture moves with its cell but keeps its size when rows or columns are resized.
        placement.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
        placement.description = const_cast<char *>(descriptions.back().constData());
        check(worksheet_insert_image_buffer_opt(
                  sheet, lxw_row_t(picture.row), lxw_col_t(picture.column),
                  reinterpret_cast<const unsigned char *>(images.back().constData()),
                  std::size_t(images.back().size()), &placement),
              path);
        // Progress advances as pictures reach later pages: each time the next page's first row is
        // at or above this picture's row, the page count so far is reported.
        while (page + 1 < layout.pageFirstRows.size()
               && layout.pageFirstRows[page + 1] <= picture.row) {
            ++page;
            report(options, int(page), int(pages.size()));
        }
    }

    std::vector<lxw_row_t> breaks;
    // A break is set at the first row of every page after the first, at most MaxPageBreaks of
    // them; pages beyond that limit get no break.
    for (std::size_t i = 1; i < layout.pageFirstRows.size() && breaks.size() < MaxPageBreaks; ++i)
        breaks.push_back(lxw_row_t(layout.pageFirstRows[i]));
    if (!breaks.empty()) {
        breaks.push_back(0); // the list ends with a zero
        check(worksheet_set_h_pagebreaks(sheet, breaks.data()), path);
    }

    // release() hands the pointer over so WorkbookCloser does not close it again; a failed close
    // deletes the partial temporary file before check() throws.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR) {
        QFile::remove(temporary.fileName());
        check(closed, path);
    }
    // The renamed file keeps the temporary's permissions, so they are set here to read-write for
    // the owner and read for group and others.
    QFile::setPermissions(temporary.fileName(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                              | QFile::ReadOther);
    // Moved over the earlier file in one step: it is never missing.
    std::error_code renamed;
    std::filesystem::rename(std::filesystem::path(temporary.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), renamed);
    if (renamed) {
        QFile::remove(temporary.fileName());
        throw Error(QStringLiteral("No se pudo escribir el libro de Excel «%1».").arg(path));
    }
    // Completes progress at the page count, whether or not any picture advanced it.
    report(options, int(pages.size()), int(pages.size()));
}

} // namespace pesavanti::labels::exports
