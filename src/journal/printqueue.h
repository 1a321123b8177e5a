#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <map>

namespace pesavanti::journal {

// Print jobs handed to the print system off the GUI thread, one after the
// other in the order they were posted. Each job's outcome comes back to the
// thread of the queue (its event loop), where it is recorded and told.
// Destroying the queue waits for the jobs posted and delivers their outcomes:
// a label sent is never dropped by the program ending.
class PrintQueue : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        QString error; // empty: the print system took the job
        QString job; // the print system's name for the job, when known
    };
    using Work = std::function<Outcome()>; // may throw pesavanti::Error
    using Done = std::function<void(const Outcome &)>;

    explicit PrintQueue(QObject *parent = nullptr);
    ~PrintQueue() override;

    // Runs `work` on the queue's thread after the jobs posted before it;
    // `done` gets its outcome on this object's thread.
    void post(Work work, Done done);
    // Waits for every job posted and delivers their outcomes now.
    void waitForDone();
    // No job waits or runs, and every outcome was delivered.
    bool isIdle() const;

private:
    void deliver();

    QThreadPool m_pool;
    mutable QMutex m_mutex;
    quint64 m_next = 0;
    std::map<quint64, Done> m_waiting; // GUI thread only
    QList<std::pair<quint64, Outcome>> m_finished; // guarded by m_mutex
};

} // namespace pesavanti::journal
