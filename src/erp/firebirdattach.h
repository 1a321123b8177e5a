#pragma once

#include <QString>

class QSqlDatabase;

namespace pesavanti::erp {

// True when a Firebird database name reaches its database through a server:
// "host:path", "host/port:path", "inet://...", "xnet://...", "wnet://..." or
// "\\host\path". A plain path, a Windows one with its drive letter included,
// is a file for the embedded engine.
bool namesAServer(const QString &databaseName);

// Opens `db`, a connection of Qt SQL's QIBASE driver. A database name that
// names no server is attached by the embedded engine alone: the Firebird
// client is told for that one attachment that its only provider is the
// engine, so a file that is missing or cannot be opened is reported as such.
// Left to its default provider list, the client would hand the path, the user
// and the password on to a server of this machine (its loopback provider,
// port 3050). Where the program cannot give the client that setting (it is
// added to the attachment's parameters on its way from Qt's driver to the
// client, which only an ELF platform allows), the client's defaults apply.
bool openAttachment(QSqlDatabase &db);

} // namespace pesavanti::erp
