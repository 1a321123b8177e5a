#pragma once

#include <QSqlDatabase>
#include <QString>

namespace pesavanti::search {

// The read transaction of a search dialog on the station's company database.
// Qt SQL gives one transaction per connection, so it works on a connection of
// its own to the same database, opened with the station's parameters (user,
// password, role, client character set) when a search first needs it.
//
// Isolation: the Firebird driver of Qt SQL starts every transaction with the
// client's default parameters (snapshot, read-write, wait) and has no way to
// ask for read committed. A snapshot held for the whole run would hide every
// article the ERP adds after the first search and would hold back the
// database's garbage collection. So no transaction is kept open on this
// connection: each statement runs in a transaction of its own, begun when the
// statement is prepared and committed when it is released. Every search thus
// sees all that was committed before it began, which is what a read-committed
// transaction gives the dialogs, and the rows of one result stay consistent
// while the grid fetches them. Callers release their statements when they are
// done (the dialogs when they close), so nothing stays open in between.
class TransaccionLectura {
public:
    // `nombreConexion` names the Qt SQL connection; it must be unique in the process.
    explicit TransaccionLectura(QString nombreConexion);
    ~TransaccionLectura();
    TransaccionLectura(const TransaccionLectura &) = delete;
    TransaccionLectura &operator=(const TransaccionLectura &) = delete;

    // Makes the transaction active on the database of the connection named
    // `conexionOrigen`: connects the first time, and again when that
    // connection now names another database or user (another company).
    // Throws pesavanti::Error with the Firebird client's message; a server
    // that cannot be reached gives the lost-connection message, the client's
    // text as its details.
    void iniciar(const QString &conexionOrigen);

    bool activa() const;
    // After a statement has failed: true when the connection itself is gone
    // (the server stopped or restarted); it is then dropped, and the next
    // iniciar() connects again.
    bool comprobarPerdida();
    const QString &nombreConexion() const { return m_nombreConexion; }
    QSqlDatabase database() const;

private:
    void cerrar();

    QString m_nombreConexion;
};

} // namespace pesavanti::search
