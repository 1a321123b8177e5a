// Which files of a folder are label templates, their orders, their deletion,
// and the ports the port box offers.

#include "config/plantillas.h"
#include "config/puertos.h"
#include "configfixture.h"
#include "testregistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace pesavanti;
using namespace pesavanti::config;

namespace {

// Writes a minimal report root so the file is a small, non-empty template; a failed open records a
// failure that names the path.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("<TfrxReport/>");
}

// The folder as the operating system lists it, read through the C++ library
// rather than Qt.
QStringList osOrder(const QString &folder)
{
    // std::filesystem::directory_iterator leaves out "." and ".." and yields the other entries in
    // the order the operating system returns them, hidden ones included.
    QStringList names;
    for (const auto &entry : std::filesystem::directory_iterator(folder.toStdString()))
        names << QString::fromStdString(entry.path().filename().string());
    return names;
}

} // namespace

class TstPlantillas : public QObject {
    Q_OBJECT

private slots:
    // Ordinary and read-only "*.fr3" files are templates, whatever the case of
    // the extension; hidden files, folders, devices, pipes, sockets, broken
    // links and other extensions are not.
    void onlyVisibleTemplateFilesAreListed()
    {
        QTemporaryDir dir;
        const QDir folder(dir.path());
        touch(folder.filePath(QStringLiteral("Etiqueta 60x40.fr3")));
        touch(folder.filePath(QStringLiteral("MAYUSCULAS.FR3")));
        touch(folder.filePath(QStringLiteral("solo lectura.fr3")));
        // Read-only for everyone, yet still a template.
        QVERIFY(QFile::setPermissions(folder.filePath(QStringLiteral("solo lectura.fr3")),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        touch(folder.filePath(QStringLiteral(".oculta.fr3")));
        touch(folder.filePath(QStringLiteral("notas.txt")));
        touch(folder.filePath(QStringLiteral("copia.fr3.bak")));
        // A folder whose name ends in ".fr3" is not listed, nor is the template inside it, so the
        // listing does not descend into sub-folders.
        QVERIFY(folder.mkdir(QStringLiteral("carpeta.fr3")));
        touch(folder.filePath(QStringLiteral("carpeta.fr3/dentro.fr3")));
        // A link whose target does not exist, so the entry cannot be resolved to a file.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("no existe")),
                            folder.filePath(QStringLiteral("enlace roto.fr3"))));
        // Creates a named pipe with the template extension.
        QVERIFY(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("tubo.fr3"))).constData(),
                         0644)
                == 0);
        // Binding a Unix-domain socket to a path creates a socket file there; the path must fit in
        // sun_path, including its terminating null, hence the size check.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socket >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray socketPath
            = QFile::encodeName(folder.filePath(QStringLiteral("socket.fr3")));
        QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
        qstrcpy(address.sun_path, socketPath.constData());
        const int bound = ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::close(socket); // the socket file stays
        QCOMPARE(bound, 0);

        // Sorted here because the listing keeps the file system's order, which the next test
        // checks on its own.
        QStringList listed = plantillasEnCarpeta(dir.path());
        listed.sort();
        QCOMPARE(
            listed,
            (QStringList {QStringLiteral("Etiqueta 60x40.fr3"), QStringLiteral("MAYUSCULAS.FR3"),
                          QStringLiteral("solo lectura.fr3")}));
    }

    void aMissingOrEmptyFolderHoldsNoTemplates()
    {
        QTemporaryDir dir;
        QVERIFY(plantillasEnCarpeta(dir.path()).isEmpty());
        QVERIFY(plantillasEnCarpeta(dir.filePath(QStringLiteral("no existe"))).isEmpty());
        // A missing folder and an empty path both give an empty list rather than an error.
        QVERIFY(plantillasEnCarpeta(QString()).isEmpty());
    }

    // The names come in the order in which the file system lists them.
    void theListingKeepsTheFileSystemsOrder()
    {
        QTemporaryDir dir;
        // Created out of alphabetical order so that neither creation order nor a sort could pass
        // for the order the file system lists.
        for (const char *name : {"m.fr3", "b.fr3", "z.fr3", "a.fr3", "k.fr3", "c.fr3", "y.fr3"})
            touch(QDir(dir.path()).filePath(QLatin1String(name)));
        QCOMPARE(plantillasEnCarpeta(dir.path()), osOrder(dir.path()));
    }

    // Each row gives names and their expected order under Spanish (Mexico) collation: letter case
    // is ignored, an accented letter sorts with its base letter, and ñ comes after n.
    void namesSortInTheUsersAlphabeticalOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("case does not split the alphabet")
            << QStringList {"zeta.fr3", "Bolsa.fr3", "avena.fr3", "Queso.fr3"}
            << QStringList {"avena.fr3", "Bolsa.fr3", "Queso.fr3", "zeta.fr3"};
        QTest::newRow("accents sort with their letter")
            << QStringList {"Árbol.fr3", "baño.fr3", "avena.fr3", "Ábaco.fr3"}
            << QStringList {"Ábaco.fr3", "Árbol.fr3", "avena.fr3", "baño.fr3"};
        QTest::newRow("ñ follows n") << QStringList {"ñame.fr3", "oreja.fr3", "nube.fr3"}
                                     << QStringList {"nube.fr3", "ñame.fr3", "oreja.fr3"};
    }
    void namesSortInTheUsersAlphabeticalOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        // The locale is passed explicitly, so the result does not depend on the process's default
        // locale.
        QCOMPARE(ordenAlfabetico(names, QLocale(QLocale::Spanish, QLocale::Mexico)), sorted);
    }

    // A read-only template is kept, as the read-only attribute keeps it on
    // Windows; a file already gone cannot be deleted.
    void deletingATemplate()
    {
        QTemporaryDir dir;
        const QString plain = QDir(dir.path()).filePath(QStringLiteral("a.fr3"));
        const QString readOnly = QDir(dir.path()).filePath(QStringLiteral("b.fr3"));
        touch(plain);
        touch(readOnly);
        // Removing write permission alone; on POSIX the writable folder would still let the file
        // be unlinked, so the false result below comes from eliminarPlantilla, not from the file
        // system.
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup));

        QVERIFY(eliminarPlantilla(plain));
        QVERIFY(!QFileInfo::exists(plain));
        // Deleting the same path a second time fails because the file is already gone.
        QVERIFY(!eliminarPlantilla(plain));
        QVERIFY(!eliminarPlantilla(readOnly));
        QVERIFY(QFileInfo::exists(readOnly));
    }

    // COM1 to COM9 always lead; the rows give the devices found and what should follow them, e.g.
    // /dev/ttyS0 through /dev/ttyS8 are covered by COM1 to COM9 and dropped while /dev/ttyS9
    // stays, empty names are dropped, and repeats appear once.
    void thePortBoxOffersCom1ToCom9ThenTheDevicesPresent_data()
    {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("none") << QStringList {} << QStringList {};
        QTest::newRow("usb adapters in the system's order")
            << QStringList {"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB0"}
            << QStringList {"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyUSB0"};
        QTest::newRow("devices that COM1..COM9 already stand for")
            << QStringList {"/dev/ttyS0", "/dev/ttyS8", "/dev/ttyS9", "/dev/ttyUSB0"}
            << QStringList {"/dev/ttyS9", "/dev/ttyUSB0"};
        QTest::newRow("each device once")
            << QStringList {"/dev/ttyUSB0", "", "/dev/ttyUSB0"} << QStringList {"/dev/ttyUSB0"};
    }
    void thePortBoxOffersCom1ToCom9ThenTheDevicesPresent()
    {
        QFETCH(QStringList, devices);
        QFETCH(QStringList, extra);
        QStringList expected;
        // Builds the nine fixed names COM1 through COM9 that every row expects first.
        for (int number = 1; number <= 9; ++number)
            expected << QStringLiteral("COM%1").arg(number);
        // The extra devices must follow the fixed names, in the order they were given.
        QCOMPARE(puertosOfrecidos(devices), expected + extra);
    }
};

PESAVANTI_REGISTER_TEST(TstPlantillas)
#include "tst_plantillas.moc"
