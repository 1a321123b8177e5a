#include "common/error.h"
#include "scale/portname.h"
#include "scale/scalelink.h"
#include "scale/scalereply.h"
#include "scalesimulator.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace pesavanti;

class TestScale : public QObject {
    Q_OBJECT

private slots:
    void replyPieces_data();
    void replyPieces();
    void restartStartsAFreshReply();
    void readWeight_data();
    void readWeight();
    void devicePath_data();
    void devicePath();

    void weightThroughSimulator_data();
    void weightThroughSimulator();
    void unreadableReply_data();
    void unreadableReply();
    void silentScale();
    void closeDuringPendingRequest();
    void secondRequestRestartsTheExchange();
    void bytesSentBeforeTheRequestAreNoReply_data();
    void bytesSentBeforeTheRequestAreNoReply();
    void missingPort_data();
    void missingPort();
    void portIsExclusive();
    void hangUpWhileOpen();
};

namespace {

// Long enough for any reply of the simulator, short enough for a fast run.
constexpr int signalWaitMs = 3000;
// How long silence must last to count as "nothing happens".
constexpr int quietMs = 500;

struct LinkSpies {
    explicit LinkSpies(ScaleLink &link)
        : buffer(&link, &ScaleLink::bufferChanged), weight(&link, &ScaleLink::weightTaken),
          unreadable(&link, &ScaleLink::replyUnreadable), failed(&link, &ScaleLink::portFailed)
    {
    }
    QSignalSpy buffer;
    QSignalSpy weight;
    QSignalSpy unreadable;
    QSignalSpy failed;
};

std::unique_ptr<ScaleSimulator> startSimulator(const QStringList &arguments = {})
{
    auto simulator = std::make_unique<ScaleSimulator>();
    if (!simulator->start(arguments))
        return nullptr;
    return simulator;
}

#define START_SIMULATOR(name, ...)                                                                 \
    const std::unique_ptr<ScaleSimulator> name = startSimulator(__VA_ARGS__);                      \
    if (!name)                                                                                     \
        QSKIP("the scale simulator cannot run here");

QString pedirPesoError(ScaleLink &link)
{
    try {
        link.pedirPeso();
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}

} // namespace

void TestScale::replyPieces_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("completingPiece"); // -1: no weight text
    QTest::addColumn<QString>("weightText");
    QTest::addColumn<QString>("buffer");

    const QByteArray reply("  1.250 kg\r\n");
    QList<QByteArray> oneByOne;
    for (const char c : reply)
        oneByOne << QByteArray(1, c);

    QTest::newRow("eight in one piece") << QList<QByteArray> {reply} << 0 << "  1.250 "
                                        << "  1.250 kg\r\n";
    QTest::newRow("eight in two pieces")
        << QList<QByteArray> {"  1.2", "50 kg\r\n"} << 1 << "  1.250 "
        << "  1.250 kg\r\n";
    QTest::newRow("one by one, later characters ignored") << oneByOne << 7 << "  1.250 "
                                                          << "  1.250 ";
    QTest::newRow("empty arrival changes nothing")
        << QList<QByteArray> {"", "  0.750 "} << 1 << "  0.750 "
        << "  0.750 ";
    QTest::newRow("CR before eight") << QList<QByteArray> {"1.25\r\nxx"} << 0 << "1.25"
                                     << "1.25\r\nxx";
    QTest::newRow("LF in a later piece")
        << QList<QByteArray> {"0.5", "\n", "  9.000 "} << 1 << "0.5"
        << "0.5\n";
    QTest::newRow("CR first gives an empty text") << QList<QByteArray> {"\r", "  1.250 "} << 0 << ""
                                                  << "\r";
    QTest::newRow("CR as ninth character is too late")
        << QList<QByteArray> {"12345678\r"} << 0 << "12345678"
        << "12345678\r";
    QTest::newRow("short reply without end") << QList<QByteArray> {"  1.2", "5"} << -1 << ""
                                             << "  1.25";
    QTest::newRow("8-bit characters as Latin-1") << QList<QByteArray> {"\xb0"
                                                                       "1.2500 kg"}
                                                 << 0
                                                 << QString::fromLatin1("\xb0"
                                                                        "1.2500 ")
                                                 << QString::fromLatin1("\xb0"
                                                                        "1.2500 kg");
}

void TestScale::replyPieces()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, completingPiece);
    QFETCH(QString, weightText);
    QFETCH(QString, buffer);

    ScaleReply reply;
    for (int i = 0; i < pieces.size(); ++i) {
        const std::optional<QString> text = reply.append(pieces[i]);
        QCOMPARE(text.has_value(), i == completingPiece);
        if (text)
            QCOMPARE(*text, weightText);
        QCOMPARE(reply.taken(), completingPiece >= 0 && i >= completingPiece);
    }
    QCOMPARE(reply.buffer(), buffer);
}

void TestScale::restartStartsAFreshReply()
{
    ScaleReply reply;
    QVERIFY(!reply.append("  1.2"));
    reply.restart();
    QCOMPARE(reply.buffer(), QString());
    QVERIFY(!reply.taken());
    QCOMPARE(reply.append("  0.750 kg"), std::optional<QString>(QStringLiteral("  0.750 ")));

    // Once taken, nothing more until the next request; then a new weight.
    QVERIFY(!reply.append("  2.000 kg"));
    reply.restart();
    QCOMPARE(reply.append("  2.000 kg"), std::optional<QString>(QStringLiteral("  2.000 ")));
}

void TestScale::readWeight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("kg");

    QTest::newRow("right-aligned with blank") << "  1.250 " << true << 1.25;
    QTest::newRow("negative") << "  -0.500" << true << -0.5;
    QTest::newRow("lone point reads as zero") << "   .    " << true << 0.0;
    QTest::newRow("exponent") << "1.25E1  " << true << 12.5;
    QTest::newRow("text before CR") << "1.25" << true << 1.25;
    QTest::newRow("comma decimal") << "  1,250 " << false << 0.0;
    QTest::newRow("leading control character") << "\x02 1.250 " << false << 0.0;
    QTest::newRow("unit inside") << "1.250 kg" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("lone sign") << "   -    " << false << 0.0;
}

void TestScale::readWeight()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(double, kg);

    const std::optional<double> weight = pesavanti::readWeight(text);
    QCOMPARE(weight.has_value(), readable);
    if (readable)
        QCOMPARE(*weight, kg);
}

void TestScale::devicePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    QTest::newRow("COM1") << "COM1"
                          << "/dev/ttyS0";
    QTest::newRow("COM9") << "COM9"
                          << "/dev/ttyS8";
    QTest::newRow("lower case") << "com3"
                                << "/dev/ttyS2";
    QTest::newRow("USB adapter path") << "/dev/ttyUSB0"
                                      << "/dev/ttyUSB0";
    QTest::newRow("pseudo-terminal") << "/dev/pts/7"
                                     << "/dev/pts/7";
    QTest::newRow("relative path") << "./scale"
                                   << "./scale";
    QTest::newRow("device name") << "ttyACM0"
                                 << "/dev/ttyACM0";
    QTest::newRow("empty") << ""
                           << "";
}

void TestScale::devicePath()
{
#ifdef Q_OS_WIN
    QSKIP("Windows uses port names as they are");
#endif
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(serialDevicePath(name), path);
}

void TestScale::weightThroughSimulator_data()
{
    QTest::addColumn<QString>("chunking");

    QTest::newRow("one byte at a time") << "one";
    QTest::newRow("single piece") << "all";
    QTest::newRow("random pieces") << "random";
}

void TestScale::weightThroughSimulator()
{
    QFETCH(QString, chunking);
    START_SIMULATOR(simulator, {QStringLiteral("--chunking"), chunking});

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);

    link.pedirPeso();
    QVERIFY(link.isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);
    QCOMPARE(spies.weight.at(0).at(0).toDouble(), 1.25);
    QVERIFY(link.buffer().startsWith(QLatin1String("  1.250 ")));
    QCOMPARE(spies.buffer.last().at(0).toString(), link.buffer());

    // The port stays open; the next request reopens it and reads again. The
    // tail of the first reply must be over by then, or it would count for
    // the new request.
    QVERIFY(link.isOpen());
    QTest::qWait(300);
    QVERIFY2(simulator->command(QStringLiteral("weight -0.5")), qPrintable(simulator->error()));
    spies.buffer.clear();
    link.pedirPeso();
    QCOMPARE(spies.buffer.first().at(0).toString(), QString()); // the emptied buffer
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 2, signalWaitMs);
    QCOMPARE(spies.weight.at(1).at(0).toDouble(), -0.5);
    QCOMPARE(spies.unreadable.size(), 0);
    QCOMPARE(spies.failed.size(), 0);
}

void TestScale::unreadableReply_data()
{
    QTest::addColumn<QString>("reply"); // as the simulator takes it
    QTest::addColumn<QString>("text");

    QTest::newRow("comma decimal") << "  1,250 kg\\r\\n"
                                   << "  1,250 ";
    QTest::newRow("leading control character") << "\\x02 1.250 kg\\r\\n"
                                               << "\x02 1.250 ";
    QTest::newRow("unit within eight") << "1.25kg\\r\\n"
                                       << "1.25kg";
    QTest::newRow("status record") << "ST,GS,+0001.25kg\\r\\n"
                                   << "ST,GS,+0";
}

void TestScale::unreadableReply()
{
    QFETCH(QString, reply);
    QFETCH(QString, text);
    START_SIMULATOR(simulator, {QStringLiteral("--reply"), reply});

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);

    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.unreadable.size(), 1, signalWaitMs);
    QCOMPARE(spies.unreadable.at(0).at(0).toString(), text);
    QTest::qWait(100);
    QCOMPARE(spies.weight.size(), 0);
    QCOMPARE(spies.failed.size(), 0);
    QVERIFY(link.isOpen());
}

void TestScale::silentScale()
{
    START_SIMULATOR(simulator, {QStringLiteral("--silent")});

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);

    link.pedirPeso();
    QVERIFY(!spies.buffer.wait(quietMs));
    QCOMPARE(spies.buffer.size(), 0);
    QCOMPARE(spies.weight.size(), 0);
    QCOMPARE(spies.unreadable.size(), 0);
    QCOMPARE(spies.failed.size(), 0);
    QVERIFY(link.isOpen());
    QCOMPARE(link.buffer(), QString());
}

void TestScale::closeDuringPendingRequest()
{
    START_SIMULATOR(simulator, {QStringLiteral("--delay"), QStringLiteral("200")});

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);

    link.pedirPeso();
    link.cerrar();
    QVERIFY(!link.isOpen());
    link.cerrar(); // nothing when closed
    QVERIFY(!spies.buffer.wait(quietMs));
    QCOMPARE(spies.buffer.size(), 0);
    QCOMPARE(spies.weight.size(), 0);
    QCOMPARE(spies.failed.size(), 0);

    // The lost reply (1.250) waits at the device; the next request must read
    // its own reply, not that one.
    QVERIFY2(simulator->command(QStringLiteral("weight 0.750")), qPrintable(simulator->error()));
    QVERIFY2(simulator->command(QStringLiteral("delay 0")), qPrintable(simulator->error()));
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);
    QCOMPARE(spies.weight.at(0).at(0).toDouble(), 0.75);
}

void TestScale::bytesSentBeforeTheRequestAreNoReply_data()
{
    QTest::addColumn<QString>("stray");
    QTest::newRow("tail of a reply") << QStringLiteral("50\\r\\n");
    QTest::newRow("line end") << QStringLiteral("\\r\\n");
    QTest::newRow("start of a reply") << QStringLiteral("  9.9");
}

// Whatever the device sent while the port was closed (the tail of an
// earlier reply, a stray line end) is not read as the start of the reply.
void TestScale::bytesSentBeforeTheRequestAreNoReply()
{
    QFETCH(QString, stray);
    START_SIMULATOR(simulator, {QStringLiteral("--weight"), QStringLiteral("0.750")});
    QVERIFY2(simulator->command(QStringLiteral("send ") + stray), qPrintable(simulator->error()));
    QTest::qWait(100); // the bytes wait at the device

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);
    QCOMPARE(spies.weight.at(0).at(0).toDouble(), 0.75);
    QCOMPARE(spies.unreadable.size(), 0);
}

void TestScale::secondRequestRestartsTheExchange()
{
    START_SIMULATOR(simulator, {QStringLiteral("--delay"), QStringLiteral("500")});

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);

    // The first reply (1.250) arrives after the second request has reopened
    // the port: it counts for the second one, and the second reply (0.250)
    // comes after the weight was taken.
    link.pedirPeso();
    QVERIFY2(simulator->command(QStringLiteral("weight 0.250")), qPrintable(simulator->error()));
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);
    QCOMPARE(spies.weight.at(0).at(0).toDouble(), 1.25);
    QVERIFY(!spies.weight.wait(quietMs));
    QCOMPARE(spies.weight.size(), 1);
    QCOMPARE(spies.unreadable.size(), 0);
    QVERIFY(link.buffer().startsWith(QLatin1String("  1.250 kg\r\n")));
}

void TestScale::missingPort_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shownAs");

    QTest::newRow("device path") << "/dev/pesavanti-no-such-scale"
                                 << "puerto /dev/pesavanti-no-such-scale:";
    QTest::newRow("COM name") << "COM9"
                              << "puerto COM9 (/dev/ttyS8):";
}

void TestScale::missingPort()
{
#ifdef Q_OS_WIN
    QSKIP("device paths are POSIX");
#endif
    QFETCH(QString, name);
    QFETCH(QString, shownAs);
    if (QFile::exists(serialDevicePath(name)))
        QSKIP("the device exists on this machine");

    ScaleLink link;
    link.setPortName(name);
    LinkSpies spies(link);

    const QString message = pedirPesoError(link);
    QVERIFY2(message.startsWith(QLatin1String("No se puede abrir el ")), qPrintable(message));
    QVERIFY2(message.contains(shownAs), qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("el dispositivo no existe")), qPrintable(message));
    QVERIFY(!link.isOpen());
    QCOMPARE(spies.failed.size(), 0);
}

void TestScale::portIsExclusive()
{
    START_SIMULATOR(simulator);

    ScaleLink first;
    first.setPortName(simulator->devicePath());
    ScaleLink second;
    second.setPortName(simulator->devicePath());
    LinkSpies spies(first);

    first.pedirPeso();
    const QString message = pedirPesoError(second);
    const QString expected
        = QLatin1String("No se puede abrir el puerto ") + simulator->devicePath();
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY(!second.isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);

    // Once the first link lets go, the second one can use the port.
    first.cerrar();
    QSignalSpy secondWeight(&second, &ScaleLink::weightTaken);
    second.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(secondWeight.size(), 1, signalWaitMs);
}

void TestScale::hangUpWhileOpen()
{
    std::unique_ptr<ScaleSimulator> simulator = startSimulator();
    if (!simulator)
        QSKIP("the scale simulator cannot run here");

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);

    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);

    simulator->kill();
    QTRY_COMPARE_WITH_TIMEOUT(spies.failed.size(), 1, signalWaitMs);
    QTest::qWait(200);
    QCOMPARE(spies.failed.size(), 1);
    const QString message = spies.failed.at(0).at(0).toString();
    QVERIFY2(message.contains(simulator->devicePath()), qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("desconectado")), qPrintable(message));
    QVERIFY(!link.isOpen());

    // A scale plugged in again: the same link works at the next request.
    simulator = startSimulator({QStringLiteral("--weight"), QStringLiteral("2.5")});
    QVERIFY(simulator);
    link.setPortName(simulator->devicePath());
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 2, signalWaitMs);
    QCOMPARE(spies.weight.last().at(0).toDouble(), 2.5);
    QCOMPARE(spies.failed.size(), 1);
}

QTEST_GUILESS_MAIN(TestScale)
#include "tst_scale.moc"
