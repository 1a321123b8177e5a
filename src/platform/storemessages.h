#pragma once

#include <QString>

namespace pesavanti {

class Error;

// What was being done with the settings store when it failed.
enum class StoreAction { Read, Write };

// The Spanish message for a failure of the settings store, saying what is
// wrong and what to do. The store reports the operating system's own texts
// (in English where the system speaks English: "Access is denied."); those
// become the clerk's message here. `store` names the store (its file), `key`
// the key path and `valueName` the value, where there is one. A message that
// is not one of those texts (already Spanish) is returned as it stands.
QString storeFailureMessage(const Error &error, StoreAction action, const QString &store,
                            const QString &key, const QString &valueName = {});

// True when the failure only says that the key (or the whole store) is not
// there.
bool isKeyNotFound(const Error &error);
// True when the failure says that a value is missing or of a type that
// cannot be read.
bool isValueUnreadable(const Error &error);

} // namespace pesavanti
