// Many counters, one server: stations pricing articles at the same time
// against one Firebird server, each with its own connection, running the
// station's lookup as the station runs it (key, main key, article and price,
// status in one short transaction; price with tax in a second one), with
// random keys. Every price is checked against the one read up front through a
// separate connection. Optionally the server is restarted in the middle: each
// station must recover by itself.
//
//   bench_counters [--stations 20] [--seconds 60] [--restart-at SECONDS]
//                  [--server HOST/PORT] [--password masterkey]
//
// The server is a private instance that scripts/fbserver.sh runs, by default
// one of the benchmark's own (PESAVANTI_FBSERVER_DIR /tmp/pesavanti-fbbench-UID,
// PESAVANTI_FBSERVER_PORT 3061, so that the restart leaves the tests' server
// alone); the restart runs `scripts/fbserver.sh stop` and `start`. PESAVANTI_BENCH_ERP
// names a demo ERP folder the server can reach, to reuse between runs;
// otherwise one with 100,000 articles is made under /tmp (mode 0777) with
// pesavanti-demo-erp, which closes it before the server opens it.
#include "common/error.h"
#include "erp/articulos.h"
#include "erp/firebirddatabase.h"
#include "erp/shorttransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pesavanti;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ArticleCount = 100000;
// After a failed lookup a station waits this long before the next one (a
// clerk reads the message first; and no station spins while the server is down).
constexpr auto PauseAfterError = std::chrono::milliseconds(100);

struct Options {
    int stations = 20;
    double seconds = 60;
    double restartAt = -1; // < 0: no restart
    QString server; // empty: the address of the instance that fbserver.sh runs
    QString password = QStringLiteral("masterkey");
};

struct Expected {
    int id = 0;
    QString estatus;
    double precio = 0; // with taxes, as the procedure gives it
};

struct StationResult {
    std::vector<double> latenciesMs; // successful lookups
    long errors = 0;
    long errorsOutsideOutage = 0;
    long wrongPrices = 0;
    std::map<QString, long> messages;
    double lastErrorAt = -1; // seconds since the start
    double firstSuccessAfterRestart = -1; // seconds since the start
    double lastSuccessAt = -1; // seconds since the start
};

struct Shared {
    QString database; // host/port:path
    Options options;
    std::vector<QString> keys;
    QHash<QString, Expected> expected;
    Clock::time_point start;
    std::atomic<bool> stop {false};
    // The outage: from the stop command to the server answering again (set
    // by the restarting thread; seconds since the start).
    std::atomic<double> outageFrom {-1};
    std::atomic<double> outageTo {-1};
};

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

QString makeCompany()
{
    QString dir = qEnvironmentVariable("PESAVANTI_BENCH_ERP");
    if (!dir.isEmpty())
        return dir + QStringLiteral("/DELICIAS.fdb");
    static QTemporaryDir folder(QStringLiteral("/tmp/pesavanti-bench-counters-XXXXXX"));
    QFile::setPermissions(folder.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                              | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                              | QFile::WriteOther | QFile::ExeOther);
    dir = folder.filePath(QStringLiteral("erp"));
    std::fprintf(stderr, "Making the demo company (%d articles) in %s...\n", ArticleCount,
                 qPrintable(dir));
    QProcess tool;
    tool.start(QStringLiteral(PESAVANTI_DEMO_ERP_EXE),
               {QStringLiteral("--data-dir"), dir, QStringLiteral("--articles"),
                QString::number(ArticleCount)});
    if (!tool.waitForFinished(1800000) || tool.exitCode() != 0)
        qFatal("demo ERP: %s", tool.readAllStandardError().constData());
    return dir + QStringLiteral("/DELICIAS.fdb");
}

// Every key of the company with the article, status and price it must give,
// read through one connection of its own.
void readExpected(Shared &shared)
{
    erp::FirebirdDatabase db(QStringLiteral("expected"));
    db.open({shared.database, QStringLiteral("SYSDBA"), shared.options.password, {}});
    db.startTransaction();
    {
        QSqlQuery all(db.handle());
        all.setForwardOnly(true);
        if (!all.exec(QStringLiteral(
                "SELECT C.CLAVE_ARTICULO, A.ARTICULO_ID, A.ESTATUS, B.PRECIO FROM "
                "CLAVES_ARTICULOS C JOIN ARTICULOS A ON (A.ARTICULO_ID = C.ARTICULO_ID) "
                "LEFT JOIN PRECIOS_ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID AND "
                "B.PRECIO_EMPRESA_ID = 42)")))
            qFatal("expected prices: %s", qPrintable(all.lastError().text()));
        QSqlQuery withTax(db.handle());
        withTax.prepare(QStringLiteral("EXECUTE PROCEDURE PRECIO_CON_IMPTO(?, ?, 'N', 'P', 'S')"));
        QHash<int, double> priceOf;
        while (all.next()) {
            const QString key = all.value(0).toString();
            Expected e;
            e.id = all.value(1).toInt();
            e.estatus = all.value(2).toString();
            const double list = all.value(3).toDouble();
            if (list != 0) {
                auto cached = priceOf.constFind(e.id);
                if (cached == priceOf.constEnd()) {
                    withTax.bindValue(0, e.id);
                    withTax.bindValue(1, list);
                    if (!withTax.exec() || !withTax.next())
                        qFatal("price with tax: %s", qPrintable(withTax.lastError().text()));
                    cached = priceOf.insert(e.id, withTax.value(0).toDouble());
                    withTax.finish();
                }
                e.precio = *cached;
            }
            shared.keys.push_back(key);
            shared.expected.insert(key, e);
        }
    }
    db.commit();
}

void runStation(Shared &shared, int number, StationResult &result)
{
    static const bool verbose = qEnvironmentVariableIsSet("PESAVANTI_BENCH_VERBOSE");
    const QString name = QStringLiteral("station%1").arg(number);
    {
        erp::FirebirdDatabase db(name);
        erp::ConsultasArticulos consultas(db);
        std::mt19937 random(1000 + number);
        std::uniform_int_distribution<size_t> pick(0, shared.keys.size() - 1);
        bool opened = false;

        // The station's own wrapper: a short client transaction for the
        // lookups' prepared statements.
        const auto enBase = [&](auto &&action) {
            return erp::inShortTransaction(db, action,
                                           erp::FirebirdDatabase::TransactionKind::Client);
        };

        while (!shared.stop.load()) {
            const QString &key = shared.keys[pick(random)];
            const Expected expected = shared.expected.value(key);
            const auto started = Clock::now();
            try {
                if (!opened) {
                    db.open(
                        {shared.database, QStringLiteral("SYSDBA"), shared.options.password, {}});
                    opened = true;
                }
                const auto [encontrado, estatus] = enBase([&] {
                    const erp::ArticuloEncontrado found = erp::BuscarPorClave(consultas, key);
                    return std::pair(found, erp::EstatusArticulo(consultas, found.id));
                });
                double precio = 0;
                if (encontrado.precioLista != 0)
                    precio = enBase([&] {
                        return erp::PrecioConImpuesto(consultas, encontrado.id,
                                                      encontrado.precioLista);
                    });
                const double ms
                    = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                result.latenciesMs.push_back(ms);
                if (encontrado.id != expected.id || estatus != expected.estatus
                    || std::abs(precio - expected.precio) > 1e-9) {
                    ++result.wrongPrices;
                    if (result.wrongPrices <= 3)
                        std::fprintf(stderr,
                                     "station %d: key %s gave article %d status %s price %.4f, "
                                     "expected %d %s %.4f\n",
                                     number, qPrintable(key), encontrado.id, qPrintable(estatus),
                                     precio, expected.id, qPrintable(expected.estatus),
                                     expected.precio);
                }
                const double now = secondsSince(shared.start);
                if (result.lastErrorAt >= 0 && result.firstSuccessAfterRestart < 0
                    && shared.outageFrom.load() >= 0)
                    result.firstSuccessAfterRestart = now;
                result.lastSuccessAt = now;
            } catch (const Error &error) {
                const double now = secondsSince(shared.start);
                ++result.errors;
                ++result.messages[error.message()];
                if (verbose)
                    std::fprintf(stderr, "%.3f station %d: %s\n", now, number,
                                 qPrintable(error.message()));
                result.lastErrorAt = now;
                const double from = shared.outageFrom.load();
                const double to = shared.outageTo.load();
                // A lookup that began before the server came back may still
                // report the outage.
                const double began = std::chrono::duration<double>(started - shared.start).count();
                if (from < 0 || now < from || (to >= 0 && began > to + 0.001))
                    ++result.errorsOutsideOutage;
                std::this_thread::sleep_for(PauseAfterError);
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
}

double percentile(std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t index = std::min(sorted.size() - 1, size_t(std::ceil(p * sorted.size())) - 1);
    return sorted[index];
}

bool fbserver(const char *command, QString *output = nullptr)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(PESAVANTI_SOURCE_DIR "/scripts/fbserver.sh"),
                 {QString::fromLatin1(command)});
    const bool ok = script.waitForFinished(60000) && script.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(script.readAllStandardOutput()).trimmed();
    return ok;
}

Options parse(const QStringList &arguments)
{
    Options o;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments[i];
        const QString &value = arguments[i + 1];
        if (name == QLatin1String("--stations"))
            o.stations = value.toInt();
        else if (name == QLatin1String("--seconds"))
            o.seconds = value.toDouble();
        else if (name == QLatin1String("--restart-at"))
            o.restartAt = value.toDouble();
        else if (name == QLatin1String("--server"))
            o.server = value;
        else if (name == QLatin1String("--password"))
            o.password = value;
        else
            qFatal("unknown option %s", qPrintable(name));
    }
    if (o.stations < 1 || o.seconds <= 0)
        qFatal("bad --stations or --seconds");
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A server instance of its own unless told otherwise: the restart must
    // not pull the server from under tests running at the same time.
    if (qEnvironmentVariableIsEmpty("PESAVANTI_FBSERVER_DIR"))
        qputenv("PESAVANTI_FBSERVER_DIR",
                QByteArray("/tmp/pesavanti-fbbench-") + QByteArray::number(uint(getuid())));
    if (qEnvironmentVariableIsEmpty("PESAVANTI_FBSERVER_PORT"))
        qputenv("PESAVANTI_FBSERVER_PORT", "3061");
    Shared shared;
    shared.options = parse(QCoreApplication::arguments());
    if (!fbserver("start"))
        qFatal("the Firebird server does not start (scripts/fbserver.sh start)");
    if (shared.options.server.isEmpty() && !fbserver("address", &shared.options.server))
        qFatal("scripts/fbserver.sh address failed");
    shared.database = shared.options.server + QLatin1Char(':') + makeCompany();
    std::fprintf(stderr, "Reading the expected prices through %s...\n",
                 qPrintable(shared.database));
    readExpected(shared);
    std::fprintf(stderr, "%zu keys. %d stations for %.0f s%s.\n", shared.keys.size(),
                 shared.options.stations, shared.options.seconds,
                 shared.options.restartAt >= 0 ? ", server restarted in the middle" : "");

    std::vector<StationResult> results(shared.options.stations);
    std::vector<std::thread> threads;
    shared.start = Clock::now();
    for (int i = 0; i < shared.options.stations; ++i)
        threads.emplace_back(runStation, std::ref(shared), i, std::ref(results[i]));

    if (shared.options.restartAt >= 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(shared.options.restartAt));
        shared.outageFrom = secondsSince(shared.start);
        const bool stopped = fbserver("stop");
        const double stoppedAt = secondsSince(shared.start);
        const bool started = fbserver("start");
        shared.outageTo = secondsSince(shared.start);
        std::fprintf(stderr, "Server %s (at %.2f s) and %s: down from %.2f s to %.2f s.\n",
                     stopped ? "stopped" : "NOT stopped", stoppedAt,
                     started ? "started" : "NOT started", shared.outageFrom.load(),
                     shared.outageTo.load());
    }
    const double remaining = shared.options.seconds - secondsSince(shared.start);
    if (remaining > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
    shared.stop = true;
    for (std::thread &t : threads)
        t.join();
    const double elapsed = secondsSince(shared.start);

    std::vector<double> all;
    long errors = 0, outside = 0, wrong = 0, recovered = 0, hit = 0, pricingAfter = 0;
    double slowestRecovery = 0;
    std::map<QString, long> messages;
    for (const StationResult &r : results) {
        all.insert(all.end(), r.latenciesMs.begin(), r.latenciesMs.end());
        errors += r.errors;
        outside += r.errorsOutsideOutage;
        wrong += r.wrongPrices;
        for (const auto &[text, count] : r.messages)
            messages[text] += count;
        if (r.lastSuccessAt > shared.outageTo.load())
            ++pricingAfter;
        if (r.errors > 0 && shared.outageFrom.load() >= 0) {
            ++hit;
            // Recovered: it priced again after its last error.
            if (r.firstSuccessAfterRestart >= 0 && r.lastSuccessAt > r.lastErrorAt) {
                ++recovered;
                slowestRecovery = std::max(slowestRecovery,
                                           r.firstSuccessAfterRestart - shared.outageTo.load());
            }
        }
    }
    std::sort(all.begin(), all.end());
    std::printf("stations %d, %.1f s, lookups %zu, %.0f lookups/s\n", shared.options.stations,
                elapsed, all.size(), double(all.size()) / elapsed);
    std::printf("latency ms: median %.2f, p99 %.2f, max %.2f\n", percentile(all, 0.5),
                percentile(all, 0.99), all.empty() ? 0.0 : all.back());
    std::printf("errors %ld (outside the outage %ld), wrong results %ld\n", errors, outside, wrong);
    for (const auto &[text, count] : messages)
        std::printf("  %6ld x %s\n", count, qPrintable(text));
    if (shared.options.restartAt >= 0)
        std::printf("server down %.2f s .. %.2f s; stations that saw it %ld, recovered by "
                    "themselves %ld, last one %.2f s after the server was back; stations pricing "
                    "after it %ld of %d\n",
                    shared.outageFrom.load(), shared.outageTo.load(), hit, recovered,
                    slowestRecovery, pricingAfter, shared.options.stations);
    const bool ok = wrong == 0 && outside == 0 && recovered == hit
        && (shared.options.restartAt < 0 || pricingAfter == shared.options.stations);
    return ok ? 0 : 1;
}
