#pragma once

#include "labels/data/datasource.h"
#include "labels/model/template.h"
#include "labels/paint/preparedpage.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace pesavanti::labels {

class Report;

// The pages of a report printed from data, laid out in a thread of their own
// as far as they are wanted: a preview of a batch of any length shows its
// first page at once, and later pages as the user goes to them, while the
// window stays free. The layout works on copies of the report's template,
// variables and options as they were when it began, and reads the same data
// sources (each pass over a source is a cursor of its own).
class PreviewPages : public QObject {
    Q_OBJECT

public:
    // Pages laid out beyond the one wanted, so that the next one is ready.
    static constexpr qint64 Ahead = 2;

    explicit PreviewPages(const Report &report, QObject *parent = nullptr);
    // Stops the layout where it is.
    ~PreviewPages() override;

    // Pages laid out so far; the total once finished().
    qint64 count() const;
    bool finished() const;
    // A page laid out (it stays while this object lives), or null.
    const PreparedPage *page(qint64 index) const;
    // Lays the pages out up to `index` (and Ahead beyond); a negative index
    // asks for every page.
    void want(qint64 index);
    // Once finished: the faults that refuse to print the batch, and what the
    // preview tells (preparedpage.h).
    QStringList errors() const;
    QStringList notices() const;

signals:
    // More pages were laid out, or the layout finished.
    void changed();

private:
    void run();
    void tell();

    std::unique_ptr<Template> m_template;
    data::DataSources m_sources;
    data::DataPrintOptions m_options;
    bool m_refuseEmptyBarcodes = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<PreparedPage> m_pages; // elements never move once added
    qint64 m_wanted = 1 + Ahead;
    bool m_stop = false;
    bool m_finished = false;
    QStringList m_errors;
    QStringList m_notices;
    std::atomic<bool> m_told {false};
    std::thread m_thread;
};

} // namespace pesavanti::labels
