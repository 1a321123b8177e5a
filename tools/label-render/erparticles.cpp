/*
 * Opens the ERP's article data for the label tool as a data source. openErpArticles first turns
 * the command-line ERP settings into an article selection. ErpArticles then reads the station's
 * saved connection and the password from standard input, asks the system database which company
 * the user may open, and opens that company database. A price-change file switches the result from
 * the selected articles to those whose price differs from their shelf label. Warnings from
 * whichever source is built are appended to the caller's list.
 */
#include "erparticles.h"

#include "common/error.h"
#include "erp/acceso.h"
#include "erp/statement.h"
#include "erpdata/articulosdatos.h"
#include "erpdata/cambiosdeprecio.h"
#include "platform/sharedsettings.h"

#include <QTextStream>

#include <cstdio>

namespace pesavanti::labelrender {

namespace {

// Reads exactly one line; at end of input readLine returns an empty string, which is then used as
// the password.
QString readPassword()
{
    QTextStream in(stdin);
    return in.readLine();
}

// The company database stays open as long as the source that read it: the
// rows are read at once, so only the source is kept. The user reaches the
// company as through the login: the system database says which companies
// the user may open.
class ErpArticles {
public:
    // Order matters: the station registry gives the data paths for the connection name, and the
    // password is read once and used for both databases. The system database must be opened and
    // queried before the company name is known; it lives only in the inner block.
    explicit ErpArticles(const ErpSetting &setting)
    {
        const std::unique_ptr<Registry> registry = openStationRegistry();
        const erp::RutaDeDatos ruta = erp::leerRutaDeDatos(*registry, setting.connection);
        const QString password = readPassword();
        QString company;
        {
            erp::FirebirdDatabase system(QStringLiteral("label-render-sistema"));
            openOrTell(system, erp::parametrosDeConexion(ruta.baseDelSistema(), setting.user,
                                                         password));
            system.startTransaction();
            erp::Statement query(system.connectionName());
            // empresaPermitida resolves, from the system database, the company to open for the
            // requested one; the statement is closed and the transaction committed before the
            // block ends.
            company = erp::empresaPermitida(system, query, setting.user, setting.company);
            query.close();
            system.commit();
        }
        openOrTell(m_database,
                   erp::parametrosDeConexion(ruta.baseDeEmpresa(company), setting.user, password));
    }
    erp::FirebirdDatabase &database() { return m_database; }

private:
    // A database that does not open is told as the login tells it.
    static void openOrTell(erp::FirebirdDatabase &database,
                           const erp::FirebirdDatabase::Parameters &parameters)
    {
        try {
            // Any Error from opening is rethrown with the message mensajeDeErrorDeConexion builds
            // from it, so connection failures read as they do at login.
            database.open(parameters);
        } catch (const Error &error) {
            throw Error(erp::mensajeDeErrorDeConexion(error.message()));
        }
    }

    erp::FirebirdDatabase m_database {QStringLiteral("label-render-empresa")};
};

} // namespace

std::shared_ptr<const labels::data::DataSource> openErpArticles(const ErpSetting &setting,
                                                                QStringList &warnings)
{
    erpdata::SeleccionArticulos selection;
    using Tipo = erpdata::SeleccionArticulos::Tipo;
    // Only one selection applies, tried in this order: keys, then a key range, then a name
    // fragment; with none of them the selection keeps its default tipo. With only --desde, hasta
    // copies desde, so "--desde 1001" selects just 1001.
    if (!setting.keys.isEmpty()) {
        selection.tipo = Tipo::Claves;
        selection.claves = setting.keys;
    } else if (!setting.keyFrom.isEmpty() || !setting.keyTo.isEmpty()) {
        selection.tipo = Tipo::Rango;
        selection.desde = setting.keyFrom;
        selection.hasta = setting.keyTo.isEmpty() ? setting.keyFrom : setting.keyTo;
    } else if (!setting.nameContains.isEmpty()) {
        selection.tipo = Tipo::Nombre;
        selection.nombre = setting.nameContains;
    }
    // The databases are opened before --fecha is checked, so a bad date is reported only after the
    // password was read and the connections succeeded.
    ErpArticles erp(setting);
    if (!setting.shelfLabels.isEmpty()) {
        QDate date = QDate::currentDate();
        if (!setting.shelfDate.isEmpty()) {
            // The text must match dd/MM/yyyy with two-digit day and month; without --fecha,
            // today's date is used for shelf rows without their own date.
            date = QDate::fromString(setting.shelfDate, QStringLiteral("dd/MM/yyyy"));
            if (!date.isValid())
                throw Error(QStringLiteral("La fecha «%1» no es válida (dd/mm/aaaa).")
                                .arg(setting.shelfDate));
        }
        const erpdata::UltimasEtiquetasCsv shelves(setting.shelfLabels, date);
        // When a price-change file is given, the key, range and name selection built above is not
        // used.
        auto changes = std::make_shared<erpdata::CambiosDePrecio>(erp.database(), shelves);
        warnings << changes->avisos();
        return changes;
    }
    auto source = std::make_shared<erpdata::ArticulosDatos>(erp.database(), selection);
    warnings << source->avisos();
    return source;
}

} // namespace pesavanti::labelrender
