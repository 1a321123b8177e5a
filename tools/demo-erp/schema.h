#pragma once

#include <QStringList>

// The DDL of the ERP's databases, split by the phase in which it runs: the
// tables first, then the rows, then keys and indexes (built once over the
// loaded rows, far faster than maintaining them row by row), then the
// procedures and the privileges. Each statement runs in a transaction of its own.
namespace pesavanti::demoerp::schema {

QStringList systemTables();
QStringList systemKeys();
QStringList systemPrivileges();

QStringList companyTables();
QStringList companyKeys();
QStringList companyProcedures();
QStringList companyPrivileges();

} // namespace pesavanti::demoerp::schema
