// The lookups' statements, prepared once on a connection and run again at
// every lookup: each lookup reads what the ERP has committed before it, a
// connection opened again gets its statements prepared anew, and a statement
// refuses to run outside a transaction.
#include "erp/articulos.h"
#include "erp/firebirddatabase.h"
#include "erp/shorttransaction.h"

#include "demoerp.h"
#include "demofixtures.h"
#include "erpquery.h"
#include "errorof.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
namespace demo = pesavanti::demoerp;

namespace {

constexpr auto Client = erp::FirebirdDatabase::TransactionKind::Client;

// One lookup's results; precio stays 0 when no price is computed.
struct Priced {
    erp::ArticuloEncontrado articulo;
    QString estatus;
    double precio = 0;
};

// The station's lookup by key: the article, then its price, each in a short
// client transaction of its own.
Priced lookUp(erp::FirebirdDatabase &database, erp::ConsultasArticulos &consultas,
              const QString &clave)
{
    // The article and its status are read in one transaction, and the price in a second one that
    // needs the id the first one found.
    Priced priced;
    erp::inShortTransaction(
        database,
        [&] {
            priced.articulo = erp::BuscarPorClave(consultas, clave);
            priced.estatus = erp::EstatusArticulo(consultas, priced.articulo.id);
        },
        Client);
    // inShortTransaction hands back the lambda's value, which becomes the lookup's price.
    priced.precio = erp::inShortTransaction(
        database,
        [&] {
            return erp::PrecioConImpuesto(consultas, priced.articulo.id,
                                          priced.articulo.precioLista);
        },
        Client);
    return priced;
}

} // namespace

class PreparedStatementTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_company;

    // SYSDBA with no role, and a plain path that names no server.
    erp::FirebirdDatabase::Parameters parameters() const
    {
        return {m_company, QStringLiteral("SYSDBA"), QStringLiteral("x"), {}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        test::DemoErp erp(m_folder.filePath(QStringLiteral("erp")));
        QString error;
        // The company gets 200 articles, so each lookup searches a table with more than a handful
        // of rows.
        QVERIFY2(erp.create({QStringLiteral("--articles"), QStringLiteral("200")}, &error),
                 qPrintable(error));
        m_company = erp.companyDatabasePath(QStringLiteral("DELICIAS"));
    }

    void aPriceChangedInTheErpIsSeenByTheNextLookup()
    {
        erp::FirebirdDatabase database(QStringLiteral("fresh-prices"));
        database.open(parameters());
        erp::ConsultasArticulos consultas(database);
        const QString clave = QString::fromUtf8(demo::manchego.key);

        // This first lookup prepares the statements that the later lookups run again.
        Priced first = lookUp(database, consultas, clave);
        QCOMPARE(first.articulo.id, demo::manchego.id);
        QCOMPARE(first.articulo.nombre, QString::fromUtf8(demo::manchego.name));
        QCOMPARE(first.articulo.clavePrincipal, clave);
        QCOMPARE(first.estatus, QStringLiteral("A"));
        QCOMPARE(first.articulo.precioLista, demo::manchego.listPrice);
        QCOMPARE(first.precio, demo::manchego.priceWithTax);
        // Both short transactions have ended, so the next lookup starts a new one and sees commits
        // made in between.
        QVERIFY(!database.inTransaction());

        {
            // A second connection of its own, closed at the end of this block, makes the change
            // from outside the lookup's connection.
            test::ErpConnection erp(m_company, QStringLiteral("SYSDBA"), QStringLiteral("x"));
            QVERIFY(erp.isOpen());
            const test::QueryResult update = test::runQuery(
                erp.database(),
                {QStringLiteral("UPDATE PRECIOS_ARTICULOS SET PRECIO = 200 "
                                "WHERE ARTICULO_ID = :ID AND PRECIO_EMPRESA_ID = 42")},
                {{QStringLiteral("ID"), demo::manchego.id}});
            QVERIFY2(update.ok, qPrintable(update.error));
        }

        const Priced second = lookUp(database, consultas, clave);
        // Had the statements kept the first lookup's view, the old list price and price with tax
        // would be read here instead.
        QCOMPARE(second.articulo.precioLista, 200.0);
        QCOMPARE(second.precio, 232.0); // 16 % VAT
        // An unknown key finds nothing on the same statements.
        const Priced none = lookUp(database, consultas, QStringLiteral("NO-EXISTE"));
        QCOMPARE(none.articulo.id, 0);
        QCOMPARE(none.articulo.precioLista, 0.0);

        // Three lookups, yet each statement they ran was prepared only once.
        for (const erp::PreparedStatement *statement :
             {&consultas.clavePorClave, &consultas.clavePrincipal, &consultas.articuloPorId,
              &consultas.estatus, &consultas.calcPrecio})
            QCOMPARE(statement->preparations(), 1);
        // The by-name statement was never run, so it was never prepared: a statement is prepared
        // on its first run, not when consultas is built.
        QCOMPARE(consultas.articuloPorNombre.preparations(), 0);
    }

    void aConnectionOpenedAgainPreparesItsStatementsAgain()
    {
        erp::FirebirdDatabase database(QStringLiteral("reopened"));
        database.open(parameters());
        erp::ConsultasArticulos consultas(database);
        const QString clave = QString::fromUtf8(demo::frijolNegro.key);
        QCOMPARE(lookUp(database, consultas, clave).precio, demo::frijolNegro.priceWithTax);

        // consultas outlives the connection, so its statements must notice that the connection is
        // new.
        database.close();
        database.open(parameters());
        const Priced again = lookUp(database, consultas, clave);
        QCOMPARE(again.articulo.id, demo::frijolNegro.id);
        QCOMPARE(again.precio, demo::frijolNegro.priceWithTax);
        // 2 = one preparation on each of the two openings of the connection.
        QCOMPARE(consultas.clavePorClave.preparations(), 2);
        QCOMPARE(consultas.calcPrecio.preparations(), 2);

        // By name, through the same connection: a name with an accent is
        // passed as the text it is.
        const erp::ArticuloEncontrado byName = erp::inShortTransaction(
            database,
            [&] {
                return erp::BuscarPorNombre(consultas,
                                            QString::fromUtf8(demo::salamiGenoves.name));
            },
            Client);
        QCOMPARE(byName.id, demo::salamiGenoves.id);
        QCOMPARE(byName.clavePrincipal, QString::fromUtf8(demo::salamiGenoves.key));
        QCOMPARE(byName.precioLista, demo::salamiGenoves.listPrice);
    }

    void aStatementRunsOnlyInAClientTransaction()
    {
        erp::FirebirdDatabase database(QStringLiteral("no-transaction"));
        database.open(parameters());
        erp::ConsultasArticulos consultas(database);
        // The same message whether there is no transaction at all or only the driver's.
        const QString expected = QStringLiteral("La consulta se ejecutó fuera de una transacción.");
        QCOMPARE(test::errorOf([&] { erp::EstatusArticulo(consultas, demo::manchego.id); }),
                 expected);
        // Nor in Qt's driver's transaction, whose handle it cannot reach.
        QCOMPARE(test::errorOf([&] {
                     // No transaction kind is passed, so this is the default transaction, not the
                     // Client one the statements need.
                     erp::inShortTransaction(database, [&] {
                         erp::EstatusArticulo(consultas, demo::manchego.id);
                     });
                 }),
                 expected);
        // The failed run still ends the transaction it was in, leaving none open.
        QVERIFY(!database.inTransaction());
    }
};

QTEST_GUILESS_MAIN(PreparedStatementTest)
#include "tst_preparedstatement.moc"
