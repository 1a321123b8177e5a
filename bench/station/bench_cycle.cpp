// The whole counter cycle through the real station window: from leaving the
// key field (Tab) to the label's job accepted by the CUPS printer "PDF", with the
// scale simulator on a pseudo-terminal answering at 9600 baud (8N1), on a
// company of 100,000 articles opened embedded. Parts: lookup (Tab, ClaveExit, until
// the price is shown), scale exchange (until the weight is shown: the input
// cleared, "p" written, the reply on the line, read and parsed), compose
// (from the print click to the hand-off, or to the click's return when the
// hand-off comes later: variables set, prepared, read back, journal entry)
// and spool (the hand-off itself: Qt's cupsPrintFile call, which returns
// once CUPS's scheduler has accepted the job and given its id). The hand-off is timed by this program's own
// cupsPrintFile, which Qt's CUPS plugin finds first and which passes the call
// on. The cycle ends when the print click returns (the clerk may go on); a
// station that hands the job off in the background accepts it later, and
// that time is shown too, as is the CPU time of the whole process (every
// thread, the embedded database engine's included) from Tab until the job
// was accepted. Each job is converted by cups-pdf, outside the timing, before
// the next cycle starts.
//
// With --protocol (8217, SICS, continuo) the simulator speaks that protocol at
// its usual line, and the exchange is set against the time its request and
// reply need on that line.
//
//   scripts/cups.sh start
//   bench_cycle [--cycles 50] [--protocol p|8217|SICS|continuo] [--printer PDF]
// (another printer than PDF only shows how a missing one is told)
// PESAVANTI_BENCH_ERP names a demo ERP folder to reuse.
#include "common/error.h"
#include "platform/hiveregistry.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "scale/scaleprotocol.h"
#include "scale/scalesettingsstore.h"
#include "station/searchedit.h"
#include "station/tform1.h"

#include "benchdemoerp.h"
#include "scalesimulator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <vector>

using namespace pesavanti;

// The hand-off to CUPS, timed: Qt's CUPS plugin resolves cupsPrintFile to
// this program's definition (exported), which calls the library's.
namespace {
// The hand-off may run on a thread of the station's own.
QElapsedTimer *handOffClock = nullptr;
std::atomic<qint64> handOffFrom = 0, handOffTo = 0;
std::atomic<int> handOffJob = 0;
} // namespace

extern "C" int cupsPrintFile(const char *name, const char *filename, const char *title,
                             int num_options, void *options)
{
    using Real = int (*)(const char *, const char *, const char *, int, void *);
    // The plugin loaded libcups privately: found by its handle, not RTLD_NEXT.
    static const Real real = [] {
        void *cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
        return cups ? reinterpret_cast<Real>(dlsym(cups, "cupsPrintFile")) : nullptr;
    }();
    if (!real)
        qFatal("libcups's cupsPrintFile is not loaded");
    handOffFrom = handOffClock ? handOffClock->nsecsElapsed() : 0;
    const int job = real(name, filename, title, num_options, options);
    handOffJob = job;
    handOffTo = handOffClock ? handOffClock->nsecsElapsed() : 0;
    return job;
}

namespace {

constexpr int ArticleCount = 100000;
constexpr int FirstCatalogueId = 101; // catalogue articles: main key 1000 + id

// The characters of one request and its reply for a weight of 1.234 kg, as
// the simulator sends them; a continuous scale sends a line every time its
// line allows, and the station waits for the first whole one.
std::pair<int, int> exchangeCharacters(const QString &protocol)
{
    if (protocol == QLatin1String("8217"))
        return {1, 8}; // W; STX 01.234 CR
    if (protocol == QLatin1String("SICS"))
        return {4, 19}; // SI CR LF; "S S      1.234 kg" CR LF
    if (protocol == QLatin1String("continuo"))
        return {0, 19}; // "ST,GS,+0001.234kg" CR LF
    return {1, 12}; // p; "  1.234 kg" CR LF
}

const QString Software = QStringLiteral("\\Software\\Orbisdale");

QString randomKey()
{
    const int id = FirstCatalogueId
        + int(QRandomGenerator::global()->bounded(ArticleCount - FirstCatalogueId));
    return QString::number(1000 + id);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// CPU time of the whole process, every thread, in ms.
double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Waits (outside the timing) until the printer's queue holds no job.
bool waitForEmptyQueue()
{
    for (int i = 0; i < 600; ++i) {
        QProcess lpstat;
        lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-o"), QStringLiteral("PDF")});
        lpstat.waitForFinished(10000);
        if (lpstat.readAllStandardOutput().trimmed().isEmpty())
            return true;
        QTest::qWait(50); // the station records each job's outcome meanwhile
    }
    return false;
}

// The numbers of the printer's completed jobs: CUPS forgets the oldest once
// its history is full, so jobs are told apart by number, not counted.
QList<int> completedJobs()
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"),
                 {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"),
                  QStringLiteral("PDF")});
    lpstat.waitForFinished(10000);
    QList<int> numbers;
    const QRegularExpression job(QStringLiteral("^PDF-(\\d+)\\s"),
                                 QRegularExpression::MultilineOption);
    auto found = job.globalMatch(QString::fromLocal8Bit(lpstat.readAllStandardOutput()));
    while (found.hasNext())
        numbers << found.next().captured(1).toInt();
    return numbers;
}

// How many of the printer's completed jobs came after those of `before`.
int completedSince(const QList<int> &before)
{
    const int last = before.isEmpty() ? 0 : *std::max_element(before.begin(), before.end());
    const QList<int> now = completedJobs();
    return int(std::count_if(now.begin(), now.end(), [last](int n) { return n > last; }));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int cycles = 50;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--cycles"));
        at >= 0 && at + 1 < arguments.size())
        cycles = arguments[at + 1].toInt();
    constexpr int WarmUp = 3;
    QString printer = QStringLiteral("PDF");
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--printer"));
        at >= 0 && at + 1 < arguments.size())
        printer = arguments[at + 1];
    QString protocolName = QStringLiteral("p");
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--protocol"));
        at >= 0 && at + 1 < arguments.size())
        protocolName = arguments[at + 1];
    const ScaleProtocol *protocol = nullptr;
    try {
        protocol = &scaleProtocol(protocolName);
    } catch (const Error &error) {
        std::fprintf(stderr, "bench_cycle: %s\n", qPrintable(error.message()));
        return 2;
    }
    const LineSettings line = protocol->line;
    const auto [requestCharacters, replyCharacters] = exchangeCharacters(protocol->name);
    const double characterMs = line.characterMicroseconds() / 1000.0;
    const double LineTimeMs = (requestCharacters + replyCharacters) * characterMs;

    const QString company = bench::companyDatabase(ArticleCount);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Reportes"));
    // The shipped weigh label: its EAN-13 is built from the station's
    // variables, so the read-back before the print finds the price in it.
    const QString labelFile = QStringLiteral("Etiqueta 60x40.fr3");
    if (!QFile::copy(QStringLiteral(PESAVANTI_SOURCE_DIR "/Reportes/") + labelFile,
                     dir.filePath(QStringLiteral("Reportes/") + labelFile)))
        qFatal("cannot copy the label template");

    ScaleSimulator scale;
    QStringList scaleArguments {QStringLiteral("--line"), line.text(), QStringLiteral("--weight"),
                                QStringLiteral("1.234"), QStringLiteral("--protocol"),
                                protocol->name};
    if (protocol->request.isEmpty()) // back to back, as fast as the line goes
        scaleArguments << QStringLiteral("--period")
                       << QString::number(std::max(1, int(replyCharacters * characterMs)));
    if (!scale.start(scaleArguments))
        qFatal("scale simulator: %s", qPrintable(scale.error()));

    HiveRegistry registry(dir.filePath(QStringLiteral("hive")));
    const auto store = [&](const QString &key, const QString &name, const QString &value) {
        EscribirRegistro(registry, RegistryRoot::LocalMachine, key, name, tipodato::Cadena, value);
    };
    // A clerk without privileges: after the price the focus is on the print button.
    store(QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Usuario"), QStringLiteral("usuario"),
          QStringLiteral("CAJERO1"));
    store(QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Puerto"), QStringLiteral("puerto"),
          scale.devicePath());
    store(QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta"), QStringLiteral("etiqueta"),
          labelFile);
    store(Software, QStringLiteral("Impresora"), printer);
    store(ScaleSettingsKey, QStringLiteral("protocolo"), protocol->name);

    QStringList prompts;
    Prompts::setResponder([&](Prompts::Kind, const QString &text) {
        prompts << text;
        return false;
    });

    station::TForm1 form(registry);
    form.IBDatabase1.open({company, QStringLiteral("SYSDBA"), QStringLiteral("x"), {}});
    form.show();
    QApplication::setActiveWindow(&form);
    if (!QTest::qWaitForWindowActive(&form))
        qFatal("the station window does not become active");
    form.carpetaPrograma = dir.path(); // the program's folder, where "Reportes" is
    if (!prompts.isEmpty())
        qFatal("station: %s", qPrintable(prompts.join(QLatin1Char('\n'))));

    QElapsedTimer timer;
    qint64 priceAt = 0, weightAt = 0;
    QEventLoop waitWeight;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &waitWeight, &QEventLoop::quit);
    QObject::connect(form.precio, &QLineEdit::textChanged, [&](const QString &text) {
        if (!text.isEmpty())
            priceAt = timer.nsecsElapsed();
    });
    QObject::connect(form.peso, &QLineEdit::textChanged, [&](const QString &text) {
        if (!text.isEmpty()) {
            weightAt = timer.nsecsElapsed();
            waitWeight.quit();
        }
    });

    if (!waitForEmptyQueue())
        qFatal("the queue of the printer PDF does not empty (scripts/cups.sh start)");
    const QList<int> jobsBefore = completedJobs();
    handOffClock = &timer;
    std::vector<double> lookup, exchange, compose, spool, total, accepted, cpu;
    int failed = 0, printed = 0;
    for (int i = 0; i < cycles + WarmUp; ++i) {
        form.NuevoArticulo();
        form.clave->setFocus(Qt::TabFocusReason);
        form.clave->setText(randomKey());
        prompts.clear();
        priceAt = weightAt = 0;
        // The clerk leaves the key field with Tab.
        const double cpuFrom = processCpuMs();
        timer.start();
        QTest::keyClick(form.clave, Qt::Key_Tab);
        if (priceAt == 0 || !prompts.isEmpty()) {
            std::fprintf(stderr, "lookup: %s\n", qPrintable(prompts.join(QLatin1Char(' '))));
            ++failed;
            continue;
        }
        giveUp.start(3000);
        if (weightAt == 0)
            waitWeight.exec();
        giveUp.stop();
        if (weightAt == 0) {
            std::fprintf(stderr, "no weight: [%s] [%s] %s\n", qPrintable(form.prueba->text()),
                         qPrintable(form.peso->text()), qPrintable(prompts.join(QLatin1Char(' '))));
            ++failed;
            continue;
        }
        handOffFrom = handOffTo = 0;
        handOffJob = 0;
        const qint64 printFrom = timer.nsecsElapsed();
        try {
            form.imprimirClick();
        } catch (const Error &error) {
            // No printer to print on (CUPS not running, "PDF" not installed):
            // every cycle would fail the same way.
            std::fprintf(stderr, "bench_cycle: %s (scripts/cups.sh start)\n",
                         qPrintable(error.message()));
            form.IBDatabase1.close();
            Prompts::setResponder({});
            return 1;
        }
        const qint64 printTo = timer.nsecsElapsed();
        // A job handed off in the background: accepted a little later.
        if (!QTest::qWaitFor([] { return handOffTo != 0; }, 10000))
            std::fprintf(stderr, "the job was not handed to CUPS\n");
        const double cpuTo = processCpuMs();
        if (handOffJob <= 0) {
            std::fprintf(stderr, "CUPS did not accept the job\n");
            ++failed;
            continue;
        }
        ++printed;
        if (!prompts.isEmpty()) {
            std::fprintf(stderr, "print: %s\n", qPrintable(prompts.join(QLatin1Char(' '))));
            ++failed;
            continue;
        }
        waitForEmptyQueue();
        if (i < WarmUp)
            continue;
        lookup.push_back(priceAt / 1e6);
        exchange.push_back((weightAt - priceAt) / 1e6);
        compose.push_back((std::min<qint64>(handOffFrom, printTo) - printFrom) / 1e6);
        spool.push_back((handOffTo - handOffFrom) / 1e6);
        total.push_back(printTo / 1e6);
        accepted.push_back(handOffTo / 1e6);
        cpu.push_back(cpuTo - cpuFrom);
    }
    const int jobs = completedSince(jobsBefore);

    std::printf("cycles %zu (failed %d), scale protocol %s at %s: request and reply on the "
                "line %.1f ms\n",
                total.size(), failed, qPrintable(protocol->name), qPrintable(line.text()),
                LineTimeMs);
    std::printf("part                                   median ms   max ms\n");
    std::printf("lookup (Tab to price shown)            %9.2f %8.2f\n", median(lookup),
                maximum(lookup));
    std::printf("scale exchange (price to weight shown) %9.2f %8.2f\n", median(exchange),
                maximum(exchange));
    std::printf("compose (click to hand-off or return)  %9.2f %8.2f\n", median(compose),
                maximum(compose));
    std::printf("spool (hand-off accepted by CUPS)      %9.2f %8.2f\n", median(spool),
                maximum(spool));
    std::printf("total (Tab to print click returned)    %9.2f %8.2f\n", median(total),
                maximum(total));
    std::printf("Tab to job accepted by CUPS            %9.2f %8.2f\n", median(accepted),
                maximum(accepted));
    std::printf("CPU, whole process, Tab to accepted    %9.2f %8.2f\n", median(cpu), maximum(cpu));
    std::printf("exchange beyond the line time          %9.2f\n", median(exchange) - LineTimeMs);
    std::printf("total beyond the line time             %9.2f\n", median(total) - LineTimeMs);
    std::printf("jobs handed to CUPS %d, completed by the queue %d\n", printed, jobs);
    form.IBDatabase1.close();
    Prompts::setResponder({});
    return failed == 0 && jobs >= printed ? 0 : 1;
}
