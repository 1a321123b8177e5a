#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

// Plays a clerk at the counter inside the real program: it is loaded as a Qt
// generic plugin (QT_QPA_GENERIC_PLUGINS=pesavanti-e2e) into the unmodified
// program, waits for each window and drives it with keys and clicks, as a
// person would. What it saw goes to the file named by PESAVANTI_E2E_REPORT,
// one "name=value" line each; a step that does not come true in time ends
// the program with exit code 3.
class ClerkDriver : public QObject {
    Q_OBJECT

public:
    explicit ClerkDriver(QObject *parent = nullptr);

private:
    struct Step {
        QString name;
        std::function<bool()> action; // true once done
    };

    void mouseSteps();
    void keyboardSteps();
    void tick();
    void report(const QString &name, const QString &value);
    void fail(const QString &why);

    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_timer;
    qint64 m_stepStarted = 0;
    QStringList m_lines;
};
