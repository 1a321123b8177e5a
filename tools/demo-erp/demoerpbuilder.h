#pragma once

#include <QString>

#include <functional>

// Creates a whole demo ERP: the system database "System/Config.fdb" and one
// database per demo company, "<NOMBRE_CORTO>.fdb", in a data folder.
namespace pesavanti::demoerp {

struct BuildRequest {
    QString dataDir;
    // Articles of the first company in total; the demo set is completed with
    // synthetic articles up to this count. 0 (or less than the demo set):
    // the demo set alone.
    int totalArticles = 0;
    bool replaceExisting = false;
};

// Largest accepted BuildRequest::totalArticles.
inline constexpr int maxTotalArticles = 10000000;

using ProgressReport = std::function<void(const QString &line)>;

// Each database is built under a temporary name and the set is moved into
// place only once all of them are complete, so a failure while building
// leaves the files that were there before untouched. Without
// replaceExisting an existing target file is an error and nothing is done.
// Throws pesavanti::Error.
void buildDemoErp(const BuildRequest &request, const ProgressReport &report);

} // namespace pesavanti::demoerp
