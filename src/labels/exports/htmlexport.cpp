#include "labels/exports/htmlexport.h"

#include "common/error.h"
#include "labels/exports/imageexport.h"
#include "labels/exports/textlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace pesavanti::labels::exports {

namespace {

QString mm(double value)
{
    return QString::number(value, 'f', 2) + QLatin1String("mm");
}

QString px(double value)
{
    return QString::number(value, 'f', 2) + QLatin1String("px");
}

QString placement(const QRectF &box)
{
    return QStringLiteral("left:%1;top:%2;width:%3;height:%4")
        .arg(mm(box.left()), mm(box.top()), mm(box.width()), mm(box.height()));
}

QString borders(const FrameSpec &frame)
{
    if (frame.lines == 0)
        return {};
    const QString line = QStringLiteral("%1 solid %2")
                             .arg(px(std::max(1.0, frame.widthPx)),
                                  (frame.color.isValid() ? frame.color : QColor(Qt::black)).name());
    QString css;
    const std::pair<int, const char *> sides[] {
        {1, "left"}, {2, "right"}, {4, "top"}, {8, "bottom"}};
    for (const auto &[bit, side] : sides) {
        if (frame.lines & bit)
            css += QStringLiteral(";border-%1:%2").arg(QLatin1String(side), line);
    }
    return css;
}

QString textStyle(const ReportObject &object)
{
    const FontSpec &font = object.font;
    QString css = QStringLiteral(";font-family:'%1',sans-serif;font-size:%2;color:%3")
                      .arg(QString(font.name).remove(QLatin1Char('\'')), px(font.heightPx),
                           font.color.isValid() ? font.color.name() : QStringLiteral("#000000"));
    if (font.bold)
        css += QLatin1String(";font-weight:bold");
    if (font.italic)
        css += QLatin1String(";font-style:italic");
    QStringList decorations;
    if (font.underline)
        decorations << QStringLiteral("underline");
    if (font.strikeOut)
        decorations << QStringLiteral("line-through");
    if (!decorations.isEmpty())
        css += QLatin1String(";text-decoration:") + decorations.join(QLatin1Char(' '));
    switch (object.hAlign) {
    case HAlign::Right:
        css += QLatin1String(";text-align:right");
        break;
    case HAlign::Center:
        css += QLatin1String(";text-align:center");
        break;
    case HAlign::Block:
        css += QLatin1String(";text-align:justify");
        break;
    case HAlign::Left:
        break;
    }
    switch (object.vAlign) {
    case VAlign::Center:
        css += QLatin1String(";justify-content:center");
        break;
    case VAlign::Bottom:
        css += QLatin1String(";justify-content:flex-end");
        break;
    case VAlign::Top:
        break;
    }
    css += QStringLiteral(";padding:%1 %2").arg(px(object.gapYPx), px(object.gapXPx));
    if (!object.wordWrap)
        css += QLatin1String(";white-space:pre");
    return css + borders(object.frame);
}

// The pictures an export wrote into its folder, listed there, so that the
// next export under the same name replaces those and touches nothing else.
const QString PictureList = QStringLiteral(".pesavanti-imagenes");

bool isPictureName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^p[0-9]{1,9}-[0-9]{1,9}\\.png$"));
    return pattern.match(name).hasMatch();
}

// What an earlier export left in `folder`. A folder this export did not make
// (no list in it) is refused unless it is empty.
QStringList earlierPictures(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return {};
    const QDir dir(folder);
    QFile list(dir.filePath(PictureList));
    if (!list.exists()) {
        if (!dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            throw Error(QStringLiteral("La carpeta «%1» ya existe y no la hizo una exportación a "
                                       "HTML; sus archivos no se tocan: elija otro nombre para el "
                                       "archivo o vacíe esa carpeta.")
                            .arg(folder));
        return {};
    }
    if (!list.open(QIODevice::ReadOnly) || list.size() > 10'000'000)
        throw Error(QStringLiteral("No se pudo leer la lista de imágenes «%1».")
                        .arg(dir.filePath(PictureList)));
    QStringList names;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (isPictureName(name) && !names.contains(name))
            names << name;
    }
    return names;
}

void saveList(const QString &folder, const QStringList &names)
{
    writeWholeFile(QDir(folder).filePath(PictureList),
                   names.isEmpty() ? QByteArray()
                                   : (names.join(QLatin1Char('\n')) + u'\n').toUtf8());
}

bool paintedAsText(const PreparedObject &prepared)
{
    const ReportObject &object = prepared.object;
    return (object.kind == ObjectKind::Text || object.kind == ObjectKind::RichText)
        && prepared.error.isEmpty() && object.rotation % 360 == 0;
}

} // namespace

QString htmlPicturesFolder(const QString &path)
{
    const QFileInfo target(path);
    return target.dir().filePath(target.completeBaseName() + QLatin1String("_files"));
}

HtmlExport::HtmlExport(const QString &path, const QString &title, const Options &options)
    : m_path(path), m_folder(htmlPicturesFolder(path)),
      m_folderName(QFileInfo(m_folder).fileName()), m_options(options),
      m_earlier(earlierPictures(m_folder))
{
    m_file = std::make_unique<FileWriter>(path);
    m_file->write(QStringLiteral(
                      "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"generator\" content=\"Pesavanti\">\n<title>%1</title>\n"
                      "<style>\n"
                      "body { margin: 0; }\n"
                      ".page { position: relative; overflow: hidden; margin: 0 0 5mm 0; "
                      "page-break-after: always; }\n"
                      ".page div { position: absolute; box-sizing: border-box; overflow: hidden; "
                      "display: flex; flex-direction: column; white-space: pre-wrap; "
                      "line-height: 1.15; }\n"
                      ".page img { position: absolute; }\n"
                      "</style>\n</head>\n<body>\n")
                      .arg(title.toHtmlEscaped())
                      .toUtf8());
}

HtmlExport::~HtmlExport()
{
    if (!m_finished)
        keepListed();
}

// What was written stays listed as this export's own.
void HtmlExport::keepListed()
{
    if (m_written.isEmpty())
        return;
    QStringList names = m_earlier;
    for (const QString &name : m_written)
        if (!names.contains(name))
            names << name;
    try {
        saveList(m_folder, names);
    } catch (const Error &) {
    }
}

void HtmlExport::add(const PreparedPage &page)
{
    ++m_pageNumber;
    QString html = QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n")
                       .arg(mm(page.paperMm.width()), mm(page.paperMm.height()));
    int pictureNumber = 0;
    for (const PreparedObject &prepared : page.objects) {
        const ReportObject &object = prepared.object;
        if (!object.visible || object.drawsNothing)
            continue;
        if (paintedAsText(prepared)) {
            PreparedPage alone;
            alone.objects.push_back(prepared);
            const std::vector<TextRow> rows = textRows(alone);
            const QString text = rows.empty() ? QString() : rows.front().cells.front().text;
            html += QStringLiteral("<div style=\"%1\"><span>%2</span></div>\n")
                        .arg((placement(object.geometry.normalized()) + textStyle(object))
                                 .toHtmlEscaped(),
                             text.toHtmlEscaped());
            continue;
        }
        // Only the pictures' own folder is made: a target folder that does
        // not exist is an error, not something to create.
        if (!m_folderMade && !QFileInfo(m_folder).isDir()
            && !QFileInfo(m_path).dir().mkdir(QFileInfo(m_folder).fileName()))
            throw Error(QStringLiteral("No se pudo crear la carpeta «%1» para las imágenes.")
                            .arg(m_folder));
        m_folderMade = true;
        const ObjectPicture picture = objectPicture(prepared, m_options.dotsPerInch);
        const QString name = QStringLiteral("p%1-%2.png").arg(m_pageNumber).arg(++pictureNumber);
        const QString file = QDir(m_folder).filePath(name);
        if (QFileInfo::exists(file) && !m_earlier.contains(name))
            throw Error(QStringLiteral("La carpeta «%1» ya tiene un archivo «%2» que no escribió "
                                       "esta exportación; no se toca: elija otro nombre para el "
                                       "archivo.")
                            .arg(m_folder, name));
        m_written << name;
        writeFile(file, [&picture](QIODevice &device) {
            return picture.image.save(&device, "PNG");
        });
        html += QStringLiteral("<img src=\"%1/%2\" alt=\"%3\" style=\"%4\">\n")
                    .arg(QString::fromUtf8(QUrl::toPercentEncoding(m_folderName)), name,
                         object.name.toHtmlEscaped(), placement(picture.mm));
    }
    html += QLatin1String("</div>\n");
    m_file->write(html.toUtf8());
}

void HtmlExport::finish()
{
    m_file->write(QByteArrayLiteral("</body>\n</html>\n"));
    m_file->commit();
    m_finished = true;
    // The page is in place: pictures of the earlier export it no longer
    // shows go, and only those.
    if (QFileInfo(m_folder).isDir() && (m_folderMade || !m_earlier.isEmpty())) {
        QDir dir(m_folder);
        for (const QString &name : m_earlier) {
            if (!m_written.contains(name))
                dir.remove(name);
        }
        saveList(m_folder, m_written);
    }
}

void exportHtml(const std::vector<PreparedPage> &pages, const QString &path, const QString &title,
                const Options &options)
{
    HtmlExport html(path, title, options);
    int done = 0;
    for (const PreparedPage &page : pages) {
        html.add(page);
        report(options, ++done, int(pages.size()));
    }
    html.finish();
}

} // namespace pesavanti::labels::exports
