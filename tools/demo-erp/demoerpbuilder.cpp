/*
 * Builds every demo database under a .tmp name beside its final path, then renames all of them
 * into place, and removes every partial file if any step throws. targetsIn sets the order: the
 * system database first, then one database per company. Each database is created, given its
 * tables, filled in one transaction, then given keys, procedures and privileges, detached and
 * switched to forced writes. Only the first company receives synthetic articles, up to the
 * requested total, and progress lines are reported only after every rename has succeeded.
 */
#include "demoerpbuilder.h"

#include "common/error.h"
#include "democontent.h"
#include "demofixtures.h"
#include "erp/fbsession.h"
#include "schema.h"
#include "syntheticarticles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLocale>

#include <filesystem>
#include <system_error>

namespace pesavanti::demoerp {

namespace {

namespace fs = std::filesystem;
using erp::FbDatabase;
using erp::FbTransaction;

// The Firebird server runs as its own system user and must be able to open,
// lock and write the demo databases that this tool (often run as another
// user) creates. For a demo and test tool, files open to everyone (0666) in
// folders open to everyone (0777) are acceptable.
constexpr fs::perms openFile = fs::perms::owner_read | fs::perms::owner_write
    | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read
    | fs::perms::others_write;
constexpr fs::perms openFolder = fs::perms::all;

// One database to build; the list from targetsIn puts the system target first.
struct Target {
    QString path; // where the database ends up
    QString partialPath; // where it is built
    const DemoCompany *company; // null for the system database
};

fs::path fsPath(const QString &path)
{
    // Goes through QFile::encodeName so std::filesystem receives the path in the local file-name
    // encoding.
    return fs::path(QFile::encodeName(path).toStdString());
}

QString withThousands(int value)
{
    // The English locale groups digits with commas, so 25000 becomes 25,000.
    return QLocale(QLocale::English).toString(value);
}

void makeOpen(const QString &path, fs::perms permissions)
{
    std::error_code error;
    fs::permissions(fsPath(path), permissions, error);
    if (error) {
        throw Error(QStringLiteral("No se pudieron cambiar los permisos de %1: %2")
                        .arg(path, QString::fromLocal8Bit(error.message().c_str())));
    }
}

// Creates the folder and any missing parent; each folder created here is
// opened to everyone.
void createFolder(const QString &path)
{
    // Works on a clean absolute path so the recursion stops at the root, where QFileInfo::path
    // returns the path itself.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return;
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute)
        createFolder(parent);
    // A failed mkdir is accepted if the folder exists by the time of the second check.
    if (!QDir().mkdir(absolute) && !QFileInfo(absolute).isDir())
        throw Error(QStringLiteral("No se pudo crear la carpeta %1.").arg(absolute));
    // Only folders created by this call are opened; folders that already existed keep their
    // permissions.
    makeOpen(absolute, openFolder);
}

void removeIfPresent(const QString &path)
{
    std::error_code error;
    // The error is dropped, since a missing file is the usual case.
    fs::remove(fsPath(path), error);
}

void runEach(FbDatabase &database, const QStringList &statements)
{
    for (const QString &statement : statements)
        database.executeCommitted(statement);
}

void runInOneTransaction(FbDatabase &database, const QStringList &statements)
{
    // commit is reached only if every execute returned without throwing.
    FbTransaction transaction(database);
    for (const QString &statement : statements)
        transaction.execute(statement);
    transaction.commit();
}

void buildSystemDatabase(const QString &path)
{
    FbDatabase database = FbDatabase::create(path, {});
    runEach(database, schema::systemTables());
    runInOneTransaction(database, systemContent());
    runEach(database, schema::systemKeys());
    runEach(database, schema::systemPrivileges());
    database.detach();
    FbDatabase::setForcedWrites(path, true);
}

// Returns the line that reports the company.
QString buildCompanyDatabase(const Target &target, int totalArticles)
{
    // The order is tables, demo rows, synthetic batches, then keys and indexes, procedures and
    // privileges.
    const DemoCompany &company = *target.company;
    FbDatabase database = FbDatabase::create(target.partialPath, {});
    runEach(database, schema::companyTables());
    runInOneTransaction(database, companyContent(company));

    const int demoCount = demoArticleCount(company);
    QString synthetic;
    // For example, a total of 1,000 in DELICIAS, with 290 demo articles and a last demo id of D,
    // gives synthetic ids D+1 to D+710.
    if (totalArticles > demoCount) {
        const int firstId = lastDemoArticleId(company) + 1;
        const int lastId = firstId + (totalArticles - demoCount) - 1;
        QElapsedTimer timer;
        timer.start();
        runEach(database, syntheticArticleBatches(firstId, lastId));
        synthetic = QStringLiteral(", %1 de ellos sintéticos, generados en %2 s")
                        .arg(withThousands(lastId - firstId + 1))
                        .arg(timer.elapsed() / 1000.0, 0, 'f', 1);
    }

    // Keys and indexes over the loaded rows, then what reads them.
    runEach(database, schema::companyKeys());
    runEach(database, schema::companyProcedures());
    runEach(database, schema::companyPrivileges());
    database.detach();
    FbDatabase::setForcedWrites(target.partialPath, true);

    // std::max reports the demo count when the requested total is smaller, since the demo set is
    // always written in full.
    return QStringLiteral("Empresa %1: %2 (%3 artículos%4)")
        .arg(QString::fromUtf8(company.shortName), target.path,
             withThousands(std::max(totalArticles, demoCount)), synthetic);
}

// The system database is at System/Config.fdb, and each company file is named after its short
// name, such as LA GRANJA.fdb; each partial path adds .tmp.
QList<Target> targetsIn(const QString &dataDir)
{
    const QDir folder(dataDir);
    QList<Target> targets;
    const QString system = folder.filePath(QStringLiteral("System/Config.fdb"));
    targets.append({system, system + QStringLiteral(".tmp"), nullptr});
    for (const DemoCompany &company : demoCompanies) {
        const QString path
            = folder.filePath(QString::fromUtf8(company.shortName) + QStringLiteral(".fdb"));
        targets.append({path, path + QStringLiteral(".tmp"), &company});
    }
    return targets;
}

} // namespace

void buildDemoErp(const BuildRequest &request, const ProgressReport &report)
{
    const QString dataDir = QDir::cleanPath(QDir(request.dataDir).absolutePath());
    const QList<Target> targets = targetsIn(dataDir);

    // This check runs before any folder is created, so a refusal leaves the disk unchanged.
    if (!request.replaceExisting) {
        QStringList existing;
        for (const Target &target : targets) {
            if (QFileInfo::exists(target.path))
                existing << target.path;
        }
        if (!existing.isEmpty()) {
            throw Error(QStringLiteral("Ya existe%1 %2. Use --force para reemplazar el ERP de "
                                       "demostración; no se modificó ningún archivo.")
                            .arg(existing.size() > 1 ? QStringLiteral("n") : QString(),
                                 existing.join(QStringLiteral(", "))));
        }
    }

    createFolder(dataDir);
    // System must exist before the system database is created inside it.
    createFolder(QDir(dataDir).filePath(QStringLiteral("System")));

    QStringList companyLines;
    try {
        for (const Target &target : targets) {
            // Left over by an interrupted run: never a finished database.
            removeIfPresent(target.partialPath);
            if (target.company) {
                companyLines << buildCompanyDatabase(
                    target, target.company->id == demoCompanies[0].id ? request.totalArticles : 0);
            } else {
                buildSystemDatabase(target.partialPath);
            }
        }
        // If a rename fails partway, the earlier targets are already in place, and the catch
        // removes only the .tmp files that remain.
        for (const Target &target : targets) {
            std::error_code error;
            fs::rename(fsPath(target.partialPath), fsPath(target.path), error);
            if (error) {
                throw Error(QStringLiteral("No se pudo colocar %1 en su lugar: %2")
                                .arg(target.path, QString::fromLocal8Bit(error.message().c_str())));
            }
            makeOpen(target.path, openFile);
        }
    } catch (...) {
        for (const Target &target : targets)
            removeIfPresent(target.partialPath);
        throw;
    }

    // Nothing is reported until every step has succeeded; companyLines holds the per-company lines
    // until then.
    report(QStringLiteral("ERP de demostración creado en %1").arg(dataDir));
    report(QStringLiteral("Base de datos del sistema: %1").arg(targets.first().path));
    for (const QString &line : companyLines)
        report(line);
}

} // namespace pesavanti::demoerp
