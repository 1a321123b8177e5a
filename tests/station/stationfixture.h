#pragma once

#include "demoerp.h"
#include "platform/hiveregistry.h"
#include "scalesimulator.h"
#include "station/tform1.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

class QLineEdit;

// Types a text into a field and leaves it with Tab, as the clerk does. Text
// beyond ASCII, which the test keyboard cannot type, comes in as an input
// method gives it.
void typeAndTab(QLineEdit *field, const QString &text);

// A label station on a demo company database opened embedded, a settings
// store of its own, and a scale simulator on a pseudo-terminal.
class StationFixture {
public:
    // Creates the demo ERP once per process (it is only read).
    static QString demoDataDir();

    explicit StationFixture(const QString &usuario = QStringLiteral("ADMIN1"),
                            const QStringList &simulatorArguments = {});

    ~StationFixture();

    // Opens the company database as SYSDBA and shows the station (FormShow).
    bool show(const QString &companyPath = QString());

    pesavanti::HiveRegistry &registry() { return *m_registry; }
    pesavanti::station::TForm1 &station() { return *m_station; }
    ScaleSimulator &scale() { return m_scale; }

    // Prompts shown since the last call, and the answer to confirmations.
    QList<std::pair<int, QString>> takePrompts();
    bool answerYes = true;

    // Waits until the weight field holds a text; the generous limit only
    // ends a test whose weight never comes, whatever the machine's load.
    bool waitForWeight(int ms = 30000);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<pesavanti::HiveRegistry> m_registry;
    std::unique_ptr<pesavanti::station::TForm1> m_station;
    ScaleSimulator m_scale;
    QList<std::pair<int, QString>> m_prompts;
};
