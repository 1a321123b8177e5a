#include "labels/report.h"

#include "common/error.h"
#include "labels/preparer.h"
#include "labels/renderer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace pesavanti::labels {

namespace {

// Vector output has no dots of its own; this fine grid places barcode modules
// within a 1/1200 inch of their nominal width.
constexpr int PdfDotsPerInch = 1200;

QPageLayout layoutOf(const PreparedPage &page)
{
    return QPageLayout(
        QPageSize(page.paperMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
}

// Names a template stores for "the system's default printer".
bool isDefaultPrinterName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || trimmed.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QLatin1String("Predeterminado"), Qt::CaseInsensitive) == 0
        || trimmed.compare(QLatin1String("Predeterminada"), Qt::CaseInsensitive) == 0;
}

} // namespace

Report::Report() = default;
Report::~Report() = default;

void Report::clear()
{
    m_template = Template();
    m_fileName.clear();
    m_fileMissing = false;
    m_showDialog = true;
    m_printerName.clear();
    m_prepared = false;
    m_preparedReport = {};
}

void Report::loadFromFile(const QString &path)
{
    clear();
    m_fileName = path;
    if (!QFileInfo(path).isFile()) {
        m_fileMissing = true;
        return;
    }
    m_template = Template::load(path);
}

bool Report::isEmpty() const
{
    return m_template.pages().empty();
}

void Report::setVariable(const QString &name, const QString &value)
{
    m_template.setVariable(name, value);
    m_prepared = false;
}

QString Report::textConstant(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

void Report::prepare()
{
    m_preparedReport = prepareReport(m_template, variablesOf(m_template));
    m_prepared = true;
    if (!m_preparedReport.errors.isEmpty())
        throw Error(QStringLiteral("No se puede imprimir la etiqueta:\n%1")
                        .arg(m_preparedReport.errors.join(QLatin1Char('\n'))));
}

void Report::ensurePrintable(const QString &action)
{
    if (isEmpty()) {
        if (m_fileMissing && !m_fileName.isEmpty())
            throw Error(QStringLiteral("No se puede %1: el informe está vacío (no existe el "
                                       "archivo de etiqueta «%2»).")
                            .arg(action, m_fileName));
        throw Error(QStringLiteral("No se puede %1: el informe está vacío.").arg(action));
    }
    if (!m_prepared || !m_preparedReport.errors.isEmpty())
        prepare(); // throws while the label has faults
}

QString Report::resolvePrinterName() const
{
    if (!m_printerName.trimmed().isEmpty())
        return m_printerName;
    if (!isDefaultPrinterName(m_template.printerName()))
        return m_template.printerName();
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    if (defaultName.isEmpty())
        throw Error(
            QStringLiteral("No hay ninguna impresora predeterminada: elija una impresora."));
    return defaultName;
}

void Report::print()
{
    ensurePrintable(QStringLiteral("imprimir"));
    // Each copy is painted: a count no counter prints would hang the station.
    if (m_template.copies() > MaxCopies)
        throw Error(QStringLiteral("La plantilla pide %1 copias; el máximo es %2.")
                        .arg(m_template.copies())
                        .arg(MaxCopies));
    const QString name = resolvePrinterName();
    if (name.startsWith(FilePrinterPrefix, Qt::CaseInsensitive)) {
        printToFolder(name.mid(FilePrinterPrefix.size()));
        return;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        throw Error(QStringLiteral("La impresora %1 no está instalada.").arg(name));

    const std::vector<PreparedPage> &pages = m_preparedReport.pages;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(m_fileName.isEmpty() ? QStringLiteral("Etiqueta")
                                            : QFileInfo(m_fileName).completeBaseName());
    printer.setPageLayout(layoutOf(pages.front()));
    int copies = std::max(1, m_template.copies());
    printer.setCopyCount(copies);
    if (m_showDialog && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted)
            return;
        copies = std::clamp(printer.copyCount(), 1, MaxCopies);
    }
    // Copies are painted here, collated, so every driver prints them alike.
    printer.setCopyCount(1);

    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("No se pudo empezar a imprimir en la impresora %1.").arg(name));
    const double dpi = deviceDotsPerInch(printer);
    bool first = true;
    for (int copy = 0; copy < copies; ++copy) {
        for (const PreparedPage &page : pages) {
            if (!first) {
                printer.setPageLayout(layoutOf(page));
                printer.newPage();
            }
            first = false;
            paintPage(painter, page, dpi);
        }
    }
    painter.end();
    if (printer.printerState() == QPrinter::Error)
        throw Error(QStringLiteral("No se pudo imprimir en la impresora %1.").arg(name));
}

// A "printer" that is a folder: each print is one PDF file there, named after
// the template and the time of the print.
void Report::printToFolder(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw Error(
            QStringLiteral("No se puede crear la carpeta «%1» para las etiquetas.").arg(folder));
    const QString base = m_fileName.isEmpty() ? QStringLiteral("Etiqueta")
                                              : QFileInfo(m_fileName).completeBaseName();
    const QString stamp
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
    exportPdf(QDir(folder).filePath(base + QLatin1Char('-') + stamp + QStringLiteral(".pdf")));
}

void Report::exportPdf(const QString &path)
{
    ensurePrintable(QStringLiteral("exportar"));
    const std::vector<PreparedPage> &pages = m_preparedReport.pages;
    QPdfWriter writer(path);
    writer.setResolution(PdfDotsPerInch);
    writer.setCreator(QStringLiteral("Pesavanti"));
    writer.setTitle(QFileInfo(m_fileName).completeBaseName());
    writer.setPageLayout(layoutOf(pages.front()));

    QPainter painter;
    if (!painter.begin(&writer))
        throw Error(QStringLiteral("No se pudo crear el archivo «%1».").arg(path));
    bool first = true;
    for (const PreparedPage &page : pages) {
        if (!first) {
            writer.setPageLayout(layoutOf(page));
            writer.newPage();
        }
        first = false;
        paintPage(painter, page, PdfDotsPerInch);
    }
    if (!painter.end())
        throw Error(QStringLiteral("No se pudo escribir el archivo «%1».").arg(path));
}

void Report::exportPng(const QString &path, int dotsPerInch)
{
    if (dotsPerInch < 1 || dotsPerInch > 4800)
        throw Error(QStringLiteral("La resolución %1 no es válida: debe estar entre 1 y 4800 ppp.")
                        .arg(dotsPerInch));
    ensurePrintable(QStringLiteral("exportar"));
    const QFileInfo target(path);
    const std::vector<PreparedPage> &pages = m_preparedReport.pages;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const PreparedPage &page = pages[index];
        const double dotsPerMm = dotsPerInch / 25.4;
        QImage image(std::max(1, static_cast<int>(std::ceil(page.paperMm.width() * dotsPerMm))),
                     std::max(1, static_cast<int>(std::ceil(page.paperMm.height() * dotsPerMm))),
                     QImage::Format_RGB32);
        if (image.isNull())
            throw Error(QStringLiteral("No hay memoria suficiente para una imagen de %1 ppp.")
                            .arg(dotsPerInch));
        image.fill(Qt::white);
        const int dotsPerMetre = static_cast<int>(std::lround(dotsPerInch / 0.0254));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        {
            QPainter painter(&image);
            paintPage(painter, page, dotsPerInch);
        }
        const QString file = index == 0
            ? path
            : target.dir().filePath(
                QStringLiteral("%1-%2.%3")
                    .arg(target.completeBaseName())
                    .arg(index + 1)
                    .arg(target.suffix().isEmpty() ? QStringLiteral("png") : target.suffix()));
        if (!image.save(file, "PNG"))
            throw Error(QStringLiteral("No se pudo escribir la imagen «%1».").arg(file));
    }
}

} // namespace pesavanti::labels
