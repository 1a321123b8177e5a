#include "stationfixture.h"

#include "platform/prompts.h"
#include "platform/registryvalues.h"

#include <QLineEdit>
#include <QtTest>

#include <algorithm>

using namespace pesavanti;

void typeAndTab(QLineEdit *field, const QString &text)
{
    field->setFocus(Qt::TabFocusReason);
    const bool ascii
        = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        QTest::keyClicks(field, text);
    else
        field->insert(text);
    QTest::keyClick(field, Qt::Key_Tab);
}

QString StationFixture::demoDataDir()
{
    static QTemporaryDir folder;
    static bool created = false;
    if (!created) {
        test::DemoErp erp(folder.filePath(QStringLiteral("erp")));
        QString error;
        if (!erp.create({}, &error))
            qFatal("cannot create the demo ERP: %s", qPrintable(error));
        created = true;
    }
    return folder.filePath(QStringLiteral("erp"));
}

StationFixture::StationFixture(const QString &usuario, const QStringList &simulatorArguments)
{
    m_registry = std::make_unique<HiveRegistry>(m_dir.filePath(QStringLiteral("hive")));
    // Each station keeps its journal of printed labels in its own folder.
    qputenv("PESAVANTI_JOURNAL", m_dir.filePath(QStringLiteral("diario.fdb")).toUtf8());
    if (!m_scale.start(simulatorArguments))
        qFatal("scale simulator: %s", qPrintable(m_scale.error()));
    if (!usuario.isNull())
        EscribirRegistro(*m_registry, RegistryRoot::LocalMachine,
                         QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Usuario"),
                         QStringLiteral("usuario"), tipodato::Cadena, usuario);
    EscribirRegistro(*m_registry, RegistryRoot::LocalMachine,
                     QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Puerto"),
                     QStringLiteral("puerto"), tipodato::Cadena, m_scale.devicePath());
    Prompts::setResponder([this](Prompts::Kind kind, const QString &text) {
        m_prompts.append({int(kind), text});
        return kind == Prompts::Kind::Confirmation ? answerYes : true;
    });
    m_station = std::make_unique<station::TForm1>(*m_registry);
}

StationFixture::~StationFixture()
{
    Prompts::setResponder({});
}

bool StationFixture::show(const QString &companyPath)
{
    const QString path
        = companyPath.isEmpty() ? demoDataDir() + QStringLiteral("/DELICIAS.fdb") : companyPath;
    m_station->IBDatabase1.open({path, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), {}});
    m_station->show();
    QApplication::setActiveWindow(m_station.get());
    return QTest::qWaitForWindowActive(m_station.get());
}

QList<std::pair<int, QString>> StationFixture::takePrompts()
{
    return std::exchange(m_prompts, {});
}

bool StationFixture::waitForWeight(int ms)
{
    return QTest::qWaitFor([this] { return !m_station->peso->text().isEmpty(); }, ms);
}
