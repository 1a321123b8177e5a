// Pricing an article in the label station: from leaving the key field to the
// price shown, on a company of 100,000 articles opened embedded, against the
// same five statements run through the bare Firebird client in the same two
// short transactions (article, then price) as the station, both sides with
// their statements prepared once and reused.
//
//   build-bench/bench/station/bench_pricing [--benchmark_repetitions=5]
// PESAVANTI_BENCH_ERP names a demo ERP folder to reuse; otherwise one is made
// with `pesavanti-demo-erp --articles 100000` in a temporary folder.
#include "erp/articulos.h"
#include "erp/shorttransaction.h"
#include "platform/hiveregistry.h"
#include "station/searchedit.h"
#include "station/tform1.h"

#include "benchdemoerp.h"

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using namespace pesavanti;

namespace {

constexpr int ArticleCount = 100000;
constexpr int FirstCatalogueId = 101; // catalogue articles: main key 1000 + id

QString companyDatabase()
{
    return bench::companyDatabase(ArticleCount);
}

QString randomKey()
{
    const int id = FirstCatalogueId
        + int(QRandomGenerator::global()->bounded(ArticleCount - FirstCatalogueId));
    return QString::number(1000 + id);
}

// ---- the station: ClaveExit until the price is shown ----

void BM_StationClaveExit(benchmark::State &state)
{
    QTemporaryDir dir;
    HiveRegistry registry(dir.filePath(QStringLiteral("hive")));
    station::TForm1 form(registry);
    // No transaction is held open: ClaveExit runs its reads in short
    // transactions of their own, as at the counter.
    form.IBDatabase1.open({companyDatabase(), QStringLiteral("SYSDBA"), QStringLiteral("x"), {}});
    // A scale when one is named (PESAVANTI_BENCH_SCALE, e.g. the simulator's
    // device); otherwise the weight request after the price fails.
    form.ComPort.setPortName(qEnvironmentVariable("PESAVANTI_BENCH_SCALE",
                                                  QStringLiteral("/dev/pesavanti-bench-no-scale")));

    QElapsedTimer timer;
    qint64 shownAt = 0;
    QObject::connect(form.precio, &QLineEdit::textChanged, [&](const QString &text) {
        if (!text.isEmpty())
            shownAt = timer.nsecsElapsed();
    });
    for (auto _ : state) {
        form.NuevoArticulo();
        form.clave->setText(randomKey());
        shownAt = 0;
        timer.start();
        try {
            form.ClaveExit();
        } catch (const std::exception &) {
            // The weight request after the price fails: no scale here.
        }
        if (shownAt == 0)
            state.SkipWithError("the price was not shown");
        state.SetIterationTime(double(shownAt) / 1e9);
    }
}
BENCHMARK(BM_StationClaveExit)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- the station's five statements alone, through the same objects ----

void BM_StationStatements(benchmark::State &state)
{
    erp::FirebirdDatabase database(QStringLiteral("bench"));
    database.open({companyDatabase(), QStringLiteral("SYSDBA"), QStringLiteral("x"), {}});
    erp::ConsultasArticulos consultas(database);
    constexpr auto client = erp::FirebirdDatabase::TransactionKind::Client;
    for (auto _ : state) {
        const QString key = randomKey();
        const auto started = std::chrono::steady_clock::now();
        // The station's two short transactions: the article, then its price.
        const erp::ArticuloEncontrado found = erp::inShortTransaction(
            database,
            [&] {
                const erp::ArticuloEncontrado article = erp::BuscarPorClave(consultas, key);
                benchmark::DoNotOptimize(erp::EstatusArticulo(consultas, article.id));
                return article;
            },
            client);
        benchmark::DoNotOptimize(erp::inShortTransaction(
            database,
            [&] { return erp::PrecioConImpuesto(consultas, found.id, found.precioLista); },
            client));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(BM_StationStatements)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---- baseline: the bare Firebird client ----

struct Status {
    ISC_STATUS vector[20] = {};
    void check(const char *what)
    {
        if (vector[0] == 1 && vector[1]) {
            char text[512];
            const ISC_STATUS *p = vector;
            fb_interpret(text, sizeof text, &p);
            throw std::runtime_error(std::string(what) + ": " + text);
        }
    }
};

// An input or output descriptor with room for its values.
struct Sqlda {
    std::vector<char> memory;
    XSQLDA *da = nullptr;
    std::vector<std::vector<char>> buffers;
    std::vector<short> nulls;

    explicit Sqlda(int count)
        : memory(XSQLDA_LENGTH(count)), da(reinterpret_cast<XSQLDA *>(memory.data()))
    {
        std::memset(memory.data(), 0, memory.size());
        da->version = SQLDA_VERSION1;
        da->sqln = short(count);
    }
    void allocate()
    {
        buffers.resize(da->sqld);
        nulls.resize(da->sqld);
        for (int i = 0; i < da->sqld; ++i) {
            XSQLVAR &var = da->sqlvar[i];
            const int length = (var.sqltype & ~1) == SQL_VARYING ? var.sqllen + 2 : var.sqllen;
            buffers[i].resize(length + 8);
            var.sqldata = buffers[i].data();
            var.sqlind = &nulls[i];
        }
    }
};

using Param = std::variant<int, double, std::string>;

// One statement prepared once on the attachment, run again at every use: the
// client at its best.
class BareStatement {
public:
    BareStatement(isc_db_handle *db, isc_tr_handle *tr, const char *sql) : m_out(8)
    {
        Status status;
        isc_dsql_allocate_statement(status.vector, db, &m_stmt);
        status.check("allocate");
        isc_dsql_prepare(status.vector, tr, &m_stmt, 0, sql, 3, m_out.da);
        status.check("prepare");
        if (m_out.da->sqld > m_out.da->sqln)
            throw std::runtime_error("too many columns");
        m_out.allocate();
        char typeItem[] = {isc_info_sql_stmt_type};
        char typeBuffer[16];
        isc_dsql_sql_info(status.vector, &m_stmt, sizeof typeItem, typeItem, sizeof typeBuffer,
                          typeBuffer);
        status.check("info");
        m_procedure = isc_vax_integer(typeBuffer + 3, short(isc_vax_integer(typeBuffer + 1, 2)))
            == isc_info_sql_stmt_exec_procedure;
    }
    ~BareStatement()
    {
        Status status;
        isc_dsql_free_statement(status.vector, &m_stmt, DSQL_drop);
    }

    // Runs the statement and fetches its first row.
    void firstRow(isc_tr_handle *tr, const std::vector<Param> &params)
    {
        Status status;
        Sqlda in(int(params.size()));
        std::vector<std::string> texts;
        texts.reserve(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            XSQLVAR &var = in.da->sqlvar[i];
            if (const int *value = std::get_if<int>(&params[i])) {
                var.sqltype = SQL_LONG;
                var.sqllen = sizeof(ISC_LONG);
                var.sqldata = reinterpret_cast<char *>(const_cast<int *>(value));
            } else if (const double *number = std::get_if<double>(&params[i])) {
                var.sqltype = SQL_DOUBLE;
                var.sqllen = sizeof(double);
                var.sqldata = reinterpret_cast<char *>(const_cast<double *>(number));
            } else {
                texts.push_back(std::get<std::string>(params[i]));
                var.sqltype = SQL_TEXT;
                var.sqllen = short(texts.back().size());
                var.sqldata = texts.back().data();
            }
        }
        in.da->sqld = short(params.size());
        if (m_procedure) {
            isc_dsql_execute2(status.vector, tr, &m_stmt, 3, in.da, m_out.da);
            status.check("execute procedure");
        } else {
            isc_dsql_execute(status.vector, tr, &m_stmt, 3, in.da);
            status.check("execute");
            isc_dsql_fetch(status.vector, &m_stmt, 3, m_out.da);
            isc_dsql_free_statement(status.vector, &m_stmt, DSQL_close);
            status.check("close");
        }
        benchmark::DoNotOptimize(m_out.buffers);
    }

private:
    isc_stmt_handle m_stmt = 0;
    Sqlda m_out;
    bool m_procedure = false;
};

void BM_BareClientFiveStatements(benchmark::State &state)
{
    const QByteArray path = companyDatabase().toUtf8();
    Status status;
    isc_db_handle db = 0;
    const std::string dpb = bench::sysdbaUtf8Dpb();
    isc_attach_database(status.vector, 0, path.constData(), &db, short(dpb.size()), dpb.data());
    status.check("attach");
    const auto start = [&](isc_tr_handle &tr) {
        isc_start_transaction(status.vector, &tr, 1, &db, 0, nullptr);
        status.check("start transaction");
    };
    const auto commit = [&](isc_tr_handle &tr) {
        isc_commit_transaction(status.vector, &tr);
        status.check("commit");
    };
    {
        // Prepared once for the whole run.
        isc_tr_handle tr = 0;
        start(tr);
        BareStatement byKey(&db, &tr,
                            "SELECT ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = ?");
        BareStatement mainKey(&db, &tr, "SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(?)");
        BareStatement article(&db, &tr,
                              "SELECT B.PRECIO, A.ARTICULO_ID, A.NOMBRE\nFROM ARTICULOS A\nLEFT "
                              "JOIN PRECIOS_ARTICULOS B ON (A.ARTICULO_ID = B.ARTICULO_ID AND "
                              "PRECIO_EMPRESA_ID = 42)\nWHERE A.ARTICULO_ID = ? ");
        BareStatement estatus(&db, &tr, "SELECT ESTATUS FROM ARTICULOS WHERE ARTICULO_ID = ? ");
        BareStatement price(&db, &tr, "EXECUTE PROCEDURE PRECIO_CON_IMPTO(?, ?, 'N', 'P', 'S')");
        commit(tr);

        for (auto _ : state) {
            const std::string key = randomKey().toStdString();
            const auto started = std::chrono::steady_clock::now();
            const int id = std::stoi(key) - 1000;
            // The same transaction work as the station: one short transaction
            // for the article, one for its price.
            start(tr);
            byKey.firstRow(&tr, {key});
            mainKey.firstRow(&tr, {id});
            article.firstRow(&tr, {id});
            estatus.firstRow(&tr, {id});
            commit(tr);
            start(tr);
            price.firstRow(&tr, {id, 100.0});
            commit(tr);
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
    }
    isc_detach_database(status.vector, &db);
}
BENCHMARK(BM_BareClientFiveStatements)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    companyDatabase(); // made before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
