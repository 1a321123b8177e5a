#include "erp/firebirdattach.h"

#include <QRegularExpression>
#include <QSqlDatabase>

#if defined(Q_OS_LINUX) && defined(PESAVANTI_HAVE_IBASE)
#define PESAVANTI_ATTACH_PROVIDERS 1
#include <ibase.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace pesavanti::erp {

bool namesAServer(const QString &databaseName)
{
    static const QRegularExpression protocol(QStringLiteral("^(inet|inet4|inet6|xnet|wnet)://"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (protocol.match(databaseName).hasMatch())
        return true;
    if (databaseName.startsWith(QLatin1String("\\\\")))
        return true;
    // "host:path" or "host/port:path": a host of more than one character
    // (one letter before the colon is a drive) that holds no path separator
    // before its port.
    const qsizetype colon = databaseName.indexOf(QLatin1Char(':'));
    if (colon < 2)
        return false;
    const QString host = databaseName.left(colon);
    const qsizetype port = host.indexOf(QLatin1Char('/'));
    const QString name = port < 0 ? host : host.left(port);
    return !name.isEmpty() && !name.contains(QLatin1Char('\\'))
        && !host.mid(port < 0 ? host.size() : port + 1).contains(QLatin1Char('/'));
}

#ifdef PESAVANTI_ATTACH_PROVIDERS

namespace {

// The attachment being opened by openAttachment() on this thread, when it is
// one for the embedded engine alone.
thread_local bool embeddedOnly = false;

using AttachFunction = decltype(&::isc_attach_database);
using VersionFunction = decltype(&::isc_get_client_version);

// The client library itself. Qt's driver loads the client privately, so its
// functions are looked up in the library, not after this program.
void *clientLibrary()
{
    static void *const library = []() -> void * {
        for (const char *name : {"libfbclient.so.2", "libfbclient.so"}) {
            if (void *found = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))
                return found;
        }
        return nullptr;
    }();
    return library;
}

// The client library's own isc_attach_database.
AttachFunction clientAttach()
{
    static const AttachFunction function = []() -> AttachFunction {
        void *library = clientLibrary();
        auto *found = library ? reinterpret_cast<AttachFunction>(
                                    ::dlsym(library, "isc_attach_database"))
                              : nullptr;
        return found != &::isc_attach_database ? found : nullptr;
    }();
    return function;
}

// The provider setting naming the embedded engine of this client: Engine12
// in Firebird 3, Engine13 from Firebird 4 on. The client's version text ends
// in the product's own version ("LI-V6.3.11.33637 Firebird 3.0"); its major
// version number is InterBase's (6) and says nothing.
const std::string &engineOnly()
{
    static const std::string setting = [] {
        void *library = clientLibrary();
        auto *version = library
            ? reinterpret_cast<VersionFunction>(::dlsym(library, "isc_get_client_version"))
            : nullptr;
        int major = 3;
        if (version) {
            char text[256] = {};
            version(text);
            const char *product = std::strstr(text, "Firebird ");
            if (product)
                major = std::atoi(product + std::strlen("Firebird "));
        }
        return std::string(major >= 4 ? "Providers=Engine13" : "Providers=Engine12");
    }();
    return setting;
}

// The parameter buffer with the provider setting appended, unless it has one
// of its own already.
std::string withEngineOnly(const char *dpb, short length)
{
    std::string result(dpb ? dpb : "", dpb ? std::size_t(length) : 0);
    if (result.empty())
        result.push_back(char(isc_dpb_version1));
    for (std::size_t at = 1; at + 1 < result.size();
         at += 2 + std::size_t(static_cast<unsigned char>(result[at + 1]))) {
        if (result[at] == char(isc_dpb_config))
            return result;
    }
    const std::string &setting = engineOnly();
    result.push_back(char(isc_dpb_config));
    result.push_back(char(setting.size()));
    result.append(setting);
    return result;
}

} // namespace

bool openAttachment(QSqlDatabase &db)
{
    embeddedOnly = !namesAServer(db.databaseName());
    const bool opened = db.open();
    embeddedOnly = false;
    return opened;
}

} // namespace pesavanti::erp

// Exported by the program (see the link options of pesavanti_erp), so that
// Qt's driver reaches the client through it.
extern "C" ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS *status, short nameLength,
                                                     const ISC_SCHAR *name, isc_db_handle *handle,
                                                     short dpbLength, const ISC_SCHAR *dpb)
{
    const auto attach = pesavanti::erp::clientAttach();
    if (!attach) {
        // No client library to pass the call on to: fail as the client does
        // when it is missing.
        if (status) {
            status[0] = isc_arg_gds;
            status[1] = isc_unavailable;
            status[2] = isc_arg_end;
        }
        return status ? status[1] : isc_unavailable;
    }
    if (!pesavanti::erp::embeddedOnly)
        return attach(status, nameLength, name, handle, dpbLength, dpb);
    const std::string parameters = pesavanti::erp::withEngineOnly(dpb, dpbLength);
    return attach(status, nameLength, name, handle, short(parameters.size()), parameters.data());
}

#else

bool openAttachment(QSqlDatabase &db)
{
    return db.open();
}

} // namespace pesavanti::erp

#endif
