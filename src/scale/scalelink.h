#pragma once

#include "scale/scaleprotocol.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <optional>

namespace pesavanti {

// The link to the scale on a serial port: the port, its line, and the asking
// again while the scale settles. What the bytes mean is the protocol's
// reader's business (see scalereaders.h).
//
// The first weight request opens the port with the protocol's line (no flow
// control, DTR and RTS off, exclusive access); it then stays open for the
// next requests, until cerrar(), a change of port or line, or a failure of
// the device (an unplugged scale is opened again at the next request). Each
// request clears what the device sent before, and asks (a scale that sends
// unasked is only listened to). Only a stable weight is taken: while the
// scale says it is moving, it is asked again (at most every 200 ms) until
// the settings' stable wait is over.
//
// Data arrive through the event loop of the thread that owns the link (the
// GUI thread); nothing blocks waiting for the reply.
class ScaleLink : public QObject {
    Q_OBJECT

public:
    explicit ScaleLink(QObject *parent = nullptr);
    ~ScaleLink() override;

    // The stored port name ("COM1", or a device path); a port open under
    // another name is closed, and the next request opens the new one.
    void setPortName(const QString &name);
    QString portName() const { return m_portName; }

    // Protocol, line, stable wait and zero return; the station's own
    // exchange until set. Takes effect at the next request (a port open with
    // another line is closed for it).
    void setSettings(const ScaleSettings &settings);
    const ScaleSettings &settings() const { return m_settings; }

    bool isOpen() const { return m_port.isOpen(); }

    // The characters received since the last request (8-bit text).
    const QString &buffer() const { return m_buffer; }

    // Asks the scale for a weight: empties the reply, opens the port unless
    // it is open and sound, clears its input and asks. A request while
    // another is pending restarts the exchange. A port that the device left
    // (hung up, or the request cannot be written on it) is opened again
    // once. Throws pesavanti::Error when the port cannot be opened or the
    // request cannot be written; the port is then closed.
    void pedirPeso();

    // Ends a pending request (a reply that arrives afterwards is dropped);
    // the port stays open for the next one. A watch for zero goes on.
    void cancelarPeticion();

    // Ends a pending request and closes the port; a reply that arrives
    // afterwards is lost. Nothing happens when the port is closed. A watch
    // for zero (see etiquetaImpresa) goes on.
    void cerrar();

    // A label was printed for the weight taken. With zero return on, the
    // next weight is taken only once the scale has read zero (or less than
    // 20 of its steps) since: the link watches the scale for it now, and a
    // request before that asks the clerk to take the product off.
    void etiquetaImpresa();

    // The weight last taken (weightTaken): the protocol that gave it, and
    // whether the scale said it was stable (nothing for an exchange without
    // status). Empty from the next request on.
    struct TakenWeight {
        QString protocol;
        std::optional<bool> stable;
    };
    const TakenWeight &lastWeight() const { return m_taken; }

    // What the clerk waits for now; empty when nothing is awaited.
    const QString &waitingMessage() const { return m_waiting; }

    // True while a zero reading is still awaited since the last label.
    bool esperandoCero() const { return !m_zeroSeen; }

signals:
    void bufferChanged(const QString &buffer);
    // A stable weight, in kg.
    void weightTaken(double kg);
    // What the clerk waits for ("Esperando peso estable…", "Retire el
    // producto de la báscula"); empty once nothing is awaited.
    void waiting(const QString &message);
    // No weight: what the scale said (over capacity, under zero, an error,
    // an unreadable reply, no stable weight in time, silence) and what to
    // do, in Spanish. Not emitted for the station's own exchange, which
    // reports an unreadable weight text through replyUnreadable only.
    void noWeight(const QString &message);
    // The station's own exchange: the weight text is not a number.
    void replyUnreadable(const QString &text);
    // The port failed while open (device unplugged, read error). Emitted once
    // per opening, after the port has been closed; the next pedirPeso()
    // opens it again.
    void portFailed(const QString &message);

private:
    enum class State { Idle, Weighing, WatchingZero };

    void openPort();
    void sendRequest();
    void onReadyRead();
    void onErrorOccurred(QSerialPort::SerialPortError error);
    void onReplyTimeout();
    void onAskAgain();
    void handle(const ScaleReading &reading, QByteArrayView frame);
    void askAgainLater();
    void takeWeight(double kg);
    void fail(const QString &message);
    void stop();
    bool nearZero(const ScaleReading &reading) const;
    void setWaiting(const QString &message);
    QString portLabel() const;
    QString reasonText() const;

    QSerialPort m_port;
    QString m_portName;
    ScaleSettings m_settings;
    State m_state = State::Idle;
    QString m_buffer;
    QByteArray m_pending;
    QString m_waiting;
    QTimer m_askAgain;
    QTimer m_replyTimeout;
    QElapsedTimer m_sinceRequest;
    QDeadlineTimer m_stableDeadline;
    QDeadlineTimer m_watchDeadline;
    TakenWeight m_taken;
    bool m_zeroSeen = true;
    // Zero was seen during this request: the next product is awaited.
    bool m_awaitingLoad = false;
    // A scale that sends unasked may be in the middle of a line when the
    // port opens: a first line that does not read is no reply.
    bool m_mayBePartial = false;
    // While set, errors of the port are reported by the call in progress
    // (pedirPeso) rather than as a failure of an open port.
    bool m_configuring = false;
};

} // namespace pesavanti
