/*
 * Drives the scale simulator as a child process. start() launches it and reads its first output
 * line as the device path. command() then writes one text line and expects "ok" back. Both go
 * through readLine(), which is bounded by a deadline; failures leave their text in m_error instead
 * of throwing. The destructor and kill() both end the child.
 */
#include "scalesimulator.h"

#include <QDeadlineTimer>

namespace {
// Used for the start, for each reply line and for the wait after kill().
constexpr int replyWaitMs = 3000;
}

ScaleSimulator::~ScaleSimulator()
{
    // Nothing to end if the child never started or has already exited, for instance after kill().
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Terminate asks it to exit; two seconds later it is forced.
    if (!m_process.waitForFinished(2000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool ScaleSimulator::start(const QStringList &arguments)
{
#ifdef PESAVANTI_SCALE_SIM
    m_process.setProgram(QStringLiteral(PESAVANTI_SCALE_SIM));
    // The simulator ends with this process, even when a test is killed.
    m_process.setArguments(QStringList {QStringLiteral("--exit-on-eof")} + arguments);
    // Its stderr goes straight to this process's stderr, so only its stdout is ever read as
    // replies.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(replyWaitMs)) {
        m_error = m_process.errorString();
        return false;
    }
    // The first line printed is the device path the tests open; a simulator that prints none
    // counts as not started.
    if (!readLine(m_devicePath))
        return false;
    return true;
#else
    Q_UNUSED(arguments);
    m_error = QStringLiteral("scale simulator not built on this platform");
    return false;
#endif
}

bool ScaleSimulator::readLine(QString &line, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    // A loop, because data may arrive without a full line yet. Each wait gets only what remains of
    // the deadline, so the whole read stays within waitMs.
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("no line from the simulator: %1").arg(m_process.errorString());
            return false;
        }
    }
    // trimmed() drops the line end, CR included, so callers compare bare text.
    line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return true;
}

bool ScaleSimulator::command(const QString &line, int waitMs)
{
    m_process.write((line + QLatin1Char('\n')).toLocal8Bit());
    QString answer;
    if (!readLine(answer, waitMs))
        return false;
    // Any other line is taken as the simulator's error text and kept for error().
    if (answer != QLatin1String("ok")) {
        m_error = answer;
        return false;
    }
    return true;
}

void ScaleSimulator::kill()
{
    m_process.kill();
    m_process.waitForFinished(replyWaitMs);
}
