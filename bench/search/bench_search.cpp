// The article search dialogs on a company of 1,000,000 articles opened
// embedded: from "&Buscar" to the grid holding its first batch of rows (and,
// separately, to the grid painted), against the same statement with the same
// parameter run through the bare Firebird client, fetching the same number
// of rows (prepare, execute, fetch, free, commit, as the dialog's driver does
// for each search).
//
//   build-bench/bench/search/bench_search --benchmark_repetitions=7
//       --benchmark_report_aggregates_only=true
// PESAVANTI_BENCH_ERP names a demo ERP folder of 1,000,000 articles to reuse;
// otherwise one is made with `pesavanti-demo-erp --articles 1000000` in a
// temporary folder (about half a minute).
#include "erp/firebirddatabase.h"
#include "search/armarbusqueda.h"
#include "search/modelobusqueda.h"
#include "search/tfmbuscart.h"

#include "benchdemoerp.h"

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pesavanti;

namespace {

constexpr int ArticleCount = 1000000;
// Rows the grid's model reads at once (Qt's QSqlQueryModel batch); a shorter
// result is read to its end.
constexpr int FirstBatch = 256;

QString companyDatabase()
{
    return bench::companyDatabase(ArticleCount);
}

// A search as the clerk sets it up. The synthetic articles are named
// "<stem> <id>" with keys "<1000 + id>" and "7501<id>..." (EAN-13).
struct Caso {
    const char *nombre;
    bool porClave;
    bool coincidir;
    bool cualquierPosicion;
    const char *texto;
};

const Caso Casos[] = {
    // Every name holds a blank: a million matches, read along the name index.
    {"name_anywhere_1M_matches", false, false, true, " "},
    // The same walk over all million names for the 19 that hold "99999"
    // (38 rows: one per key).
    {"name_anywhere_19_matches", false, false, true, "99999"},
    // Every main key begins with "1": a million matches along the key index.
    {"key_prefix_1M_matches", true, false, false, "1"},
    // Keys 12345 and 123450 to 123459, case ignored: a walk over all keys.
    {"key_prefix_11_matches", true, false, false, "12345"},
    // The same with the case matched: the key index finds them directly.
    {"key_prefix_case_11_matches", true, true, false, "12345"},
};

// ---- The dialogs -------------------------------------------------------------

struct Dialogos {
    erp::FirebirdDatabase empresa {QStringLiteral("IBDatabase1")};
    search::TfmBuscArtClave porClave;
    search::TfmBuscArtNom porNombre;

    Dialogos()
    {
        empresa.open({companyDatabase(), QStringLiteral("SYSDBA"), QStringLiteral("x"), {}});
        for (search::TfmBuscArt *d : {static_cast<search::TfmBuscArt *>(&porClave),
                                      static_cast<search::TfmBuscArt *>(&porNombre)}) {
            d->setConexion(empresa.connectionName());
            d->Origen = QStringLiteral("3");
        }
    }

    search::TfmBuscArt &preparar(const Caso &caso)
    {
        search::TfmBuscArt &d
            = caso.porClave ? static_cast<search::TfmBuscArt &>(porClave) : porNombre;
        d.cbFiltro1->setChecked(caso.coincidir);
        d.cbFiltro2->setChecked(caso.cualquierPosicion);
        d.cbLineas->setChecked(false);
        if (!d.isVisible()) {
            d.show(); // runs the last search, untimed
            QCoreApplication::processEvents();
        }
        return d;
    }
};

// Made and destroyed by main(), while the application object exists.
std::unique_ptr<Dialogos> g_dialogos;

Dialogos &dialogos()
{
    return *g_dialogos;
}

// "&Buscar": the statement built and run, the first batch of rows in the
// grid's model, the grid reset on them with its first row current. With
// `pintar`, also the events that lay the grid out and paint it.
int buscarEnDialogo(search::TfmBuscArt &d, const QString &texto, bool pintar)
{
    d.eClave->setText(texto);
    d.bttnBuscarClick();
    if (pintar)
        QCoreApplication::processEvents();
    return d.dsBusca()->rowCount();
}

void BM_Dialog(benchmark::State &state, const Caso &caso, bool pintar)
{
    search::TfmBuscArt &d = dialogos().preparar(caso);
    const QString texto = QString::fromUtf8(caso.texto);
    QCoreApplication::processEvents();
    int filas = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(filas = buscarEnDialogo(d, texto, pintar));
    QCoreApplication::processEvents();
    state.counters["rows"] = filas;
}

// ---- The bare client -----------------------------------------------------------

struct Estado {
    ISC_STATUS_ARRAY vector {};
    void comprobar(const char *paso)
    {
        if (vector[0] == 1 && vector[1] != 0) {
            char texto[512];
            const ISC_STATUS *p = vector;
            fb_interpret(texto, sizeof texto, &p);
            throw std::runtime_error(std::string(paso) + ": " + texto);
        }
    }
};

struct Descriptor {
    std::vector<char> memoria;
    std::vector<std::vector<char>> datos;
    std::vector<short> nulos;

    explicit Descriptor(int columnas) : memoria(XSQLDA_LENGTH(columnas))
    {
        get()->version = SQLDA_VERSION1;
        get()->sqln = short(columnas);
    }
    XSQLDA *get() { return reinterpret_cast<XSQLDA *>(memoria.data()); }

    void reservar()
    {
        datos.resize(get()->sqld);
        nulos.resize(get()->sqld);
        for (int i = 0; i < get()->sqld; ++i) {
            XSQLVAR &var = get()->sqlvar[i];
            datos[i].resize(var.sqllen + sizeof(short));
            var.sqldata = datos[i].data();
            var.sqlind = &nulos[i];
        }
    }
};

class ClienteFirebird {
public:
    ClienteFirebird()
    {
        const QByteArray ruta = companyDatabase().toUtf8();
        const std::string dpb = bench::sysdbaUtf8Dpb();
        isc_attach_database(m_estado.vector, 0, ruta.constData(), &m_base, short(dpb.size()),
                            dpb.data());
        m_estado.comprobar("attach");
    }
    ~ClienteFirebird()
    {
        if (m_base)
            isc_detach_database(m_estado.vector, &m_base);
    }

    // The statement as the dialog runs it, with its one parameter bound by
    // position; reads `filas` rows, or to the end of a shorter result.
    int buscar(const QByteArray &sentencia, const QByteArray &patron, int filas)
    {
        isc_tr_handle transaccion = 0;
        isc_start_transaction(m_estado.vector, &transaccion, 1, &m_base, 0, nullptr);
        m_estado.comprobar("start transaction");
        isc_stmt_handle consulta = 0;
        isc_dsql_allocate_statement(m_estado.vector, &m_base, &consulta);
        m_estado.comprobar("allocate");

        Descriptor salida(4);
        isc_dsql_prepare(m_estado.vector, &transaccion, &consulta, 0, sentencia.constData(),
                         SQL_DIALECT_V6, salida.get());
        m_estado.comprobar("prepare");
        salida.reservar();

        Descriptor entrada(1);
        isc_dsql_describe_bind(m_estado.vector, &consulta, SQL_DIALECT_V6, entrada.get());
        m_estado.comprobar("describe bind");
        entrada.reservar();
        XSQLVAR &parametro = entrada.get()->sqlvar[0];
        const short largo = short(std::min<qsizetype>(patron.size(), parametro.sqllen));
        std::memcpy(parametro.sqldata, &largo, sizeof largo);
        std::memcpy(parametro.sqldata + sizeof largo, patron.constData(), size_t(largo));
        parametro.sqltype = SQL_VARYING | 1;
        *parametro.sqlind = 0;

        isc_dsql_execute(m_estado.vector, &transaccion, &consulta, SQL_DIALECT_V6, entrada.get());
        m_estado.comprobar("execute");
        int leidas = 0;
        while (leidas < filas
               && isc_dsql_fetch(m_estado.vector, &consulta, SQL_DIALECT_V6, salida.get()) == 0)
            ++leidas;
        isc_dsql_free_statement(m_estado.vector, &consulta, DSQL_drop);
        m_estado.comprobar("free");
        isc_commit_transaction(m_estado.vector, &transaccion);
        m_estado.comprobar("commit");
        return leidas;
    }

private:
    Estado m_estado;
    isc_db_handle m_base = 0;
};

std::unique_ptr<ClienteFirebird> g_cliente;

ClienteFirebird &cliente()
{
    return *g_cliente;
}

void BM_Baseline(benchmark::State &state, const Caso &caso)
{
    // The statement comes from the dialog itself.
    search::TfmBuscArt &d = dialogos().preparar(caso);
    const int filas = buscarEnDialogo(d, QString::fromUtf8(caso.texto), true);
    const search::SentenciaBusqueda &s = d.sentencia();
    const QString nombre = s.parametros.front().first;
    const QByteArray sentencia
        = QString(s.texto()).replace(QLatin1Char(':') + nombre, QStringLiteral("?")).toUtf8();
    const QByteArray patron = s.parametros.front().second.toString().toUtf8();
    d.reject(); // closed, the dialog holds no statement open

    int leidas = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(leidas = cliente().buscar(sentencia, patron, FirstBatch));
    if (leidas != filas)
        state.SkipWithError("the bare client read another number of rows");
    state.counters["rows"] = leidas;
}

// Prints the console table, then the ratio of the dialog's median (or single
// time) over the bare client's for each search.
class Informe : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool mediana
                = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool unica = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (mediana || unica)
                m_medianas[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void imprimirRazones() const
    {
        std::printf("\n%-28s %10s %10s %7s %12s %7s\n", "search (medians, ms)", "bare", "dialog",
                    "ratio", "and painted", "ratio");
        for (const Caso &caso : Casos) {
            const double base = mediana("baseline/", caso);
            const double dialogo = mediana("dialog/", caso);
            const double pintado = mediana("dialog_painted/", caso);
            if (base <= 0 || dialogo <= 0 || pintado <= 0)
                continue;
            std::printf("%-28s %10.3f %10.3f %7.2f %12.3f %7.2f\n", caso.nombre, base, dialogo,
                        dialogo / base, pintado, pintado / base);
        }
    }

private:
    double mediana(const char *tipo, const Caso &caso) const
    {
        const auto it = m_medianas.find(std::string(tipo) + caso.nombre);
        return it == m_medianas.end() ? 0 : it->second;
    }

    std::map<std::string, double> m_medianas;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    for (const Caso &caso : Casos) {
        // Each search runs back to back: the bare client, then the dialog.
        benchmark::RegisterBenchmark((std::string("baseline/") + caso.nombre).c_str(), BM_Baseline,
                                     caso)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (const bool pintar : {false, true}) {
            benchmark::RegisterBenchmark(
                (std::string(pintar ? "dialog_painted/" : "dialog/") + caso.nombre).c_str(),
                BM_Dialog, caso, pintar)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    g_dialogos = std::make_unique<Dialogos>();
    g_cliente = std::make_unique<ClienteFirebird>();
    Informe informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    informe.imprimirRazones();
    benchmark::Shutdown();
    g_cliente.reset();
    g_dialogos.reset();
    return 0;
}
