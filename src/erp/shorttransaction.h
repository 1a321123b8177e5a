#pragma once

#include "common/error.h"
#include "erp/firebirddatabase.h"

#include <type_traits>

namespace pesavanti::erp {

// Runs one action of the clerk on the database in a transaction of its own,
// so that every action reads what the ERP has committed before it and no
// transaction stays open between actions. A connection lost earlier is
// opened again first; when the connection is lost during the action, the
// error says so in Spanish (the client's own text as its details). The action only reads: its transaction is
// committed when it ends and rolled back when it fails.
template<typename Action>
decltype(auto) inShortTransaction(FirebirdDatabase &database, Action &&action)
{
    database.reconnectIfLost();
    const bool own = !database.inTransaction();
    try {
        if (own)
            database.startTransaction();
        if constexpr (std::is_void_v<decltype(action())>) {
            action();
            if (own)
                database.commit();
        } else {
            auto result = action();
            if (own)
                database.commit();
            return result;
        }
    } catch (const Error &error) {
        if (database.checkConnectionLost())
            throw Error(lostConnectionMessage(),
                        error.details().isEmpty() ? error.message() : error.details());
        if (own && database.inTransaction()) {
            try {
                database.rollback();
            } catch (const Error &) {
                // the action's own error is the one to report
            }
        }
        throw;
    }
}

} // namespace pesavanti::erp
