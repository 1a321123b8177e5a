#include "scale/scalelink.h"

#include "common/error.h"
#include "scale/portname.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

namespace pesavanti {

namespace {

constexpr char requestByte = 'p';
// One byte at 100 ms per byte plus 1000 ms.
constexpr int writeTimeoutMs = 1100;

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
    connect(&m_port, &QSerialPort::readyRead, this, &ScaleLink::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &ScaleLink::onErrorOccurred);
}

ScaleLink::~ScaleLink()
{
    // The port's signals must not reach a half-destroyed link.
    m_port.disconnect(this);
    m_port.close();
}

void ScaleLink::setPortName(const QString &name)
{
    m_portName = name;
}

void ScaleLink::pedirPeso()
{
    const bool hadText = !m_reply.buffer().isEmpty();
    m_reply.restart();
    if (hadText)
        emit bufferChanged(m_reply.buffer());

    cerrar();
    openPort();
    writeRequest();
}

void ScaleLink::cerrar()
{
    if (m_port.isOpen())
        m_port.close();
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

    const FlagGuard configuring(m_configuring);
    m_port.clearError();
    m_port.setPortName(serialDevicePath(m_portName));
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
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

    // Whatever the device sent before the request is no reply to it.
    m_port.clear(QSerialPort::Input);
    m_port.clearError();
}

void ScaleLink::writeRequest()
{
    const FlagGuard configuring(m_configuring);
    const bool written = m_port.write(&requestByte, 1) == 1
        && (m_port.waitForBytesWritten(writeTimeoutMs) || m_port.error() == QSerialPort::NoError);
    if (written)
        return;
    const QString reason = reasonText();
    m_port.close();
    throw Error(QStringLiteral("No se puede enviar la petición de peso por el puerto %1: %2")
                    .arg(portLabel(), reason));
}

void ScaleLink::onReadyRead()
{
    const QByteArray bytes = m_port.readAll();
    if (bytes.isEmpty() || m_reply.taken())
        return;
    const std::optional<QString> text = m_reply.append(bytes);
    emit bufferChanged(m_reply.buffer());
    if (!text)
        return;
    if (const std::optional<double> kg = readWeight(*text))
        emit weightTaken(*kg);
    else
        emit replyUnreadable(*text);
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
    emit portFailed(
        QStringLiteral("Error de comunicación con la báscula en el puerto %1: %2. El puerto se ha "
                       "cerrado; pida el peso de nuevo.")
            .arg(portLabel(), reason));
}

} // namespace pesavanti
