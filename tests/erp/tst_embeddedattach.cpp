// An embedded connection stays in the process: a company database that is
// missing is reported as missing, and neither the path nor the user and
// password reach a Firebird server of the machine (the client's loopback
// provider would log in to one on port 3050). The check runs in a network
// namespace of its own, where the test listens on port 3050 itself and counts
// who calls.
#include "erp/acceso.h"
#include "erp/firebirdattach.h"
#include "erp/firebirddatabase.h"
#include "errorof.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <thread>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pesavanti;

namespace {

constexpr char ChildVariable[] = "PESAVANTI_EMBEDDED_ATTACH_CHILD";
constexpr int FirebirdPort = 3050;

// The namespace's loopback interface starts down.
bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// A listener on port 3050 of every loopback address (IPv4 and IPv6) that
// counts each call and hangs up at once, so that a client that calls fails
// instead of waiting for an answer.
class PortWatch {
public:
    bool listen()
    {
        m_fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        if (m_fd < 0)
            return false;
        const int off = 0;
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(FirebirdPort);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_fd, 16) != 0)
            return false;
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client < 0)
                    return;
                ++m_calls;
                ::close(client);
            }
        });
        return true;
    }
    ~PortWatch()
    {
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int calls() const { return m_calls; }

private:
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<int> m_calls {0};
};

void say(const char *what, int calls, const QString &message)
{
    std::printf("%s %d %s\n", what, calls, qPrintable(QString(message).replace('\n', ' ')));
    std::fflush(stdout);
}

// In the namespace: a server connection to the watched port (the watch must
// see it), then the embedded open of a missing company database.
int runChild()
{
    if (!loopbackUp()) {
        std::printf("skip: the namespace's loopback interface cannot be brought up\n");
        return 0;
    }
    PortWatch watch;
    if (!watch.listen()) {
        std::printf("skip: port %d cannot be watched\n", FirebirdPort);
        return 0;
    }
    QTemporaryDir folder;
    erp::FirebirdDatabase database(QStringLiteral("embedded-attach"));
    const QString server = test::errorOf([&] {
        database.open({QStringLiteral("localhost:") + folder.filePath(QStringLiteral("x.fdb")),
                       QStringLiteral("CAJERO1"), QStringLiteral("secreto"), {}});
    });
    say("server", watch.calls(), server);
    const int before = watch.calls();
    const QString missing = folder.filePath(QStringLiteral("NORTE.fdb"));
    const QString embedded = test::errorOf([&] {
        database.open(erp::parametrosDeConexion(missing, QStringLiteral("CAJERO1"),
                                                QStringLiteral("secreto")));
    });
    say("embedded", watch.calls() - before, embedded);
    say("created", QFileInfo::exists(missing) ? 1 : 0, QString());
    return 0;
}

} // namespace

class EmbeddedAttachTest : public QObject {
    Q_OBJECT

private slots:
    void databaseNamesThatReachAServer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("server");
        QTest::newRow("plain path") << "/srv/norvelta/System/Config.fdb" << false;
        QTest::newRow("windows drive") << "C:\\Norvelta datos\\System/Config.fdb" << false;
        QTest::newRow("colon inside a folder") << "/srv/a:b/DELICIAS.fdb" << false;
        QTest::newRow("relative") << "datos/DELICIAS.fdb" << false;
        QTest::newRow("host") << "servidor-erp:/srv/norvelta/System/Config.fdb" << true;
        QTest::newRow("host and port") << "127.0.0.1/3051:/tmp/x/DELICIAS.fdb" << true;
        QTest::newRow("host, windows path") << "servidor:C:\\Norvelta datos\\X.fdb" << true;
        QTest::newRow("url") << "inet://servidor/srv/x.fdb" << true;
        QTest::newRow("named pipe") << "\\\\servidor\\C:\\datos\\x.fdb" << true;
    }
    void databaseNamesThatReachAServer()
    {
        QFETCH(QString, name);
        QFETCH(bool, server);
        QCOMPARE(erp::namesAServer(name), server);
    }

    void aMissingEmbeddedDatabaseNeverReachesAServer()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // As root a network namespace of its own; otherwise one in a user
        // namespace where this user is root.
        QStringList arguments {QStringLiteral("--net")};
        if (::geteuid() != 0)
            arguments << QStringLiteral("--map-root-user");
        child.start(QStringLiteral("unshare"),
                    arguments << QCoreApplication::applicationFilePath());
        QVERIFY(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
        if (child.exitCode() != 0 || output.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no network namespace for the check: ")
                             + QString::fromLocal8Bit(child.readAllStandardError())));
        if (output.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(output.trimmed()));
        const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // The watch sees a client that calls the port.
        QVERIFY2(!lines[0].startsWith(QLatin1String("server 0 ")), qPrintable(lines[0]));
        // The embedded open calls nobody and says the file cannot be opened.
        QVERIFY2(lines[1].startsWith(QLatin1String("embedded 0 ")), qPrintable(lines[1]));
        QVERIFY2(lines[1].contains(QLatin1String("I/O error")), qPrintable(lines[1]));
        QCOMPARE(erp::mensajeDeErrorDeConexion(lines[1]),
                 QStringLiteral("La carpeta de datos Norvelta no es válida."));
        QCOMPARE(lines[2].trimmed(), QStringLiteral("created 0"));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(ChildVariable))
        return runChild();
    EmbeddedAttachTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_embeddedattach.moc"
