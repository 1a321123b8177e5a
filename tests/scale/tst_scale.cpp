/*
 * Tests the scale layer in two ways. Table-driven checks exercise the frame readers, the settings
 * parser, the weight-text reader and the port-name mapping. End-to-end checks have a ScaleLink
 * talk to ScaleSimulator over a pseudo-terminal while QSignalSpy records what the link emits. Each
 * end-to-end test starts its own simulator and skips when it cannot run. It points the link at the
 * simulator's device path, calls pedirPeso() and waits for signals with QTRY macros. Runtime
 * simulator commands set up the next reply, so where they fall relative to pedirPeso() decides
 * what a request reads.
 */
#include "common/error.h"
#include "scale/portname.h"
#include "scale/scalelink.h"
#include "scale/scalereaders.h"
#include "scalesimulator.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Lets ScaleState be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(pesavanti::ScaleState)

using namespace pesavanti;

// QTest runs these slots in the order declared: the pure checks first, then the ones that need the
// simulator.
class TestScale : public QObject {
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void figureSteps();
    void settings_data();
    void settings();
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
    void portKeptOpenAndReplugged();

    void protocolsThroughSimulator_data();
    void protocolsThroughSimulator();
    void continuousStreamTakesTheFirstStableLine();
    void zeroReturn();
};

namespace {

// Long enough for any reply of the simulator, short enough for a fast run.
constexpr int signalWaitMs = 3000;
// How long silence must last to count as "nothing happens".
constexpr int quietMs = 500;

// Records every ScaleLink signal from the moment it is built, so tests build it before the first
// pedirPeso().
struct LinkSpies {
    explicit LinkSpies(ScaleLink &link)
        : buffer(&link, &ScaleLink::bufferChanged), weight(&link, &ScaleLink::weightTaken),
          unreadable(&link, &ScaleLink::replyUnreadable), failed(&link, &ScaleLink::portFailed),
          noWeight(&link, &ScaleLink::noWeight), waiting(&link, &ScaleLink::waiting)
    {
    }
    // Each bufferChanged emission; its first argument is the whole buffer text at that moment,
    // which the tests compare with link.buffer().
    QSignalSpy buffer;
    QSignalSpy weight;
    QSignalSpy unreadable;
    QSignalSpy failed;
    QSignalSpy noWeight;
    QSignalSpy waiting;

    // The first argument of each waiting emission, in order. Tests can thus ask whether a prompt
    // was ever shown, even after a later one replaced it.
    QStringList waitingTexts() const
    {
        QStringList texts;
        for (const QList<QVariant> &arguments : waiting)
            texts << arguments.at(0).toString();
        return texts;
    }
};

// Null rather than an error when the simulator cannot start, whether it is not built here or
// printed no device path; callers turn null into a skip.
std::unique_ptr<ScaleSimulator> startSimulator(const QStringList &arguments = {})
{
    auto simulator = std::make_unique<ScaleSimulator>();
    if (!simulator->start(arguments))
        return nullptr;
    return simulator;
}

// Declares the simulator as a const pointer and leaves the test through QSKIP when it is null.
// Because QSKIP returns from the calling function, the macro only fits inside a void test slot.
#define START_SIMULATOR(name, ...)                                                                 \
    const std::unique_ptr<ScaleSimulator> name = startSimulator(__VA_ARGS__);                      \
    if (!name)                                                                                     \
        QSKIP("the scale simulator cannot run here");

// Turns a thrown Error into its message. An empty result means pedirPeso() returned without
// throwing, so a test that checks the message fails instead of letting the exception escape.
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

namespace {

// Looks up a frame reader by the protocol names used in the tables below: "p", "8217", "SICS" and
// "continuo".
ScaleReader readerOf(const QString &protocol)
{
    return scaleProtocol(protocol).reader;
}

} // namespace

// The frames of each protocol, as the public descriptions give them: what
// each one means, and how many bytes it takes.
void TestScale::frames_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("length"); // -1: not complete yet
    QTest::addColumn<ScaleState>("state");
    QTest::addColumn<double>("kg");
    QTest::addColumn<QString>("reason"); // a part of the reason, for the states without weight

    // kg and reason default to 0 and empty. An empty reason is contained in any text, so rows that
    // leave it out check no reason.
    const auto row = [](const char *name, const char *protocol, const QByteArray &bytes,
                        int length, ScaleState state, double kg = 0, const char *reason = "") {
        QTest::newRow(name) << QString::fromLatin1(protocol) << bytes << length << state << kg
                            << QString::fromUtf8(reason);
    };
    using S = ScaleState;

    // The station's own exchange: eight characters or up to CR/LF, no status.
    row("p: right-aligned", "p", "  1.250 kg\r\n", 8, S::Stable, 1.25);
    // The CR at index 4 ends the frame early, and length 5 counts it. The LF after it stays
    // behind, and the next row shows an LF first reading as an empty, unreadable frame of one
    // byte.
    row("p: CR before eight", "p", "1.25\r\nxx", 5, S::Stable, 1.25);
    row("p: LF first gives an empty text", "p", "\n  1.250", 1, S::Unreadable, 0, "no es un peso");
    // Five bytes with no CR/LF do not yet make a frame, so the length is -1 and the state is never
    // checked.
    row("p: short without end", "p", "  1.2", -1, S::Stable);
    row("p: negative still reads", "p", "  -0.500 kg", 8, S::Stable, -0.5);
    // Only a point is taken as the decimal mark.
    row("p: comma decimal", "p", "  1,250 kg", 8, S::Unreadable, 0, "no es un peso");
    // The first eight characters, "ST,GS,+0", are read as a weight text and refused.
    row("p: status record", "p", "ST,GS,+0001.25kg\r\n", 8, S::Unreadable);
    row("p: unit inside", "p", "1.250 kg", 8, S::Unreadable);

    // 8217: STX weight CR, or STX ? status CR.
    row("8217: weight", "8217", "\x02" "01.250\r", 8, S::Stable, 1.25);
    // Bytes before STX are skipped but still counted: two noise bytes plus the eight-byte frame
    // give 10.
    row("8217: noise before STX", "8217", "\r\n\x02" "00.500\r", 10, S::Stable, 0.5);
    // LB figures are converted at 0.45359237 kg per pound, so 2.75 lb is about 1.247 kg.
    row("8217: weight with unit", "8217", "\x02" "2.75LB\r", 8, S::Stable, 2.75 * 0.45359237);
    row("8217: incomplete", "8217", "\x02" "01.2", -1, S::Stable);
    // Without an STX, the reader waits for one instead of reading the text as it stands.
    row("8217: no STX yet", "8217", "01.250\r", -1, S::Stable);
    row("8217: moving", "8217", "\x02?a\r", 4, S::Moving);
    row("8217: over capacity", "8217", "\x02?b\r", 4, S::OverCapacity, 0, "sobrecargada");
    row("8217: under zero", "8217", "\x02?d\r", 4, S::UnderZero, 0, "menos de cero");
    row("8217: outside zero range", "8217", "\x02?h\r", 4, S::OutsideZeroRange, 0, "rango de cero");
    // Status 'c' carries both the moving and the over-capacity causes, and the reader reports
    // Moving.
    row("8217: moving and over capacity", "8217", "\x02?c\r", 4, S::Moving);
    // 0xE2 with its top bit cleared is 'b', the over-capacity status. A parity bit set on the line
    // therefore changes nothing.
    row("8217: parity bit set", "8217", "\x02?\xe2\r", 4, S::OverCapacity);
    // 'p' is 0x70, which the reason shows as "estado 70". It matches none of the causes in the
    // rows above.
    row("8217: status without a cause", "8217", "\x02?p\r", 4, S::ScaleError, 0, "estado 70");
    row("8217: garbage", "8217", "\x02#!\r", 4, S::Unreadable, 0, "no es un peso");
    // Unlike LB, an unknown unit makes the whole seven-byte frame unreadable, and the reason names
    // the unit.
    row("8217: unknown unit", "8217", "\x02" "1.5OZ\r", 7, S::Unreadable, 0, "unidad desconocida «OZ»");

    // SICS: "S S" stable, "S D" dynamic, over/under range, errors.
    row("SICS: stable kg", "SICS", "S S      1.250 kg\r\n", 19, S::Stable, 1.25);
    // Grams are turned into kg: 100.00 g gives 0.1.
    row("SICS: stable g", "SICS", "S S     100.00 g\r\n", 18, S::Stable, 0.1);
    row("SICS: stable lb", "SICS", "S S       2.00 lb\r\n", 19, S::Stable, 2 * 0.45359237);
    row("SICS: negative", "SICS", "S S     -0.500 kg\r\n", 19, S::Stable, -0.5);
    // A dynamic frame still carries its figure, 1.248 here, but with state Moving.
    row("SICS: dynamic", "SICS", "S D      1.248 kg\r\n", 19, S::Moving, 1.248);
    row("SICS: busy", "SICS", "S I\r\n", 5, S::Moving);
    row("SICS: over range", "SICS", "S +\r\n", 5, S::OverCapacity, 0, "sobrecargada");
    row("SICS: under range", "SICS", "S -\r\n", 5, S::UnderZero, 0, "menos de cero");
    row("SICS: syntax error", "SICS", "ES\r\n", 4, S::ScaleError, 0, "ES");
    row("SICS: transmission error", "SICS", "ET\r\n", 4, S::ScaleError, 0, "ET");
    row("SICS: logical error", "SICS", "EL\r\n", 4, S::ScaleError, 0, "EL");
    row("SICS: unknown unit", "SICS", "S S      1.000 oz\r\n", 19, S::Unreadable, 0, "unidad desconocida");
    row("SICS: no unit", "SICS", "S S      1.000\r\n", 16, S::Unreadable, 0, "no dice la unidad");
    row("SICS: garbage", "SICS", "#?% 1,2\r\n", 9, S::Unreadable, 0, "no es una respuesta SICS");
    // The two empty lines count toward the length: 4 bytes plus the 14 of the frame give 18.
    row("SICS: empty lines skipped", "SICS", "\r\n\r\nS S 0.250 kg\r\n", 18, S::Stable, 0.25);
    row("SICS: incomplete", "SICS", "S S      1.2", -1, S::Stable);

    // Continuous lines.
    row("continuo: stable", "continuo", "ST,GS,+0001.250kg\r\n", 19, S::Stable, 1.25);
    // Net lines are weights too, and 250.0 g gives 0.25 kg.
    row("continuo: net in g", "continuo", "ST,NT,+00250.0g\r\n", 17, S::Stable, 0.25);
    row("continuo: unit field", "continuo", "ST,GS,  1.250,kg\r\n", 18, S::Stable, 1.25);
    row("continuo: unstable", "continuo", "US,GS,+0001.230kg\r\n", 19, S::Moving, 1.23);
    row("continuo: overload", "continuo", "OL,GS,+9999.999kg\r\n", 19, S::OverCapacity);
    // A tare line is no weight, whatever its figure.
    row("continuo: tare line", "continuo", "ST,TR,+0000.100kg\r\n", 19, S::Unreadable, 0, "no es una línea de peso");
    // A line cut at its start is refused as one 9-byte frame. The whole line after it is left to
    // be read next.
    row("continuo: cut line", "continuo", "0.250kg\r\nST,GS,+0001.250kg\r\n", 9, S::Unreadable);
    row("continuo: unknown unit", "continuo", "ST,GS,+0001.250oz\r\n", 19, S::Unreadable, 0, "unidad desconocida");
    row("continuo: incomplete", "continuo", "ST,GS,+0001.2", -1, S::Stable);
}

// Runs the reader once on the whole byte string and then again on every shorter prefix of it.
void TestScale::frames()
{
    QFETCH(QString, protocol);
    QFETCH(QByteArray, bytes);
    QFETCH(int, length);
    QFETCH(ScaleState, state);
    QFETCH(double, kg);
    QFETCH(QString, reason);

    const std::optional<ScaleFrame> frame = readerOf(protocol)(bytes);
    // A frame is expected exactly when the row gives a length of 0 or more.
    QCOMPARE(frame.has_value(), length >= 0);
    if (!frame)
        return;
    QCOMPARE(frame->length, qsizetype(length));
    QCOMPARE(frame->reading.state, state);
    // A kg of 0 in a row means the figure goes unchecked.
    if (frame->reading.hasWeight() && kg != 0)
        QVERIFY2(qAbs(frame->reading.kg - kg) < 1e-9, qPrintable(QString::number(frame->reading.kg)));
    // For states without a weight, the row's reason must appear in the reader's reason; an empty
    // one always does.
    if (!frame->reading.hasWeight())
        QVERIFY2(frame->reading.reason.contains(reason), qPrintable(frame->reading.reason));
    // Every frame read is complete: none of its prefixes is.
    for (qsizetype n = 0; n < length; ++n) {
        // Prefixes run from 0 up to length-1 bytes. Each may give no frame or a shorter one, but
        // never one that reaches past its own end.
        const std::optional<ScaleFrame> partial = readerOf(protocol)(bytes.first(n));
        // A prefix may hold an earlier complete frame only where noise ends early.
        QVERIFY2(!partial || partial->length <= n, qPrintable(QString::number(n)));
    }
}

// The step of the figure read, which the zero return counts in.
void TestScale::figureSteps()
{
    // The step is one unit of the last decimal shown, in kg. Three decimals of kg give 0.001, and
    // one decimal of grams gives 0.1 g, which is 0.0001 kg.
    QCOMPARE(readFigure("1.250 kg").stepKg, 0.001);
    QCOMPARE(readFigure("100.0 g").stepKg, 0.0001);
    // A figure without decimals steps by one whole unit, here the kg passed on its own.
    QCOMPARE(readFigure("2", "kg").stepKg, 1.0);
    // The "p" exchange's eight characters get their step the same way.
    QCOMPARE(readStandardFrame("  0.005 ")->reading.stepKg, 0.001);
}

void TestScale::settings_data()
{
    QTest::addColumn<QStringList>("texts"); // protocolo, linea, espera_estable, retorno_cero
    QTest::addColumn<QString>("protocol"); // empty: refused
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("zeroReturn");
    QTest::addColumn<QString>("error");

    QTest::newRow("nothing stored") << QStringList {"", "", "", ""} << "p" << "9600 8N1" << 5000
                                    << false << "";
    // A protocol with no stored line gets its own default line, 9600 7E1 for 8217. The wait is
    // given in seconds, so 2.5 becomes 2500 ms.
    QTest::newRow("8217 keeps its line") << QStringList {"8217", "", "2.5", "1"} << "8217"
                                         << "9600 7E1" << 2500 << true << "";
    // Protocol and line are matched in any case, and the line comes back in upper case. A wait of
    // 0 is accepted.
    QTest::newRow("sics in any case, own line") << QStringList {"sics", "2400 8n2", "0", "0"}
                                                << "SICS" << "2400 8N2" << 0 << false << "";
    // Leading, trailing and repeated blanks in the line are dropped.
    QTest::newRow("continuo") << QStringList {"continuo", " 19200  7O1 ", "", ""} << "continuo"
                              << "19200 7O1" << 5000 << false << "";
    QTest::newRow("unknown protocol") << QStringList {"XYZ", "", "", ""} << "" << "" << 0 << false
                                      << "El protocolo de báscula «XYZ» no se conoce";
    QTest::newRow("bad line") << QStringList {"p", "9600 9N1", "", ""} << "" << "" << 0 << false
                              << "La línea de la báscula «9600 9N1» no se entiende";
    QTest::newRow("bad parity") << QStringList {"p", "9600 8X1", "", ""} << "" << "" << 0 << false
                                << "no se entiende";
    QTest::newRow("bad wait") << QStringList {"p", "", "cinco", ""} << "" << "" << 0 << false
                              << "La espera de peso estable «cinco» no es válida";
    // 600 s is refused; the row checks only that refusal, not where the limit lies.
    QTest::newRow("wait too long") << QStringList {"p", "", "600", ""} << "" << "" << 0 << false
                                   << "no es válida";
}

void TestScale::settings()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, protocol);
    QFETCH(QString, line);
    QFETCH(int, waitMs);
    QFETCH(bool, zeroReturn);
    QFETCH(QString, error);

    try {
        // The row's texts are passed in the same order as the column's comment lists them.
        const ScaleSettings settings = parseScaleSettings({texts[0], texts[1], texts[2], texts[3]});
        // A row that expects an error must throw before reaching this line.
        QVERIFY2(error.isEmpty(), "accepted");
        QCOMPARE(settings.protocol->name, protocol);
        QCOMPARE(settings.line.text(), line);
        QCOMPARE(settings.stableWaitMs, waitMs);
        QCOMPARE(settings.zeroReturn, zeroReturn);
    } catch (const Error &e) {
        // A row that expects success and still throws fails here, with the message shown.
        QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
    }
}

void TestScale::readWeight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("kg");

    // Texts as the "p" exchange takes them: at most eight characters, with a point as the decimal
    // mark.
    QTest::newRow("right-aligned with blank") << "  1.250 " << true << 1.25;
    QTest::newRow("negative") << "  -0.500" << true << -0.5;
    // A lone point reads as zero, but a lone sign, a few rows below, does not.
    QTest::newRow("lone point reads as zero") << "   .    " << true << 0.0;
    // Exponent notation is accepted: 1.25E1 is 12.5.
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

// COMn maps to /dev/ttyS(n-1), so COM1 becomes ttyS0 and COM9 becomes ttyS8, whatever the case of
// "COM".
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
    // A name with a slash is kept unchanged, while the bare name below gets /dev/ in front.
    QTest::newRow("relative path") << "./scale"
                                   << "./scale";
    QTest::newRow("device name") << "ttyACM0"
                                 << "/dev/ttyACM0";
    // An empty name stays empty.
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

// The simulator writes its reply one byte at a time, in one piece or in random pieces. The link
// must read the same weight in every case.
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
    // pedirPeso() opens the port before it returns.
    QVERIFY(link.isOpen());
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);
    QCOMPARE(spies.weight.at(0).at(0).toDouble(), 1.25);
    // The buffer keeps the raw reply, so it starts with the eight characters the exchange reads.
    QVERIFY(link.buffer().startsWith(QLatin1String("  1.250 ")));
    // The last bufferChanged emission carries the buffer as it finally stands.
    QCOMPARE(spies.buffer.last().at(0).toString(), link.buffer());

    // The port stays open; the next request uses it and reads again. The
    // tail of the first reply is on the line by then and must not count for
    // the new request.
    QVERIFY(link.isOpen());
    // drain returns once the rest of the first reply, such as its line end, has been sent. That
    // tail therefore waits at the device before the second request is made.
    QVERIFY2(simulator->command(QStringLiteral("drain")), qPrintable(simulator->error()));
    QVERIFY2(simulator->command(QStringLiteral("weight -0.5")), qPrintable(simulator->error()));
    // Cleared so that the first recorded emission belongs to the second request.
    spies.buffer.clear();
    link.pedirPeso();
    // The second request empties the buffer at once, dropping whatever the first one left in it.
    QCOMPARE(spies.buffer.first().at(0).toString(), QString()); // the emptied buffer
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 2, signalWaitMs);
    QCOMPARE(spies.weight.at(1).at(0).toDouble(), -0.5);
    // A stale tail taken as the start of the new reply would show up here as an unreadable reply.
    QCOMPARE(spies.unreadable.size(), 0);
    QCOMPARE(spies.failed.size(), 0);
}

// The reply column is in the simulator's escaped form, with its backslashes doubled for C++. The
// text column is what the link reports: the first eight characters, or those before the CR.
void TestScale::unreadableReply_data()
{
    QTest::addColumn<QString>("reply"); // as the simulator takes it
    QTest::addColumn<QString>("text");

    QTest::newRow("comma decimal") << "  1,250 kg\\r\\n"
                                   << "  1,250 ";
    QTest::newRow("leading control character") << "\\x02 1.250 kg\\r\\n"
                                               << "\x02 1.250 ";
    // Six characters up to the CR include the unit, so "1.25kg" is refused.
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
    // A short pause after the signal, to catch any weightTaken or portFailed that the same reply
    // might still cause.
    QTest::qWait(100);
    QCOMPARE(spies.weight.size(), 0);
    QCOMPARE(spies.failed.size(), 0);
    // An unreadable reply does not close the port.
    QVERIFY(link.isOpen());
}

void TestScale::silentScale()
{
    START_SIMULATOR(simulator, {QStringLiteral("--silent")});

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);

    link.pedirPeso();
    // wait() returns false only after quietMs have passed with no emission, so the counts below
    // cover that whole silence.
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
    // The reply comes 200 ms after the request, long enough to close the port before it arrives.
    START_SIMULATOR(simulator, {QStringLiteral("--delay"), QStringLiteral("200")});

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);

    link.pedirPeso();
    // Closing right after the request abandons it, and no signal follows, even once the delayed
    // reply has reached the device.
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
    // With no delay, the next reply comes at once, behind the stale 1.250 that waits at the
    // device.
    QVERIFY2(simulator->command(QStringLiteral("delay 0")), qPrintable(simulator->error()));
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);
    // 0.75 and not 1.25: what the device held before this request is not read.
    QCOMPARE(spies.weight.at(0).at(0).toDouble(), 0.75);
}

void TestScale::bytesSentBeforeTheRequestAreNoReply_data()
{
    // Stray bytes in the simulator's escaped form: a reply's tail with its line end, a bare line
    // end, and the start of a reply.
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
    // Every reply from this simulator reads 0.750. Any other figure, or an unreadable reply, would
    // mean the stray bytes were counted.
    START_SIMULATOR(simulator, {QStringLiteral("--weight"), QStringLiteral("0.750")});
    // The simulator answers "ok" once the bytes are written: they wait at the
    // device.
    QVERIFY2(simulator->command(QStringLiteral("send ") + stray), qPrintable(simulator->error()));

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
    // Half a second passes between a request and its reply, so both requests are made before the
    // first reply arrives.
    START_SIMULATOR(simulator, {QStringLiteral("--delay"), QStringLiteral("500")});

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);

    // The first reply (1.250) arrives after the second request has reopened
    // the port: it counts for the second one, and the second reply (0.250)
    // comes after the weight was taken.
    link.pedirPeso();
    // Sent between the two requests, so it changes only the second reply.
    QVERIFY2(simulator->command(QStringLiteral("weight 0.250")), qPrintable(simulator->error()));
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);
    QCOMPARE(spies.weight.at(0).at(0).toDouble(), 1.25);
    // Waits quietMs for a second weightTaken; the later 0.250 reply must not produce one.
    QVERIFY(!spies.weight.wait(quietMs));
    QCOMPARE(spies.weight.size(), 1);
    QCOMPARE(spies.unreadable.size(), 0);
    // The buffer begins with the whole first reply, line end included.
    QVERIFY(link.buffer().startsWith(QLatin1String("  1.250 kg\r\n")));
}

// shownAs is the part of the message that names the port. A device path appears as given, and a
// COM name is followed by the path it maps to.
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
    // On a machine where that device exists, the error cannot be shown, so the row is skipped.
    if (QFile::exists(serialDevicePath(name)))
        QSKIP("the device exists on this machine");

    ScaleLink link;
    link.setPortName(name);
    LinkSpies spies(link);

    // The open fails inside pedirPeso(), which throws instead of emitting portFailed; the count
    // below checks that.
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
    // While the first link holds the port, the second link's open is refused, and the message
    // names the device path.
    const QString message = pedirPesoError(second);
    const QString expected
        = QLatin1String("No se puede abrir el puerto ") + simulator->devicePath();
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY(!second.isOpen());
    // The first link's request goes on unaffected by the refused second one.
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);

    // Once the first link lets go, the second one can use the port.
    first.cerrar();
    // A spy made only now, so only the second link's new request is counted.
    QSignalSpy secondWeight(&second, &ScaleLink::weightTaken);
    second.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(secondWeight.size(), 1, signalWaitMs);
}

void TestScale::hangUpWhileOpen()
{
    // A plain, non-const pointer, unlike the one START_SIMULATOR declares, because it is replaced
    // by a new simulator below.
    std::unique_ptr<ScaleSimulator> simulator = startSimulator();
    if (!simulator)
        QSKIP("the scale simulator cannot run here");

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    LinkSpies spies(link);

    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);

    // The simulator ends abruptly, which hangs up the pseudo-terminal the link still holds open.
    simulator->kill();
    QTRY_COMPARE_WITH_TIMEOUT(spies.failed.size(), 1, signalWaitMs);
    // A pause to show that the hang-up is reported once and not on later events.
    QTest::qWait(200);
    QCOMPARE(spies.failed.size(), 1);
    const QString message = spies.failed.at(0).at(0).toString();
    QVERIFY2(message.contains(simulator->devicePath()), qPrintable(message));
    QVERIFY2(message.contains(QLatin1String("desconectado")), qPrintable(message));
    // The link closes itself on a hang-up.
    QVERIFY(!link.isOpen());

    // A scale plugged in again: the same link works at the next request.
    simulator = startSimulator({QStringLiteral("--weight"), QStringLiteral("2.5")});
    QVERIFY(simulator);
    // The new simulator may have another device path, so the link is pointed at it again.
    link.setPortName(simulator->devicePath());
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 2, signalWaitMs);
    QCOMPARE(spies.weight.last().at(0).toDouble(), 2.5);
    // Reopening does not repeat the earlier failure.
    QCOMPARE(spies.failed.size(), 1);
}

// The port stays open from one article to the next; a scale unplugged and
// plugged back under the same name is opened again, whether the unplugging
// was noticed (told once) or not (found at the next request).
void TestScale::portKeptOpenAndReplugged()
{
    // The process id makes the name unique to this run. Every simulator started with --link uses
    // this same name, so the link can keep it across restarts.
    const QString name = QDir::temp().filePath(
        QStringLiteral("pesavanti-scale-%1").arg(QCoreApplication::applicationPid()));
    const QStringList linked {QStringLiteral("--link"), name};
    std::unique_ptr<ScaleSimulator> simulator = startSimulator(linked);
    if (!simulator)
        QSKIP("the scale simulator cannot run here");

    ScaleLink link;
    link.setPortName(name);
    LinkSpies spies(link);
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);
    link.cancelarPeticion(); // "Nuevo artículo"
    QVERIFY(link.isOpen());
    QVERIFY2(simulator->command(QStringLiteral("weight 0.750")), qPrintable(simulator->error()));
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 2, signalWaitMs);
    QCOMPARE(spies.weight.at(1).at(0).toDouble(), 0.75);

    // Unplugged while the station waits for the clerk: told once.
    simulator->kill();
    QTRY_COMPARE_WITH_TIMEOUT(spies.failed.size(), 1, signalWaitMs);
    QVERIFY(!link.isOpen());
    // The same name now leads to a new simulator that answers 2.5.
    simulator = startSimulator(linked + QStringList {QStringLiteral("--weight"), QStringLiteral("2.5")});
    QVERIFY(simulator);
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 3, signalWaitMs);
    QCOMPARE(spies.weight.at(2).at(0).toDouble(), 2.5);

    // Unplugged and plugged back before the link heard of it: no event
    // loop runs in between, so the next request finds the old opening hung up.
    QVERIFY(link.isOpen());
    simulator->kill();
    simulator = startSimulator(linked + QStringList {QStringLiteral("--weight"), QStringLiteral("3.5")});
    QVERIFY(simulator);
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 4, signalWaitMs);
    QCOMPARE(spies.weight.at(3).at(0).toDouble(), 3.5);
    // Still one failure, and no noWeight either: a hang-up found at a request is handled by
    // opening the port again.
    QCOMPARE(spies.failed.size(), 1);
    QCOMPARE(spies.noWeight.size(), 0);
    simulator.reset();
    // The name is removed once the simulator has ended, so a later run finds nothing left behind.
    QFile::remove(name);
}

namespace {

// Builds settings through the same parser as the stored texts. The line is left empty so each
// protocol gets its default; wait and zero are texts as stored, seconds and "1" for zero return
// on.
ScaleSettings settingsFor(const QString &protocol, const QString &wait = QString(),
                          const QString &zero = QString())
{
    return parseScaleSettings({protocol, QString(), wait, zero});
}

} // namespace

// Each protocol through the simulator: the line of the protocol, motion
// before a stable weight, and the refusals.
void TestScale::protocolsThroughSimulator_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QStringList>("arguments"); // for the simulator
    QTest::addColumn<double>("kg"); // 0: no weight
    QTest::addColumn<QString>("message"); // a part of the refusal
    QTest::addColumn<bool>("waitedForStable");

    // One set of rows per protocol. continuo gets no under-zero row and 8217 no unit rows, and
    // SICS and 8217 each get one row of their own.
    for (const char *protocol : {"8217", "SICS", "continuo"}) {
        const QString name = QString::fromLatin1(protocol);
        QStringList base {QStringLiteral("--protocol"), name, QStringLiteral("--weight"),
                          QStringLiteral("0.750")};
        // A stream starts once the port is open, so that its script is not
        // spent before.
        if (name == QLatin1String("continuo"))
            base << QStringLiteral("--silent");
        // Each row name starts with its protocol, and its simulator arguments are the protocol's
        // base followed by the row's own.
        const auto row = [&](const char *what, const QStringList &more, double kg,
                             const char *message, bool waited) {
            QTest::newRow(qPrintable(name + QLatin1String(": ") + QLatin1String(what)))
                << name << base + more << kg << QString::fromUtf8(message) << waited;
        };
        row("stable at once", {}, 0.75, "", false);
        row("moving then stable", {"--script", "moving,moving,stable"}, 0.75, "", true);
        row("over capacity", {"--script", "over"}, 0, "sobrecargada", false);
        // The moving reading first makes the link wait for stability before the over-capacity
        // refusal comes.
        row("moving then over capacity", {"--script", "moving,over"}, 0, "Quite peso", true);
        row("garbage", {"--script", "garbage"}, 0, "protocolo y la línea", false);
        row("silent", {"--script", "silent"}, 0, "La báscula no contesta", false);
        // With the 1 s wait the test sets, a scale that never settles is refused after that
        // second, and the message says so.
        row("never stable", {"--script", "moving"}, 0, "no dio un peso estable en 1 s", true);
        if (name != QLatin1String("continuo"))
            row("under zero", {"--script", "under"}, 0, "menos de cero", false);
        if (name != QLatin1String("8217")) {
            row("grams", {"--unit", "g"}, 0.75, "", false);
            row("pounds", {"--unit", "lb"}, 0.75, "", false);
            row("unknown unit", {"--unit", "oz"}, 0, "unidad desconocida «oz»", false);
        }
        if (name == QLatin1String("SICS"))
            row("error", {"--script", "error"}, 0, "ES: no entendió la orden", false);
        if (name == QLatin1String("8217"))
            row("outside zero range", {"--script", "zerorange"}, 0, "rango de cero", false);
    }
}

void TestScale::protocolsThroughSimulator()
{
    QFETCH(QString, protocol);
    QFETCH(QStringList, arguments);
    QFETCH(double, kg);
    QFETCH(QString, message);
    QFETCH(bool, waitedForStable);
    START_SIMULATOR(simulator, arguments);

    ScaleLink link;
    link.setPortName(simulator->devicePath());
    // A 1 s wait for a stable weight, which the "never stable" rows rely on.
    link.setSettings(settingsFor(protocol, QStringLiteral("1")));
    LinkSpies spies(link);

    link.pedirPeso();
    // The stream, held silent by its base arguments, is let go only once the request has opened
    // the port.
    if (protocol == QLatin1String("continuo"))
        QVERIFY2(simulator->command(QStringLiteral("silent off")), qPrintable(simulator->error()));
    // Exactly one outcome, weight or refusal, within twice the usual wait, since some rows first
    // wait a full second for stability.
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size() + spies.noWeight.size(), 1, 2 * signalWaitMs);
    // A kg of 0 in the table means a refusal is expected.
    if (kg > 0) {
        QCOMPARE(spies.noWeight.size(), 0);
        // Units other than kg come as figures of their own unit.
        QVERIFY(qAbs(spies.weight.at(0).at(0).toDouble() - kg) < 0.0005);
    } else {
        QCOMPARE(spies.weight.size(), 0);
        const QString text = spies.noWeight.at(0).at(0).toString();
        QVERIFY2(text.contains(message), qPrintable(text));
    }
    // waitingTexts holds every prompt shown during the request, so the stable-wait prompt is found
    // even though it no longer shows.
    QCOMPARE(spies.waitingTexts().contains(QStringLiteral("Esperando peso estable…")),
             waitedForStable);
    // Once the request ends, by weight or by refusal, no waiting message is left.
    QVERIFY(link.waitingMessage().isEmpty());
    QCOMPARE(spies.unreadable.size(), 0);
    QCOMPARE(spies.failed.size(), 0);
}

// A stream of lines: whatever the port held before is not read, unstable
// lines are passed over, and the first stable one is the weight.
void TestScale::continuousStreamTakesTheFirstStableLine()
{
    START_SIMULATOR(simulator,
                    {QStringLiteral("--protocol"), QStringLiteral("continuo"),
                     QStringLiteral("--weight"), QStringLiteral("3"), QStringLiteral("--period"),
                     QStringLiteral("20")});
    ScaleLink link;
    link.setPortName(simulator->devicePath());
    link.setSettings(settingsFor(QStringLiteral("continuo")));
    LinkSpies spies(link);

    // Lines of 3 kg sent before the request wait at the device: they are no
    // reply to it.
    QVERIFY2(simulator->command(QStringLiteral("silent on")), qPrintable(simulator->error()));
    // The weight to take is 1.5, after three moving lines; a result of 3 would mean earlier lines
    // were read.
    QVERIFY2(simulator->command(QStringLiteral("weight 1.5")), qPrintable(simulator->error()));
    QVERIFY2(simulator->command(QStringLiteral("script moving,moving,moving,stable")),
             qPrintable(simulator->error()));
    link.pedirPeso();
    // Let go only after the request, so every scripted line comes after it.
    QVERIFY2(simulator->command(QStringLiteral("silent off")), qPrintable(simulator->error()));
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);
    QCOMPARE(spies.weight.at(0).at(0).toDouble(), 1.5);
    QVERIFY(spies.waitingTexts().contains(QStringLiteral("Esperando peso estable…")));
    QCOMPARE(spies.noWeight.size(), 0);
}

// After a label, the next weight waits until the scale has read zero.
void TestScale::zeroReturn()
{
    START_SIMULATOR(simulator, {QStringLiteral("--protocol"), QStringLiteral("SICS"),
                                QStringLiteral("--weight"), QStringLiteral("0.750")});
    ScaleLink link;
    link.setPortName(simulator->devicePath());
    // Zero return on, with the default wait for a stable weight.
    link.setSettings(settingsFor(QStringLiteral("SICS"), QString(), QStringLiteral("1")));
    LinkSpies spies(link);

    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 1, signalWaitMs);
    // Printing a label starts the zero watch: the next weight is held back until the scale reads
    // zero.
    link.etiquetaImpresa();
    QVERIFY(link.esperandoCero());

    // The same pack still on the scale is not weighed again.
    link.cerrar();
    // With 0.750 still on the scale, the request asks for the pack to be taken off and takes no
    // weight.
    link.pedirPeso();
    QTRY_VERIFY_WITH_TIMEOUT(
        spies.waitingTexts().contains(QStringLiteral("Retire el producto de la báscula")),
        signalWaitMs);
    QCOMPARE(spies.weight.size(), 1);

    // Taken off (the scale reads a few steps), then the next pack.
    QVERIFY2(simulator->command(QStringLiteral("weight 0.004")), qPrintable(simulator->error()));
    // 0.004 is four steps of 0.001 on this figure, and it ends the watch as zero would.
    QTRY_VERIFY_WITH_TIMEOUT(!link.esperandoCero(), signalWaitMs);
    // With the watch over, the same request now asks for the next pack instead of taking 0.004.
    QTRY_COMPARE_WITH_TIMEOUT(link.waitingMessage(),
                              QStringLiteral("Coloque el producto en la báscula"), signalWaitMs);
    QCOMPARE(spies.weight.size(), 1);
    QVERIFY2(simulator->command(QStringLiteral("weight 0.500")), qPrintable(simulator->error()));
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 2, signalWaitMs);
    QCOMPARE(spies.weight.at(1).at(0).toDouble(), 0.5);

    // Swapped before the next request: the watch after the label saw zero.
    link.etiquetaImpresa();
    QVERIFY(link.esperandoCero());
    link.cerrar(); // "Nuevo artículo" does not end the watch
    QVERIFY2(simulator->command(QStringLiteral("weight 0")), qPrintable(simulator->error()));
    // The watch keeps reading with no request open, and it sees the zero.
    QTRY_VERIFY_WITH_TIMEOUT(!link.esperandoCero(), signalWaitMs);
    QVERIFY2(simulator->command(QStringLiteral("weight 0.600")), qPrintable(simulator->error()));
    // The request after the swap takes 0.600 at once, with no prompt to remove the pack.
    link.pedirPeso();
    QTRY_COMPARE_WITH_TIMEOUT(spies.weight.size(), 3, signalWaitMs);
    QCOMPARE(spies.weight.at(2).at(0).toDouble(), 0.6);
}

// Runs the tests under a QCoreApplication. The links need an event loop, which the QTRY macros and
// the spies' waits provide.
QTEST_GUILESS_MAIN(TestScale)
#include "tst_scale.moc"
