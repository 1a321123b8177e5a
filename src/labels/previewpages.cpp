/*
 * Lays a data-driven report's pages out on a worker thread started in the constructor, only as far
 * as the window has asked through want(). The layout's pageDone callback appends each page to a
 * deque under m_mutex and calls tell(), which posts at most one queued changed() to the object's
 * thread. The cancelled callback blocks on m_wake until fewer pages are stored than m_wanted, or
 * until m_stop is set. When prepareReport returns or throws, leftover pages, errors and notices
 * are stored and m_finished is set. The destructor sets m_stop, wakes the worker and joins it, so
 * the thread ends before the members it reads are destroyed.
 */
#include "labels/previewpages.h"

#include "common/error.h"
#include "labels/layout/preparer.h"
#include "labels/report.h"

#include <limits>

namespace pesavanti::labels {

PreviewPages::PreviewPages(const Report &report, QObject *parent)
    : QObject(parent),
      // A template of its own: the window may go on using the report.
      m_template(std::make_unique<Template>(Template::fromXml(
          report.reportTemplate().toXml(), report.reportTemplate().fileName()))),
      m_sources(report.dataSources()), m_options(report.dataPrintOptions()),
      m_refuseEmptyBarcodes(report.refuseEmptyBarcodes())
{
    // Started in the body, after every member is initialised, so run() never reads a half-built
    // copy of the template, sources or options.
    m_thread = std::thread([this] { run(); });
}

PreviewPages::~PreviewPages()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so the waiting predicate cannot check m_stop, miss the change and
        // then sleep through the notify.
        m_stop = true;
    }
    m_wake.notify_all();
    // The worker returns at its next row, because cancelled() now gives true; join() waits for
    // that.
    m_thread.join();
}

void PreviewPages::run()
{
    PrepareOptions options;
    options.refuseEmptyBarcodes = m_refuseEmptyBarcodes;
    options.sources = &m_sources;
    options.data = m_options;
    // Runs on the worker thread; the lock guards the deque against count() and page() on the
    // window's thread.
    options.pageDone = [this](PreparedPage &&page) {
        {
            const std::lock_guard lock(m_mutex);
            m_pages.push_back(std::move(page));
        }
        tell();
    };
    // Asked before each row: the layout waits here until more pages are
    // wanted, or ends when the preview closes.
    options.cancelled = [this] {
        std::unique_lock lock(m_mutex);
        // Starting from m_wanted = 3, three pages are laid out before the wait blocks; after
        // want(4) raises it to 7, four more follow.
        m_wake.wait(lock, [this] { return m_stop || qint64(m_pages.size()) < m_wanted; });
        return m_stop;
    };
    PreparedReport report;
    try {
        report = prepareReport(*m_template, variablesOf(*m_template), options);
    } catch (const Error &error) {
        report.errors << error.message();
    }
    {
        const std::lock_guard lock(m_mutex);
        // Any pages the returned report still holds are appended after those already handed to
        // pageDone.
        for (PreparedPage &page : report.pages)
            m_pages.push_back(std::move(page));
        m_errors = report.errors;
        m_notices = report.notices;
        m_finished = true;
    }
    tell();
}

// Tells the window's thread, once for any number of pages added meanwhile.
void PreviewPages::tell()
{
    // exchange() gives the previous value, so only the first caller since the last reset posts a
    // call.
    if (m_told.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the emit, so a page added while slots run posts another changed().
            m_told = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

qint64 PreviewPages::count() const
{
    const std::lock_guard lock(m_mutex);
    return qint64(m_pages.size());
}

bool PreviewPages::finished() const
{
    const std::lock_guard lock(m_mutex);
    return m_finished;
}

const PreparedPage *PreviewPages::page(qint64 index) const
{
    const std::lock_guard lock(m_mutex);
    // The pointer stays valid because push_back on a std::deque never moves existing elements.
    return index >= 0 && index < qint64(m_pages.size()) ? &m_pages[std::size_t(index)] : nullptr;
}

void PreviewPages::want(qint64 index)
{
    {
        const std::lock_guard lock(m_mutex);
        // Guards index + 1 + Ahead against overflow. For example, want(0) gives 3, and a negative
        // index or one near the maximum gives the maximum value, which means every page.
        const qint64 wanted = index < 0 || index > std::numeric_limits<qint64>::max() - Ahead - 1
            ? std::numeric_limits<qint64>::max()
            : index + 1 + Ahead;
        // Taking the maximum means that going back to an earlier page never lowers the target
        // already set.
        m_wanted = std::max(m_wanted, wanted);
    }
    // Notified after the lock is released, so the woken worker does not block again on m_mutex.
    m_wake.notify_all();
}

QStringList PreviewPages::errors() const
{
    const std::lock_guard lock(m_mutex);
    return m_errors;
}

QStringList PreviewPages::notices() const
{
    const std::lock_guard lock(m_mutex);
    return m_notices;
}

} // namespace pesavanti::labels
