#pragma once

#include "erp/statement.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <variant>

namespace pesavanti::erp {

class FirebirdDatabase;

// A statement of the hot path, prepared once on the connection through the
// Firebird client and run again at every use. It runs in the connection's
// client transaction (FirebirdDatabase::TransactionKind::Client), the one
// under way at each use, and is prepared again on its first use after the
// connection was closed or opened again. Errors throw pesavanti::Error with
// the client's message.
class PreparedStatement {
public:
    using Value = std::variant<int, double, QString>;

    // `text` takes its parameters as "?", in the order given at each use.
    PreparedStatement(FirebirdDatabase &database, QString text);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    FirstRow firstRow(std::initializer_list<Value> parameters);
    // How many times the statement has been prepared.
    int preparations() const { return m_preparations; }

private:
    struct Native;
    void prepare();
    void release();

    FirebirdDatabase &m_database;
    QString m_text;
    std::unique_ptr<Native> m_native;
    int m_preparations = 0;
};

} // namespace pesavanti::erp
