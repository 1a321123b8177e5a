#include "clerkdriver.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cstdlib>

namespace {

constexpr int StepTimeoutMs = 30000;

QWidget *visibleWindow(const char *objectName)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == QLatin1String(objectName))
            return window;
    }
    return nullptr;
}

template<typename T> T *child(QWidget *window, const char *objectName)
{
    return window ? window->findChild<T *>(QLatin1String(objectName)) : nullptr;
}

// Leaves a field with Tab, as the clerk does (in the window that has the
// keyboard, as after a click on it).
void typeAndTab(QLineEdit *field, const QString &text)
{
    QApplication::setActiveWindow(field->window());
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Tab);
}

// What the clerk types, as the test run asks for it.
struct ClerkInput {
    QString user = qEnvironmentVariable("PESAVANTI_E2E_USER", QStringLiteral("ADMIN1"));
    QString key = qEnvironmentVariable("PESAVANTI_E2E_KEY", QStringLiteral("1001"));
    QString discount = qEnvironmentVariable("PESAVANTI_E2E_DISCOUNT", QStringLiteral("-6"));
    QString company = qEnvironmentVariable("PESAVANTI_E2E_COMPANY", QStringLiteral("DELICIAS"));
};

// Keys as the keyboard gives them: to the widget that has the focus.
bool press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClick(focus, key, modifiers);
    return true;
}

bool type(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClicks(focus, text);
    return true;
}

bool focusIs(QWidget *window, const char *objectName)
{
    QWidget *focus = QApplication::focusWidget();
    return window && focus && focus->window() == window
        && focus->objectName() == QLatin1String(objectName);
}

} // namespace

ClerkDriver::ClerkDriver(QObject *parent) : QObject(parent)
{
    if (qEnvironmentVariable("PESAVANTI_E2E_MODE") == QLatin1String("keyboard"))
        keyboardSteps();
    else
        mouseSteps();
    connect(&m_timer, &QTimer::timeout, this, &ClerkDriver::tick);
    m_timer.start(50);
    m_stepStarted = QDateTime::currentMSecsSinceEpoch();
}

// The whole round with the keyboard alone: user Enter, connection Enter,
// password Enter, Enter on "Aceptar"; the company's first letter and Enter;
// the key and Tab; the discount typed over the "0" and Enter; Enter on
// "Imprimir etiqueta". The program is then ended from outside.
void ClerkDriver::keyboardSteps()
{
    const ClerkInput input;
    const auto &[user, key, discount, company] = input;

    m_steps = {
        {QStringLiteral("user"),
         [user] {
             QWidget *login = visibleWindow("TfmConfigConexion");
             if (!login)
                 return false;
             QApplication::setActiveWindow(login);
             if (!focusIs(login, "EditUsuario"))
                 return false;
             type(user);
             return press(Qt::Key_Return);
         }},
        {QStringLiteral("connection"),
         [] {
             return focusIs(visibleWindow("TfmConfigConexion"), "ComBoxConexion")
                 && press(Qt::Key_Return);
         }},
        {QStringLiteral("password"),
         [] {
             if (!focusIs(visibleWindow("TfmConfigConexion"), "EditContrasenia"))
                 return false;
             type(QStringLiteral("clave"));
             return press(Qt::Key_Return);
         }},
        {QStringLiteral("accept"),
         [] {
             QWidget *login = visibleWindow("TfmConfigConexion");
             if (!focusIs(login, "btnAceptar"))
                 return false;
             // The company window opens modally inside this key press: the
             // next steps run from its event loop.
             QTimer::singleShot(0, login, [] { press(Qt::Key_Return); });
             return true;
         }},
        {QStringLiteral("company"),
         [company] {
             QWidget *modal = QApplication::activeModalWidget();
             if (!modal || modal->objectName() != QLatin1String("TfmEmpresas"))
                 return false;
             // The keyboard goes to the window in front, as after a click on it.
             QApplication::setActiveWindow(modal);
             if (!focusIs(modal, "wwDBGrid1"))
                 return false;
             type(company.left(1));
             press(Qt::Key_Return);
             return true;
         }},
        {QStringLiteral("key"),
         [this, key] {
             QWidget *station = visibleWindow("TForm1");
             if (!station)
                 return false;
             QApplication::setActiveWindow(station);
             if (!focusIs(station, "clave")) {
                 QWidget *focus = QApplication::focusWidget();
                 report(QStringLiteral("focus"),
                        focus
                            ? focus->window()->objectName() + QLatin1Char('/') + focus->objectName()
                            : QStringLiteral("none"));
                 return false;
             }
             report(QStringLiteral("title"), station->windowTitle());
             type(key);
             press(Qt::Key_Tab);
             return true;
         }},
        {QStringLiteral("discount"),
         [this, discount] {
             QWidget *station = visibleWindow("TForm1");
             auto *peso = child<QLineEdit>(station, "peso");
             if (!peso || peso->text().isEmpty() || !focusIs(station, "DescInc"))
                 return false;
             type(discount);
             press(Qt::Key_Return);
             for (const char *name : {"clave", "articulo", "PreDescInc", "peso", "total"})
                 report(QLatin1String(name), child<QLineEdit>(station, name)->text());
             return true;
         }},
        {QStringLiteral("print"),
         [] {
             QWidget *station = visibleWindow("TForm1");
             if (!focusIs(station, "imprimir"))
                 return false;
             press(Qt::Key_Return);
             return true;
         }},
        {QStringLiteral("printed"), [] { return true; }},
    };
}

void ClerkDriver::mouseSteps()
{
    const ClerkInput input;
    const auto &[user, key, discount, company] = input;

    m_steps = {
        {QStringLiteral("login"),
         [user] {
             QWidget *login = visibleWindow("TfmConfigConexion");
             auto *name = child<QLineEdit>(login, "EditUsuario");
             auto *password = child<QLineEdit>(login, "EditContrasenia");
             auto *accept = child<QPushButton>(login, "btnAceptar");
             if (!name || !password || !accept)
                 return false;
             name->setText(user);
             QApplication::setActiveWindow(login);
             password->setFocus();
             QTest::keyClicks(password, QStringLiteral("clave"));
             // The company window opens modally inside this click: the next
             // steps run from its event loop.
             QTimer::singleShot(0, accept, [accept] { QTest::mouseClick(accept, Qt::LeftButton); });
             return true;
         }},
        {QStringLiteral("company"),
         [company] {
             QWidget *modal = QApplication::activeModalWidget();
             if (!modal || modal->objectName() != QLatin1String("TfmEmpresas"))
                 return false;
             auto *grid = child<QTableView>(modal, "wwDBGrid1");
             for (int row = 0; grid && row < grid->model()->rowCount(); ++row) {
                 if (grid->model()->index(row, 0).data().toString() == company)
                     grid->selectRow(row);
             }
             QTest::mouseClick(child<QPushButton>(modal, "btnAceptar"), Qt::LeftButton);
             return true;
         }},
        {QStringLiteral("key"),
         [this, key] {
             QWidget *station = visibleWindow("TForm1");
             auto *clave = child<QLineEdit>(station, "clave");
             if (!clave || !clave->isEnabled())
                 return false;
             report(QStringLiteral("status"),
                    visibleWindow("TfmConfigConexion") ? QStringLiteral("login visible")
                                                       : QStringLiteral("login hidden"));
             typeAndTab(clave, key);
             return true;
         }},
        {QStringLiteral("weight"),
         [this] {
             QWidget *station = visibleWindow("TForm1");
             auto *peso = child<QLineEdit>(station, "peso");
             if (!peso || peso->text().isEmpty())
                 return false;
             for (const char *field : {"clave", "articulo", "precio", "peso", "total"})
                 report(QLatin1String("before_discount.") + QLatin1String(field),
                        child<QLineEdit>(station, field)->text());
             return true;
         }},
        {QStringLiteral("discount"),
         [this, discount] {
             QWidget *station = visibleWindow("TForm1");
             auto *field = child<QLineEdit>(station, "DescInc");
             if (!field->isEnabled() || field->isReadOnly())
                 return false;
             typeAndTab(field, discount);
             for (const char *name : {"clave", "articulo", "PreDescInc", "peso", "total"})
                 report(QLatin1String(name), child<QLineEdit>(station, name)->text());
             return true;
         }},
        {QStringLiteral("print"),
         [] {
             QWidget *station = visibleWindow("TForm1");
             QTest::mouseClick(child<QPushButton>(station, "imprimir"), Qt::LeftButton);
             return true;
         }},
        {QStringLiteral("leave"),
         [] {
             auto *station = qobject_cast<QMainWindow *>(visibleWindow("TForm1"));
             QAction *salir = station->menuBar()->actions().value(0);
             // The confirmation is a real message box: answered Yes below.
             QTimer::singleShot(0, salir, &QAction::trigger);
             return true;
         }},
        {QStringLiteral("confirm"),
         [this] {
             auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
             if (!box)
                 return false;
             report(QStringLiteral("question"), box->text());
             QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
             return true;
         }},
    };
}

void ClerkDriver::tick()
{
    if (m_next >= m_steps.size())
        return;
    // Any message box before the leaving question is a failure of the path,
    // unless the run expects messages (PESAVANTI_E2E_ACCEPT_MESSAGES): then
    // each is reported and answered with its default button.
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        box && m_steps[m_next].name != QLatin1String("confirm")) {
        if (qEnvironmentVariableIsEmpty("PESAVANTI_E2E_ACCEPT_MESSAGES")) {
            fail(QStringLiteral("unexpected message: ") + box->text());
        } else {
            report(QStringLiteral("message"), box->text());
            box->done(QMessageBox::Ok);
        }
        return;
    }
    const Step &step = m_steps[m_next];
    if (step.action()) {
        report(QStringLiteral("step"), step.name);
        ++m_next;
        m_stepStarted = QDateTime::currentMSecsSinceEpoch();
    } else if (QDateTime::currentMSecsSinceEpoch() - m_stepStarted > StepTimeoutMs) {
        fail(QStringLiteral("step did not come true in time: ") + step.name);
    }
}

void ClerkDriver::report(const QString &name, const QString &value)
{
    m_lines << name + QLatin1Char('=') + value;
    QFile file(qEnvironmentVariable("PESAVANTI_E2E_REPORT"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write((m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

void ClerkDriver::fail(const QString &why)
{
    report(QStringLiteral("failure"), why);
    m_timer.stop();
    ::exit(3);
}

// The plugin that the program loads when QT_QPA_GENERIC_PLUGINS names it.
class ClerkDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "driver.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        // The application owns and deletes the objects of its generic plugins.
        return key == QLatin1String("pesavanti-e2e") ? new ClerkDriver : nullptr;
    }
};

#include "clerkdriver.moc"
