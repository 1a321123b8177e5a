#pragma once

// Reads rendered labels back with the tools a person would use: zbarimg for
// barcodes, pdftotext, pdfinfo and pdftoppm for PDF files.

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

namespace pesavanti::test {

struct ProcessResult {
    int exitCode = -1;
    QString out;
    QString err;
};

inline ProcessResult runTool(const QString &program, const QStringList &arguments,
                             int timeoutMs = 30000)
{
    QProcess process;
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(timeoutMs)) {
        result.err = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return result;
    }
    process.waitForFinished(timeoutMs);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The symbols zbarimg finds in an image, one data text each (empty: none).
inline QStringList decodeBarcodes(const QString &imagePath, const QStringList &options = {})
{
    const ProcessResult result = runTool(QStringLiteral("zbarimg"),
                                         QStringList {QStringLiteral("--raw"), QStringLiteral("-q")}
                                             + options + QStringList {imagePath});
    QStringList symbols = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &symbol : symbols)
        symbol = symbol.trimmed();
    return symbols;
}

inline QString pdfText(const QString &pdfPath)
{
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")})
        .out;
}

// "Page size" and "Pages" of pdfinfo.
inline QString pdfInfo(const QString &pdfPath, const QString &field)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdfPath}).out;
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(field),
                                  QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed();
}

// Rasterises every page of a PDF at `dotsPerInch` and decodes the barcodes of
// all of them.
inline QStringList decodePdfBarcodes(const QString &pdfPath, const QString &workDir,
                                     int dotsPerInch = 300)
{
    const QString prefix = QDir(workDir).filePath(QFileInfo(pdfPath).completeBaseName());
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-png"), pdfPath,
             prefix});
    QStringList symbols;
    const QFileInfoList pages = QDir(workDir).entryInfoList(
        {QFileInfo(pdfPath).completeBaseName() + QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QFileInfo &page : pages)
        symbols << decodeBarcodes(page.filePath());
    return symbols;
}

// Pixels that are clearly red (error texts are painted red).
inline int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 100 && c.blue() < 100)
                ++count;
        }
    }
    return count;
}

// The EAN-13 of twelve digits: the digits and their check digit.
inline QString ean13(const QString &twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelveDigits.at(i).unicode() - '0') * (i % 2 ? 3 : 1);
    return twelveDigits + QString::number((10 - sum % 10) % 10);
}

// The PDF that the CUPS printer "PDF" wrote for a job whose name holds
// `token` (the folder is PESAVANTI_TEST_CUPS_PDF_DIR), once the whole file
// reads as a PDF; empty when none comes within the time.
inline QString waitForPrintedPdf(const QString &token, int timeoutMs = 30000)
{
    const QDir out(qEnvironmentVariable("PESAVANTI_TEST_CUPS_PDF_DIR"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        for (const QFileInfo &file : out.entryInfoList({QStringLiteral("*.pdf")}, QDir::Files)) {
            if (file.fileName().contains(token)
                && !pdfInfo(file.filePath(), QStringLiteral("Pages")).isEmpty())
                return file.filePath();
        }
        QThread::msleep(200);
    }
    return QString();
}

} // namespace pesavanti::test
