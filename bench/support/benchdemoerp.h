#pragma once

// The demo company a benchmark runs on: the ERP folder that
// PESAVANTI_BENCH_ERP names (to reuse one between runs), or one made once per
// process with pesavanti-demo-erp and `articles` articles in a temporary
// folder. Needs PESAVANTI_DEMO_ERP_EXE, the tool's path.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <ibase.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace pesavanti::bench {

inline QString companyDatabase(int articles)
{
    static QTemporaryDir folder;
    static const QString path = [articles] {
        QString dir = qEnvironmentVariable("PESAVANTI_BENCH_ERP");
        if (dir.isEmpty()) {
            dir = folder.filePath(QStringLiteral("erp"));
            QProcess tool;
            tool.start(QStringLiteral(PESAVANTI_DEMO_ERP_EXE),
                       {QStringLiteral("--data-dir"), dir, QStringLiteral("--articles"),
                        QString::number(articles)});
            if (!tool.waitForFinished(1800000) || tool.exitCode() != 0)
                qFatal("demo ERP: %s", tool.readAllStandardError().constData());
        }
        return dir + QStringLiteral("/DELICIAS.fdb");
    }();
    return path;
}

// The parameter block of an embedded SYSDBA attachment that talks UTF8.
inline std::string sysdbaUtf8Dpb()
{
    std::string dpb(1, char(isc_dpb_version1));
    for (const auto &[tag, value] :
         {std::pair {isc_dpb_user_name, "SYSDBA"}, std::pair {isc_dpb_lc_ctype, "UTF8"}}) {
        dpb += char(tag);
        dpb += char(std::strlen(value));
        dpb += value;
    }
    return dpb;
}

} // namespace pesavanti::bench
