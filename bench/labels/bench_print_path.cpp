// One weigh label through the station's print path, in process: load the
// template, set the nine variables the station sets, prepare, and spool the
// label to the CUPS printer "PDF" (a cups-pdf queue); and the same label
// composed, prepared and written to a PDF file without a printer.
//
//   build-bench/bench/labels/bench_print_path [--benchmark_repetitions=5]
// PESAVANTI_BENCH_PRINTER names another CUPS printer for the spool case. The
// spool case fails with a message when CUPS or that printer is missing
// (scripts/cups.sh start sets both up). Every spooled label stays behind as a
// PDF in cups-pdf's folder (/var/spool/cups-pdf/pesavanti for "PDF").
#include "common/error.h"
#include "labels/report.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <utility>

using namespace pesavanti;

namespace {

const QString TemplatePath = QStringLiteral(PESAVANTI_BENCH_LABEL_TEMPLATE);

QString benchPrinter()
{
    const QString name = qEnvironmentVariable("PESAVANTI_BENCH_PRINTER");
    return name.isEmpty() ? QStringLiteral("PDF") : name;
}

// What the station does for one label before printing it: load, the nine
// variables (as text constants), no dialog, prepare.
void composeAndPrepare(labels::Report &report)
{
    static const std::pair<const char *, const char *> variables[] = {
        {"PREFIJO_PRE", "20"},          {"PREFIJO_PE", "21"},      {"CLAVE_ART", "1001"},
        {"NOMBRE_ART", "Queso Oaxaca"}, {"PRECIO_ART", "35.50"},   {"PRECIO_ART_COD", "03550"},
        {"PESO_ART", "1.234"},          {"PESO_ART_COD", "01234"}, {"TOTAL_ART", "43.81"},
    };
    report.loadFromFile(TemplatePath);
    for (const auto &[name, value] : variables)
        report.setVariable(QLatin1String(name),
                           labels::Report::textConstant(QString::fromUtf8(value)));
    report.setShowDialog(false);
    report.prepare();
}

// Waits, outside the timed part, until the printer's queue is empty, so that
// the conversion cups-pdf runs for one job does not share the two cores with
// the next one. False when the queue did not empty in time.
bool waitForEmptyQueue(const QString &printer)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), printer});
        if (!lpstat.waitForFinished(10000))
            return false;
        if (lpstat.readAllStandardOutput().trimmed().isEmpty())
            return true;
        QThread::msleep(20);
    }
    return false;
}

void BM_ComposePrepareExportPdf(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
    try {
        for (auto _ : state) {
            labels::Report report;
            composeAndPrepare(report);
            report.exportPdf(pdf);
        }
    } catch (const Error &error) {
        state.SkipWithError(error.message().toUtf8().constData());
        return;
    }
    if (QFileInfo(pdf).size() <= 0)
        state.SkipWithError("the PDF was not written");
}
BENCHMARK(BM_ComposePrepareExportPdf)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ComposePrepareSpool(benchmark::State &state)
{
    const QString printer = benchPrinter();
    if (QPrinterInfo::printerInfo(printer).isNull()) {
        const QByteArray message
            = QStringLiteral("no CUPS printer «%1» (scripts/cups.sh start)").arg(printer).toUtf8();
        state.SkipWithError(message.constData());
        return;
    }
    if (!waitForEmptyQueue(printer)) {
        state.SkipWithError("the printer's queue does not empty");
        return;
    }
    try {
        for (auto _ : state) {
            const auto started = std::chrono::steady_clock::now();
            labels::Report report;
            composeAndPrepare(report);
            report.setPrinterName(printer);
            report.print();
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            if (!waitForEmptyQueue(printer)) {
                state.SkipWithError("a job stayed in the printer's queue");
                break;
            }
        }
    } catch (const Error &error) {
        state.SkipWithError(error.message().toUtf8().constData());
    }
}
// Each job is converted by cups-pdf before the next one: a fixed number of
// labels keeps the run short.
BENCHMARK(BM_ComposePrepareSpool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

// Preparing the label (expressions, barcode) with three scripts: the empty
// program every new report holds (range 0), twenty procedures that no event
// names (1), and one event of the price text that hides it at zero and
// colours it (2); the same event written with the later additions of the
// language: `with`, `try ... except`, `Sender is`, `Engine` (4); and without a
// script (3). The template is read once; each iteration prepares it.
void BM_PrepareWithScript(benchmark::State &state)
{
    QFile file(TemplatePath);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the label template cannot be read");
        return;
    }
    QString xml = QString::fromUtf8(file.readAll());
    QString script = QStringLiteral("begin\n\nend.");
    if (state.range(0) == 1) {
        script.clear();
        for (int i = 0; i < 20; ++i)
            script += QStringLiteral("procedure Nadie%1(Sender: TfrxComponent);\nvar s: String;\n"
                                     "begin\n  s := UpperCase(<NOMBRE_ART>) + IntToStr(%1);\n"
                                     "  if Length(s) > 3 then Precio.Visible := False;\nend;\n\n")
                          .arg(i);
        script += QStringLiteral("begin\nend.");
    } else if (state.range(0) == 2) {
        script = QStringLiteral("procedure PrecioOnBeforePrint(Sender: TfrxComponent);\nbegin\n"
                                "  Precio.Visible := <PRECIO_ART> <> 0;\n"
                                "  if <PRECIO_ART> > 30 then\n    Precio.Font.Color := clRed;\n"
                                "end;\n\nbegin\nend.");
        xml.replace(QStringLiteral("Name=\"Precio\""),
                    QStringLiteral("Name=\"Precio\" OnBeforePrint=\"PrecioOnBeforePrint\""));
    }
    if (state.range(0) == 4) {
        script = QStringLiteral("procedure PrecioOnBeforePrint(Sender: TfrxComponent);\nbegin\n"
                                "  if (Sender is TfrxMemoView) and (Engine.FreeSpace > 0) then\n"
                                "    with Precio do\n    try\n"
                                "      Visible := <PRECIO_ART> <> 0;\n"
                                "      if <PRECIO_ART> > 30 then\n        Font.Color := clRed;\n"
                                "    except\n      Visible := False;\n    end;\n"
                                "end;\n\nbegin\nend.");
        xml.replace(QStringLiteral("Name=\"Precio\""),
                    QStringLiteral("Name=\"Precio\" OnBeforePrint=\"PrecioOnBeforePrint\""));
    }
    const QString attribute = state.range(0) == 3
        ? QString()
        : QStringLiteral("ScriptText.Text=\"%1\"")
              .arg(script.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("&#13;&#10;")));
    xml.replace(QStringLiteral("ScriptText.Text=\"begin&#13;&#10;&#13;&#10;end.\""), attribute);
    try {
        labels::Report report;
        report.reportTemplate() = labels::Template::fromXml(xml.toUtf8(), TemplatePath);
        report.setVariable(QStringLiteral("PRECIO_ART"), QStringLiteral("'35.50'"));
        for (auto _ : state)
            report.prepare();
    } catch (const Error &error) {
        state.SkipWithError(error.message().toUtf8().constData());
    }
}
BENCHMARK(BM_PrepareWithScript)
    ->Arg(3)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
