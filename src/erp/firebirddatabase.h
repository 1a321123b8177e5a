#pragma once

#include <QSqlDatabase>
#include <QString>

namespace pesavanti::erp {

// One connection to a Firebird database (Qt SQL's QIBASE driver on the
// Firebird client: a plain path opens the database embedded, "host:path" goes
// to a server) with its one transaction.
// The message of an action that failed because the connection was lost.
QString lostConnectionMessage();
// True when a text of the Firebird client says that the server cannot be
// reached or that the connection is gone.
bool isConnectionFailure(const QString &clientText);

class FirebirdDatabase {
public:
    struct Parameters {
        QString databaseName; // file path, or "server:path"
        QString userName;
        QString password;
        QString roleName; // empty: no role
    };

    // `connectionName` names the Qt SQL connection; it must be unique in the process.
    explicit FirebirdDatabase(QString connectionName);
    ~FirebirdDatabase();
    FirebirdDatabase(const FirebirdDatabase &) = delete;
    FirebirdDatabase &operator=(const FirebirdDatabase &) = delete;

    // Connects (closing an earlier connection first). Throws pesavanti::Error
    // with the Firebird client's message; when the driver or the client
    // library cannot be loaded, the message says "load library fbclient".
    void open(const Parameters &parameters);
    void close();
    bool isOpen() const;
    const QString &connectionName() const { return m_connectionName; }
    QSqlDatabase handle() const;

    bool inTransaction() const { return m_inTransaction; }
    void startTransaction();
    void rollback();
    void commit();

    // Lost connections (the server stopped or restarted, the network failed).
    // After a statement has failed: probes the connection and, when it is
    // gone, drops it and answers true; the next reconnectIfLost() opens it
    // again with the parameters held in memory.
    bool checkConnectionLost();
    bool connectionLost() const { return m_lost; }
    // Throws pesavanti::Error when the database cannot be reached yet: a
    // Spanish message, with the client's own text as its details.
    void reconnectIfLost();

private:
    QString m_connectionName;
    bool m_inTransaction = false;
    bool m_lost = false;
};

} // namespace pesavanti::erp
