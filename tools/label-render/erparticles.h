#pragma once

#include "commandline.h"
#include "labels/data/datasource.h"

#include <memory>

namespace pesavanti::labelrender {

// The ERP's articles named on the command line, read through the saved
// connection with the password read from standard input (one line). Warnings
// (articles left out) go to `warnings`.
std::shared_ptr<const labels::data::DataSource> openErpArticles(const ErpSetting &setting,
                                                                QStringList &warnings);

} // namespace pesavanti::labelrender
