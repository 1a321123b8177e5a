#include "scale/scalelink.h"

#include "common/error.h"
#include "scale/portname.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace pesavanti {

namespace {

// 100 ms per byte plus 1000 ms.
int writeTimeoutMs(qsizetype bytes)
{
    return int(100 * bytes + 1000);
}
// At most one request in this time while the scale settles.
constexpr int askAgainMs = 200;
// A scale that answers no request (or sends no line) within this time, plus
// the time its reply needs on the line, is silent.
constexpr int replyTimeoutMs = 1500;
// How long the scale is watched for zero after a label when nobody asks.
constexpr int zeroWatchMs = 60000;
// Zero, for the zero return: below 20 steps of the scale's figure, and never
// more than this (a figure without decimals has a step of a whole kg).
constexpr double nearZeroCapKg = 0.1;
// The characters of the reply kept for display.
constexpr qsizetype bufferLimit = 1024;

QSerialPort::Parity parityOf(char parity)
{
    switch (parity) {
    case 'E':
        return QSerialPort::EvenParity;
    case 'O':
        return QSerialPort::OddParity;
    default:
        return QSerialPort::NoParity;
    }
}

// What the clerk can do about a reading without weight.
QString whatToDo(ScaleState state)
{
    switch (state) {
    case ScaleState::OverCapacity:
        return QStringLiteral("Quite peso hasta que la báscula marque dentro de su capacidad y "
                              "oprima «Actualizar peso».");
    case ScaleState::UnderZero:
    case ScaleState::OutsideZeroRange:
        return QStringLiteral("Vacíe la báscula, póngala en cero y oprima «Actualizar peso».");
    case ScaleState::Unreadable:
        return QStringLiteral("Revise en Preferencias del módulo que el protocolo y la línea "
                              "sean los de la báscula, y oprima «Actualizar peso».");
    default:
        return QStringLiteral("Revise la báscula y oprima «Actualizar peso».");
    }
}

// Clears a flag when the scope ends, whichever way it ends.
class FlagGuard {
public:
    explicit FlagGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }
    FlagGuard(const FlagGuard &) = delete;
    FlagGuard &operator=(const FlagGuard &) = delete;

private:
    bool &m_flag;
};

QString errorKindText(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("el dispositivo no existe");
    case QSerialPort::PermissionError:
        return QStringLiteral("acceso denegado o el puerto está en uso por otro programa");
    case QSerialPort::OpenError:
        return QStringLiteral("el puerto ya está abierto");
    case QSerialPort::WriteError:
        return QStringLiteral("error de escritura");
    case QSerialPort::ReadError:
        return QStringLiteral("error de lectura");
    case QSerialPort::ResourceError:
        return QStringLiteral("el dispositivo ya no está disponible");
    case QSerialPort::UnsupportedOperationError:
        return QStringLiteral("operación no admitida por el dispositivo");
    case QSerialPort::TimeoutError:
        return QStringLiteral("tiempo de espera agotado");
    default:
        return QStringLiteral("error del puerto serie");
    }
}

// True when the device has hung up (unplugged, or the far end of a
// pseudo-terminal closed). The read error the port reports then carries a
// stale system text.
bool hungUp(const QSerialPort &port)
{
#ifdef Q_OS_UNIX
    pollfd descriptor {int(port.handle()), POLLIN, 0};
    return ::poll(&descriptor, 1, 0) == 1 && (descriptor.revents & (POLLHUP | POLLERR));
#else
    Q_UNUSED(port);
    return false;
#endif
}

} // namespace

ScaleLink::ScaleLink(QObject *parent) : QObject(parent)
{
    m_settings.protocol = &scaleProtocol(QString());
    m_settings.line = m_settings.protocol->line;
    m_askAgain.setSingleShot(true);
    m_replyTimeout.setSingleShot(true);
    connect(&m_port, &QSerialPort::readyRead, this, &ScaleLink::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &ScaleLink::onErrorOccurred);
    connect(&m_askAgain, &QTimer::timeout, this, &ScaleLink::onAskAgain);
    connect(&m_replyTimeout, &QTimer::timeout, this, &ScaleLink::onReplyTimeout);
}

ScaleLink::~ScaleLink()
{
    // The port's signals must not reach a half-destroyed link.
    m_port.disconnect(this);
    m_port.close();
}

void ScaleLink::setPortName(const QString &name)
{
    if (name != m_portName && m_port.isOpen())
        m_port.close();
    m_portName = name;
}

void ScaleLink::setSettings(const ScaleSettings &settings)
{
    if (!settings.protocol)
        return;
    if (m_port.isOpen() && !(settings.line == m_settings.line))
        m_port.close();
    m_settings = settings;
}

void ScaleLink::pedirPeso()
{
    stop();
    m_taken = {};
    m_state = State::Weighing;
    m_awaitingLoad = false;
    m_stableDeadline = QDeadlineTimer(m_settings.stableWaitMs);
    try {
        // The port of the last request is used again while the device is
        // there; one that hung up since (unplugged, replugged) is reopened.
        if (m_port.isOpen() && hungUp(m_port))
            m_port.close();
        if (m_port.isOpen()) {
            try {
                sendRequest();
                return;
            } catch (const Error &) {
                m_port.close(); // a stale opening: tried once more, afresh
            }
        }
        openPort();
        sendRequest();
    } catch (const Error &) {
        stop();
        throw;
    }
}

void ScaleLink::cancelarPeticion()
{
    if (m_state == State::Weighing)
        stop();
}

void ScaleLink::cerrar()
{
    if (m_state == State::Weighing)
        stop();
    if (m_port.isOpen())
        m_port.close();
    // The watch for zero goes on with a port of its own at its next turn.
    if (m_state == State::WatchingZero && !m_askAgain.isActive()) {
        m_replyTimeout.stop();
        m_askAgain.start(askAgainMs);
    }
}

void ScaleLink::etiquetaImpresa()
{
    if (!m_settings.zeroReturn)
        return;
    m_zeroSeen = false;
    if (m_state != State::Idle)
        return;
    m_state = State::WatchingZero;
    m_watchDeadline = QDeadlineTimer(zeroWatchMs);
    onAskAgain();
}

void ScaleLink::stop()
{
    m_state = State::Idle;
    m_askAgain.stop();
    m_replyTimeout.stop();
    setWaiting(QString());
}

void ScaleLink::setWaiting(const QString &message)
{
    if (message == m_waiting)
        return;
    m_waiting = message;
    emit waiting(message);
}

QString ScaleLink::portLabel() const
{
    const QString path = serialDevicePath(m_portName);
    return path == m_portName ? m_portName : QStringLiteral("%1 (%2)").arg(m_portName, path);
}

QString ScaleLink::reasonText() const
{
    return QStringLiteral("%1 (%2)").arg(errorKindText(m_port.error()), m_port.errorString());
}

void ScaleLink::openPort()
{
    if (m_portName.trimmed().isEmpty())
        throw Error(QStringLiteral("No se ha indicado el puerto de la báscula."));

#ifdef Q_OS_UNIX
    // A device that is not there is told without taking the port's lock
    // file first (which is written, synced and removed on disk).
    if (!QFileInfo::exists(serialDevicePath(m_portName)))
        throw Error(QStringLiteral("No se puede abrir el puerto %1: %2.")
                        .arg(portLabel(), errorKindText(QSerialPort::DeviceNotFoundError)));
#endif
    const FlagGuard configuring(m_configuring);
    const LineSettings &line = m_settings.line;
    m_port.clearError();
    m_port.setPortName(serialDevicePath(m_portName));
    m_port.setBaudRate(line.baud);
    m_port.setDataBits(QSerialPort::DataBits(line.dataBits));
    m_port.setParity(parityOf(line.parity));
    m_port.setStopBits(line.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    // Opening also takes the port for this program alone (a lock file and,
    // for terminals, TIOCEXCL).
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QString reason = reasonText();
        throw Error(QStringLiteral("No se puede abrir el puerto %1: %2").arg(portLabel(), reason));
    }

    // Devices without modem lines (pseudo-terminals, some adapters) cannot
    // set DTR and RTS; that is not an error.
    const auto lineOff = [this](bool ok) {
        if (ok || m_port.error() == QSerialPort::UnsupportedOperationError) {
            m_port.clearError();
            return;
        }
        const QString reason = reasonText();
        m_port.close();
        throw Error(
            QStringLiteral("No se puede preparar el puerto %1: %2").arg(portLabel(), reason));
    };
    lineOff(m_port.setDataTerminalReady(false));
    lineOff(m_port.setRequestToSend(false));
}

void ScaleLink::sendRequest()
{
    const FlagGuard configuring(m_configuring);
    // Whatever the device sent before the request is no reply to it.
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
    m_port.clearError();
    m_pending.clear();
    if (!m_buffer.isEmpty()) {
        m_buffer.clear();
        emit bufferChanged(m_buffer);
    }
    m_mayBePartial = m_settings.protocol->request.isEmpty();
    m_sinceRequest.start();

    const QByteArray &request = m_settings.protocol->request;
    if (!request.isEmpty()) {
        const bool written = m_port.write(request) == request.size()
            && (m_port.waitForBytesWritten(writeTimeoutMs(request.size()))
                || m_port.error() == QSerialPort::NoError);
        if (!written) {
            const QString reason = reasonText();
            m_port.close();
            throw Error(QStringLiteral("No se puede enviar la petición de peso por el puerto %1: %2")
                            .arg(portLabel(), reason));
        }
    }
    // The station's own exchange waits for its reply as long as it takes,
    // unless it is only looking for zero.
    if (!m_settings.protocol->standard || !m_zeroSeen || m_awaitingLoad
        || m_state == State::WatchingZero) {
        const qint64 lineMs = m_settings.line.characterMicroseconds() * 64 / 1000;
        m_replyTimeout.start(int(replyTimeoutMs + lineMs));
    }
}

void ScaleLink::onReadyRead()
{
    const QByteArray bytes = m_port.readAll();
    if (bytes.isEmpty() || m_state == State::Idle)
        return;
    m_buffer += QString::fromLatin1(bytes);
    if (m_buffer.size() > bufferLimit)
        m_buffer.remove(0, m_buffer.size() - bufferLimit);
    emit bufferChanged(m_buffer);

    m_pending += bytes;
    while (m_state != State::Idle && !m_askAgain.isActive()) {
        const std::optional<ScaleFrame> frame = m_settings.protocol->reader(m_pending);
        if (!frame)
            break;
        const QByteArray text = m_pending.first(frame->length);
        m_pending.remove(0, frame->length);
        handle(frame->reading, text);
    }
}

bool ScaleLink::nearZero(const ScaleReading &reading) const
{
    if (reading.state == ScaleState::UnderZero)
        return true;
    if (reading.state != ScaleState::Stable)
        return false;
    return reading.kg < std::min(20 * reading.stepKg, nearZeroCapKg);
}

void ScaleLink::handle(const ScaleReading &reading, QByteArrayView frame)
{
    m_replyTimeout.stop();
    if (std::exchange(m_mayBePartial, false) && reading.state == ScaleState::Unreadable) {
        m_replyTimeout.start(replyTimeoutMs);
        return;
    }

    if (!m_zeroSeen) {
        if (nearZero(reading)) {
            m_zeroSeen = true;
            if (m_state == State::WatchingZero) {
                stop();
                m_port.close();
                return;
            }
            m_awaitingLoad = true;
        } else {
            if (reading.state == ScaleState::Stable)
                setWaiting(QStringLiteral("Retire el producto de la báscula"));
            askAgainLater();
            return;
        }
    }
    if (m_state == State::WatchingZero) {
        askAgainLater();
        return;
    }
    if (m_awaitingLoad) {
        // The product was taken off: nothing is taken until the next one is on.
        if (nearZero(reading)) {
            setWaiting(QStringLiteral("Coloque el producto en la báscula"));
            askAgainLater();
            return;
        }
        m_awaitingLoad = false;
        m_stableDeadline = QDeadlineTimer(m_settings.stableWaitMs);
    }

    switch (reading.state) {
    case ScaleState::Stable:
        takeWeight(reading.kg);
        return;
    case ScaleState::Moving:
        if (m_stableDeadline.hasExpired()) {
            fail(QStringLiteral("La báscula no dio un peso estable en %1 s. Espere a que el "
                                "producto quede quieto y oprima «Actualizar peso».")
                     .arg(QLocale().toString(m_settings.stableWaitMs / 1000.0)));
            return;
        }
        setWaiting(QStringLiteral("Esperando peso estable…"));
        askAgainLater();
        return;
    case ScaleState::Unreadable:
        if (m_settings.protocol->standard) {
            stop();
            qsizetype end = frame.size();
            while (end > 0 && (frame[end - 1] == '\r' || frame[end - 1] == '\n'))
                --end;
            emit replyUnreadable(QString::fromLatin1(frame.first(end)));
            return;
        }
        fail(reading.reason + QLatin1Char(' ') + whatToDo(reading.state));
        return;
    default:
        fail(reading.reason + QLatin1Char(' ') + whatToDo(reading.state));
        return;
    }
}

void ScaleLink::askAgainLater()
{
    if (m_settings.protocol->request.isEmpty()) {
        // The scale goes on sending by itself; silence is still watched.
        m_replyTimeout.start(replyTimeoutMs);
        return;
    }
    m_askAgain.start(int(std::max<qint64>(0, askAgainMs - m_sinceRequest.elapsed())));
}

void ScaleLink::onAskAgain()
{
    if (m_state == State::Idle)
        return;
    if (m_state == State::WatchingZero && m_watchDeadline.hasExpired()) {
        // Nobody weighs: the next request goes on waiting for zero.
        stop();
        m_port.close();
        return;
    }
    try {
        if (!m_port.isOpen())
            openPort();
        sendRequest();
    } catch (const Error &error) {
        if (m_state == State::WatchingZero) {
            // An unplugged scale is looked for again at the next turn.
            m_askAgain.start(askAgainMs);
            return;
        }
        fail(error.message());
    }
}

void ScaleLink::onReplyTimeout()
{
    // While the product is awaited off or on, silence is only asked again.
    if (m_state == State::WatchingZero
        || (m_state == State::Weighing && (!m_zeroSeen || m_awaitingLoad))) {
        askAgainLater();
        return;
    }
    if (m_state != State::Weighing)
        return;
    fail(QStringLiteral("La báscula no contesta en el puerto %1. Revise que esté encendida y "
                        "conectada, y que el protocolo (%2) y la línea (%3) de Preferencias del "
                        "módulo sean los suyos; luego oprima «Actualizar peso».")
             .arg(portLabel(), m_settings.protocol->name, m_settings.line.text()));
}

void ScaleLink::takeWeight(double kg)
{
    stop();
    // Only a weight the scale calls stable is taken.
    m_taken = {m_settings.protocol->name,
               m_settings.protocol->standard ? std::nullopt : std::optional<bool>(true)};
    emit weightTaken(kg);
}

void ScaleLink::fail(const QString &message)
{
    stop();
    emit noWeight(message);
}

void ScaleLink::onErrorOccurred(QSerialPort::SerialPortError error)
{
    if (m_configuring || !m_port.isOpen() || error == QSerialPort::NoError
        || error == QSerialPort::TimeoutError)
        return;

    const QString reason
        = hungUp(m_port) ? QStringLiteral("el dispositivo se ha desconectado") : reasonText();
    // Closing ends the errors of this opening, so the failure is told once.
    m_port.close();
    if (m_state == State::WatchingZero) {
        m_askAgain.start(askAgainMs);
        return;
    }
    stop();
    emit portFailed(
        QStringLiteral("Error de comunicación con la báscula en el puerto %1: %2. El puerto se ha "
                       "cerrado; pida el peso de nuevo.")
            .arg(portLabel(), reason));
}

} // namespace pesavanti
