#pragma once

#include <QSqlDatabase>
#include <QString>

#include <cstdint>

namespace pesavanti::erp {

// One connection to a Firebird database (Qt SQL's QIBASE driver on the
// Firebird client: a plain path opens the database embedded, "host:path" goes
// to a server) with its one transaction.
// The message of an action that failed because the connection was lost.
QString lostConnectionMessage();
// True when a text of the Firebird client says that the server cannot be
// reached or that the connection is gone.
bool isConnectionFailure(const QString &clientText);
// The messages of a failed call of the Firebird client (its ISC_STATUS vector).
QString clientErrorText(const std::intptr_t *status);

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

    // The connection's one transaction: Qt's driver's own, in which its
    // queries run, or one of the Firebird client's, in which the connection's
    // prepared statements run (see PreparedStatement).
    enum class TransactionKind { Driver, Client };
    bool inTransaction() const { return m_inTransaction; }
    void startTransaction(TransactionKind kind = TransactionKind::Driver);
    void rollback();
    void commit();
    // The client transaction under way (an isc_tr_handle); null outside one.
    unsigned *clientTransaction() { return m_clientTransaction ? &m_clientTransaction : nullptr; }

    // The client's handle of this attachment (0 when closed) and a number
    // that changes every time the attachment is closed or opened again:
    // statements prepared on an earlier attachment must not be used.
    unsigned attachmentHandle() const;
    quint64 attachmentNumber() const { return m_attachmentNumber; }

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
    void rollbackQuietly();

    QString m_connectionName;
    bool m_inTransaction = false;
    bool m_lost = false;
    unsigned m_clientTransaction = 0; // isc_tr_handle
    quint64 m_attachmentNumber = 0;
};

} // namespace pesavanti::erp
