#pragma once

#include "scale/scalereply.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

namespace pesavanti {

// The link to the scale on a serial port. Each weight request opens the port
// afresh (9600 8N1, no flow control, DTR and RTS off, exclusive access), sends
// "p" and reads the weight from the reply (see ScaleReply). The port stays
// open after the reading until cerrar() or the next request.
//
// Data arrive through the event loop of the thread that owns the link (the
// GUI thread); nothing blocks waiting for the reply.
class ScaleLink : public QObject {
    Q_OBJECT

public:
    explicit ScaleLink(QObject *parent = nullptr);
    ~ScaleLink() override;

    // The stored port name ("COM1", or a device path); takes effect at the
    // next opening.
    void setPortName(const QString &name);
    QString portName() const { return m_portName; }

    bool isOpen() const { return m_port.isOpen(); }

    // The characters received since the last request.
    const QString &buffer() const { return m_reply.buffer(); }

    // Asks the scale for a weight: empties the reply, reopens the port and
    // writes the request. A request while another is pending restarts the
    // exchange. Throws pesavanti::Error when the port cannot be opened or the
    // request cannot be written; the port is then closed.
    void pedirPeso();

    // Closes the port; a reply that arrives afterwards is lost. Nothing
    // happens when the port is closed.
    void cerrar();

signals:
    void bufferChanged(const QString &buffer);
    // A readable reply: the weight in kg.
    void weightTaken(double kg);
    // The weight text of the reply is not a number; no weight is taken.
    void replyUnreadable(const QString &text);
    // The port failed while open (device unplugged, read error). Emitted once
    // per opening, after the port has been closed; the next pedirPeso()
    // opens it again.
    void portFailed(const QString &message);

private:
    void openPort();
    void writeRequest();
    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    QString portLabel() const;
    QString reasonText() const;

    QSerialPort m_port;
    ScaleReply m_reply;
    QString m_portName;
    // While set, errors of the port are reported by the call in progress
    // (pedirPeso) rather than as a failure of an open port.
    bool m_configuring = false;
};

} // namespace pesavanti
