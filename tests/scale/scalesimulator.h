#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The scale simulator running at the far end of a pseudo-terminal pair.
class ScaleSimulator {
public:
    ScaleSimulator() = default;
    ~ScaleSimulator();
    ScaleSimulator(const ScaleSimulator &) = delete;
    ScaleSimulator &operator=(const ScaleSimulator &) = delete;

    // Starts the simulator with the given options and reads the device path
    // from its first line. False (with error() set) when it does not start.
    bool start(const QStringList &arguments = {});

    // Sends a runtime command and waits for its acknowledgement ("drain":
    // until every reply scheduled has been sent).
    bool command(const QString &line, int waitMs = ReplyWaitMs);
    static constexpr int ReplyWaitMs = 3000;

    // Ends it abruptly, as a scale unplugged: the device hangs up.
    void kill();

    const QString &devicePath() const { return m_devicePath; }
    const QString &error() const { return m_error; }

private:
    bool readLine(QString &line, int waitMs = ReplyWaitMs);

    QProcess m_process;
    QString m_devicePath;
    QString m_error;
};
