/*
 * Runs posted print work on a single pool thread and hands each outcome to its Done callback on
 * the queue object's own thread. post stores Done under an increasing id. The worker appends the
 * id and its outcome under m_mutex, then queues deliver(), which swaps the finished list out and
 * calls each waiting Done once.
 */
#include "journal/printqueue.h"

#include "common/error.h"

#include <QMutexLocker>

namespace pesavanti::journal {

PrintQueue::PrintQueue(QObject *parent) : QObject(parent)
{
    // One thread: labels leave in the order they were printed.
    m_pool.setMaxThreadCount(1);
}

PrintQueue::~PrintQueue()
{
    waitForDone();
}

void PrintQueue::post(Work work, Done done)
{
    const quint64 id = ++m_next;
    m_waiting.emplace(id, std::move(done));
    m_pool.start([this, id, work = std::move(work)] {
        Outcome outcome;
        try {
            outcome = work();
        } catch (const Error &error) {
            // Exceptions become an outcome's error text, so Done still runs and the id does not
            // stay waiting.
            outcome = {error.message(), QString()};
        } catch (const std::exception &error) {
            outcome = {QString::fromLocal8Bit(error.what()), QString()};
        }
        {
            const QMutexLocker lock(&m_mutex);
            m_finished.append({id, outcome});
        }
        // Queued, so Done runs in the queue's thread event loop, not on the worker.
        QMetaObject::invokeMethod(this, &PrintQueue::deliver, Qt::QueuedConnection);
    });
}

void PrintQueue::waitForDone()
{
    m_pool.waitForDone();
    deliver();
}

bool PrintQueue::isIdle() const
{
    return m_waiting.empty();
}

void PrintQueue::deliver()
{
    QList<std::pair<quint64, Outcome>> finished;
    {
        const QMutexLocker lock(&m_mutex);
        finished.swap(m_finished);
    }
    for (const auto &[id, outcome] : finished) {
        const auto it = m_waiting.find(id);
        if (it == m_waiting.end())
            continue;
        // Erased before the call, so isIdle() already counts it gone while done runs.
        const Done done = std::move(it->second);
        m_waiting.erase(it);
        if (done)
            done(outcome);
    }
}

} // namespace pesavanti::journal
