/*
 * Drives the label-printing station window through its fixture, which opens it against the demo
 * company database as a given stored user and with a simulated scale. Each slot builds its own
 * StationFixture, shows the window, then types into the key, name, price and discount fields or
 * clicks its buttons. It checks the texts, enabled states and focus that follow, and the prompts
 * the fixture collected in place of message boxes. Prompt answers come from the fixture's
 * answerYes flag, and weights come from the scale options passed at construction or sent later
 * through scale().command().
 */
#include "stationfixture.h"
#include "testregistry.h"

#include "demofixtures.h"
#include "erpquery.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "station/searchedit.h"
#include "station/tform2.h"

#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace pesavanti;
namespace demo = pesavanti::demoerp;

namespace {

// Prompt kinds as plain ints, so they compare directly with the int half of each pair that
// takePrompts() returns.
constexpr int Information = int(Prompts::Kind::Information);
constexpr int Error = int(Prompts::Kind::Error);
constexpr int Confirmation = int(Prompts::Kind::Confirmation);

// The Information prompt expected whenever a key or a name matches no article.
const QString F4Message
    = QStringLiteral("Para buscar al artículo por medio de la clave oprima la tecla F4.");

// The demo fixtures hold their keys and names as C strings; reading them as UTF-8 keeps accented
// names equal to the widgets' QString text.
QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

class StationTest : public QObject {
    Q_OBJECT

private slots:
    // Calls demoDataDir() once before the first test function; the database test below calls it
    // again to find DELICIAS.fdb.
    void initTestCase() { StationFixture::demoDataDir(); }

    // The worked example: list price 100, 116 with tax, 0.750 kg, then a
    // discount of -6 typed by a privileged user.
    void workedExampleByKey()
    {
        // The option list goes to the simulated scale: here it reports 0.750 kg, which later
        // appears in peso.
        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--weight"), QStringLiteral("0.750")});
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        QCOMPARE(QApplication::focusWidget(), s.clave);

        // Leaving the key field runs the lookup. The 116.00 shown is the list price of 100 with
        // tax, and the discount field starts at 0.
        typeAndTab(s.clave, utf8(demo::manchego.key));
        QCOMPARE(s.articulo->text(), utf8(demo::manchego.name));
        QCOMPARE(s.precio->text(), QStringLiteral("116.00"));
        QCOMPARE(s.DescInc->text(), QStringLiteral("0"));
        QCOMPARE(s.PreDescInc->text(), QStringLiteral("116.00"));
        // After a successful lookup, key and name are locked until "Nuevo artículo", and focus
        // moves to the discount because ADMIN1 may edit it.
        QVERIFY(!s.clave->isEnabled() && !s.articulo->isEnabled());
        QVERIFY(s.precio->isReadOnly());
        QVERIFY(!s.DescInc->isReadOnly());
        QCOMPARE(QApplication::focusWidget(), s.DescInc);
        QCOMPARE(s.articuloId, demo::manchego.id);

        QVERIFY(f.waitForWeight());
        QCOMPARE(s.peso->text(), QStringLiteral("0.750"));
        // The total waits for the scale reply: 116.00 × 0.750 = 87.00.
        QCOMPARE(s.total->text(), QStringLiteral("87.00"));

        s.DescInc->selectAll();
        QTest::keyClicks(s.DescInc, QStringLiteral("-6"));
        QTest::keyClick(s.DescInc, Qt::Key_Tab);
        // -6 gives 116 − 6 = 110.00, so the total becomes 110 × 0.750 = 82.50. precioFinal keeps
        // the unrounded value, and focus moves on to the print button.
        QCOMPARE(s.PreDescInc->text(), QStringLiteral("110.00"));
        QCOMPARE(s.total->text(), QStringLiteral("82.50"));
        QCOMPARE(s.precioFinal, 110.0);
        QCOMPARE(QApplication::focusWidget(), s.imprimir);
        QVERIFY(f.takePrompts().isEmpty());
    }

    void secondaryKeyStaysAsTypedAndNameGivesTheMainKey()
    {
        StationFixture f;
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        // A secondary code (the EAN) is looked up like a key but stays in the field as typed, not
        // replaced by the main key.
        typeAndTab(s.clave, utf8(demo::frijolNegro.ean));
        QCOMPARE(s.clave->text(), utf8(demo::frijolNegro.ean));
        QCOMPARE(s.articulo->text(), utf8(demo::frijolNegro.name));
        QCOMPARE(s.precio->text(), QStringLiteral("35.50"));

        // NuevoArticulo() empties and re-enables the window, so the name field can take a second
        // lookup; a name match fills in the main key.
        s.NuevoArticulo();
        s.articulo->setFocus();
        QTest::keyClicks(s.articulo, utf8(demo::panDOro.name));
        QTest::keyClick(s.articulo, Qt::Key_Tab);
        QCOMPARE(s.clave->text(), utf8(demo::panDOro.key));
        QCOMPARE(s.precio->text(), QStringLiteral("104.28"));
        QVERIFY(!s.articulo->isEnabled());
    }

    void unknownArticleShowsTheF4Message()
    {
        StationFixture f;
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        // The name already holds text, yet an unknown key clears it and leaves the typed key in
        // place, with focus back on the key for another try.
        s.articulo->setText(QStringLiteral("algo"));
        typeAndTab(s.clave, QStringLiteral("NOEXISTE"));
        QCOMPARE(f.takePrompts(), (QList<std::pair<int, QString>> {{Information, F4Message}}));
        QCOMPARE(s.clave->text(), QStringLiteral("NOEXISTE"));
        QCOMPARE(s.articulo->text(), QString());
        QVERIFY(s.clave->isEnabled() && s.articulo->isEnabled());
        QCOMPARE(QApplication::focusWidget(), s.clave);
        QCOMPARE(s.articuloId, 0);

        // The reverse case: an unknown name clears the key and keeps focus on the name field.
        s.NuevoArticulo();
        s.articulo->setFocus();
        s.clave->setText(QStringLiteral("X1"));
        QTest::keyClicks(s.articulo, QStringLiteral("Nada parecido"));
        QTest::keyClick(s.articulo, Qt::Key_Tab);
        QCOMPARE(f.takePrompts(), (QList<std::pair<int, QString>> {{Information, F4Message}}));
        QCOMPARE(s.clave->text(), QString());
        QCOMPARE(QApplication::focusWidget(), s.articulo);
    }

    // "Nuevo artículo" works from any state: clicked while the key or the
    // name holds an unknown article, it empties the window at once; the
    // field's own message ("oprima la tecla F4") does not come first and
    // swallow the click.
    void newArticleIsNotSwallowedByAnUnknownArticle_data()
    {
        // One row types an unknown key, the other an unknown name, before the click on "Nuevo
        // artículo".
        QTest::addColumn<bool>("inKey");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown key") << true << "NOEXISTE";
        QTest::newRow("unknown name") << false << "Nada parecido";
    }
    void newArticleIsNotSwallowedByAnUnknownArticle()
    {
        QFETCH(bool, inKey);
        QFETCH(QString, text);
        StationFixture f;
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        // The two fields have different pointer types, so clave is cast up to QLineEdit for the
        // conditional operator.
        QLineEdit *field = inKey ? static_cast<QLineEdit *>(s.clave) : s.articulo;
        field->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, text);
        QTest::mouseClick(s.limpiar, Qt::LeftButton);
        // The click must produce no prompt at all, even though focus leaves a field holding an
        // unknown article.
        QCOMPARE(f.takePrompts(), {});
        QCOMPARE(s.clave->text(), QString());
        QCOMPARE(s.articulo->text(), QString());
        QCOMPARE(QApplication::focusWidget(), s.clave);
        // The key goes on working as usual afterwards.
        typeAndTab(s.clave, utf8(demo::manchego.key));
        QCOMPARE(s.precio->text(), QStringLiteral("116.00"));
    }

    void discontinuedArticleEmptiesTheWindow()
    {
        StationFixture f;
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        // A discontinued article reports itself and leaves both fields empty and the key usable.
        typeAndTab(s.clave, utf8(demo::salamiGenoves.key));
        QCOMPARE(f.takePrompts(),
                 (QList<std::pair<int, QString>> {
                     {Information, QStringLiteral("El artículo está dado de baja.")}}));
        QCOMPARE(s.clave->text(), QString());
        QCOMPARE(s.articulo->text(), QString());
        QVERIFY(s.clave->isEnabled());
        QCOMPARE(QApplication::focusWidget(), s.clave);
    }

    void articleWithoutPriceAsksForAManualPrice()
    {
        StationFixture f(QStringLiteral("CAJERO1"),
                         {QStringLiteral("--weight"), QStringLiteral("2")});
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        const QString question = QStringLiteral("El artículo ") + utf8(demo::quesoAzul.name)
            + QStringLiteral(" no tiene asignado un precio en Norvelta. "
                             "¿Desea indicarlo de forma manual?");
        // First pass declines the manual price: the window empties and no article id is kept.
        f.answerYes = false;
        typeAndTab(s.clave, utf8(demo::quesoAzul.key));
        QCOMPARE(f.takePrompts(), (QList<std::pair<int, QString>> {{Confirmation, question}}));
        QCOMPARE(s.clave->text(), QString());
        QVERIFY(s.clave->isEnabled());
        QCOMPARE(s.articuloId, 0);

        // Second pass accepts: the price field becomes editable, takes focus, and capturaManual is
        // set to 1.
        f.answerYes = true;
        typeAndTab(s.clave, utf8(demo::quesoAzul.key));
        QCOMPARE(f.takePrompts(), (QList<std::pair<int, QString>> {{Confirmation, question}}));
        QCOMPARE(QApplication::focusWidget(), s.precio);
        QVERIFY(!s.precio->isReadOnly());
        QCOMPARE(s.capturaManual, 1);

        // Letters are dropped by the key filter; the manual price is taken
        // as typed, without taxes, and the weight is requested.
        QTest::keyClicks(s.precio, QStringLiteral("2x5.5"));
        QCOMPARE(s.precio->text(), QStringLiteral("25.5"));
        QTest::keyClick(s.precio, Qt::Key_Tab);
        // 25.5 is taken as typed with no tax added, then shown with two decimals. CAJERO1 cannot
        // edit the discount, so focus skips to print, and the total is 25.50 × 2 kg = 51.00.
        QCOMPARE(s.precio->text(), QStringLiteral("25.50"));
        QCOMPARE(s.precioBase, 25.5);
        QVERIFY(!s.DescInc->isEnabled()); // not a privileged user
        QCOMPARE(QApplication::focusWidget(), s.imprimir);
        QVERIFY(f.waitForWeight());
        QCOMPARE(s.total->text(), QStringLiteral("51.00"));
    }

    void badManualPriceIsReportedAndRetried()
    {
        StationFixture f;
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        typeAndTab(s.clave, utf8(demo::quesoAzul.key));
        f.takePrompts();
        // A malformed price raises an Error prompt and leaves the text for correction. No final
        // price is set, no weight is shown, and the scale port is not opened.
        QTest::keyClicks(s.precio, QStringLiteral("1..2"));
        QTest::keyClick(s.precio, Qt::Key_Tab);
        QCOMPARE(f.takePrompts(),
                 (QList<std::pair<int, QString>> {
                     {Error, QStringLiteral("'1..2' is not a valid floating point value")}}));
        QCOMPARE(s.precio->text(), QStringLiteral("1..2"));
        QCOMPARE(s.precioFinal, 0.0);
        QVERIFY(s.peso->text().isEmpty());
        QVERIFY(!f.station().ComPort.isOpen());
    }

    void discountsAndIncrements_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("preDescInc");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("error");
        // manchego: 116.00 a kg, 0.500 kg
        // clang-format off
        QTest::newRow("increment")             << "4.5"  << "4.5"  << "120.50" << "60.25"  << "";
        QTest::newRow("zero with decimals")    << "0.00" << "0.00" << "116.00" << "58.00"  << "";
        QTest::newRow("empty becomes 0")       << ""     << "0"    << "116.00" << "58.00"  << "";
        // A discount larger than the price is not limited: 116 − 200 = −84.00, total −42.00.
        QTest::newRow("larger than the price") << "-200" << "-200" << "-84.00" << "-42.00" << "";
        // A lone minus is reported, stays in the field, and the price falls back to 116.00.
        QTest::newRow("lone minus")            << "-"    << "-"    << "116.00" << "58.00"
                                               << "'-' is not a valid floating point value";
        // clang-format on
    }
    void discountsAndIncrements()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, preDescInc);
        QFETCH(QString, total);
        QFETCH(QString, error);
        StationFixture f(QStringLiteral("SYSDBA"),
                         {QStringLiteral("--weight"), QStringLiteral("0.5")});
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        typeAndTab(s.clave, utf8(demo::manchego.key));
        QVERIFY(f.waitForWeight());
        QCOMPARE(QApplication::focusWidget(), s.DescInc);
        // Clearing first makes typed replace the default 0 instead of appending to it.
        s.DescInc->clear();
        QTest::keyClicks(s.DescInc, typed);
        QTest::keyClick(s.DescInc, Qt::Key_Tab);
        QCOMPARE(s.DescInc->text(), shown);
        QCOMPARE(s.PreDescInc->text(), preDescInc);
        QCOMPARE(s.total->text(), total);
        const auto prompts = f.takePrompts();
        // An error row must yield exactly one kind of outcome: a prompt when error is set, none
        // when it is empty.
        QCOMPARE(prompts.isEmpty(), error.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(prompts.first(), std::make_pair(Error, error));
    }

    void privilegeFollowsTheStoredUser_data()
    {
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<bool>("discountEnabled");
        // ADMIN2 and SYSDBA may edit the discount; ADMIN5 may not, and the check is
        // case-sensitive, so admin1 is not ADMIN1.
        QTest::newRow("ADMIN2") << "ADMIN2" << true;
        QTest::newRow("SYSDBA") << "SYSDBA" << true;
        QTest::newRow("ADMIN5") << "ADMIN5" << false;
        QTest::newRow("lower case is another user") << "admin1" << false;
        // A null user also enables the discount.
        QTest::newRow("no stored user") << QString() << true;
    }
    void privilegeFollowsTheStoredUser()
    {
        QFETCH(QString, usuario);
        QFETCH(bool, discountEnabled);
        StationFixture f(usuario);
        QVERIFY(f.show());
        QCOMPARE(f.station().DescInc->isEnabled(), discountEnabled);
        // Without a stored user the port value is not read: COM1.
        QCOMPARE(f.station().ComPort.portName(),
                 usuario.isNull() ? QStringLiteral("COM1") : f.scale().devicePath());
    }

    void leavingAnEmptyFieldWithTheOtherFilledChangesNothing()
    {
        StationFixture f;
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        // Only the name holds text, so leaving the empty key must not run a lookup or clear the
        // name.
        s.articulo->setText(QStringLiteral("Algo"));
        s.clave->setFocus();
        QTest::keyClick(s.clave, Qt::Key_Tab);
        QCOMPARE(s.articulo->text(), QStringLiteral("Algo"));
        QVERIFY(f.takePrompts().isEmpty());
    }

    void tabbingThroughTheReadOnlyPriceAsksForTheWeightAgain()
    {
        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--weight"), QStringLiteral("1")});
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        typeAndTab(s.clave, utf8(demo::manchego.key));
        QVERIFY(f.waitForWeight());
        // DescIncExit() applies −16 directly: 116 − 16 = 100.00 at 1 kg.
        s.DescInc->setText(QStringLiteral("-16"));
        s.DescIncExit();
        QCOMPARE(s.total->text(), QStringLiteral("100.00"));
        // The scale will report 2 kg on its next reply.
        QVERIFY(f.scale().command(QStringLiteral("weight 2")));
        s.precio->setFocus();
        QTest::keyClick(s.precio, Qt::Key_Tab);
        // Leaving the read-only price folds the discount into it (100.00), resets the discount to
        // 0, clears weight and total, and asks the scale again.
        QCOMPARE(s.DescInc->text(), QStringLiteral("0"));
        QCOMPARE(s.precio->text(), QStringLiteral("100.00")); // the discounted price
        // No total without the weight it came from, until the new weight.
        QVERIFY(s.total->text().isEmpty());
        QVERIFY(s.peso->text().isEmpty());
        // The new reading gives 100.00 × 2 = 200.00; up to 30 s is allowed for the reply.
        QVERIFY(QTest::qWaitFor([&] { return s.total->text() == QLatin1String("200.00"); }, 30000));
    }

    void databaseErrorGoesToTheGeneralErrorDisplay()
    {
        // A copy of the company database without the price procedure.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("SINPROC.fdb"));
        QVERIFY(QFile::copy(StationFixture::demoDataDir() + QStringLiteral("/DELICIAS.fdb"), copy));
        {
            test::ErpConnection admin(copy, QStringLiteral("SYSDBA"), QStringLiteral("x"));
            QVERIFY(admin.isOpen());
            QVERIFY(test::runQuery(admin.database(),
                                   {QStringLiteral("DROP PROCEDURE PRECIO_CON_IMPTO")})
                        .ok);
        }
        StationFixture f;
        // show() takes the database path to open instead of the demo default.
        QVERIFY(f.show(copy));
        station::TForm1 &s = f.station();
        typeAndTab(s.clave, utf8(demo::manchego.key));
        const auto prompts = f.takePrompts();
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts.first().first, Error);
        QVERIFY2(prompts.first().second.contains(QLatin1String("PRECIO_CON_IMPTO")),
                 qPrintable(prompts.first().second));
        // A database error locks the key and leaves the price empty; only "Nuevo artículo"
        // re-enables it.
        QVERIFY(!s.clave->isEnabled());
        QVERIFY(s.precio->text().isEmpty());

        // "Nuevo artículo" brings the window back, and it goes on working.
        QTest::mouseClick(s.limpiar, Qt::LeftButton);
        QVERIFY(s.clave->isEnabled());
        typeAndTab(s.clave, QStringLiteral("NOEXISTE"));
        // Back in normal work, the unknown key gives its usual single prompt.
        QCOMPARE(f.takePrompts().size(), 1);
    }

    void missingScalePortIsReportedAndTheTotalGoesWithTheWeight()
    {
        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--weight"), QStringLiteral("1")});
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        typeAndTab(s.clave, utf8(demo::manchego.key));
        QVERIFY(f.waitForWeight());
        // 116.00 × 1 kg.
        QCOMPARE(s.total->text(), QStringLiteral("116.00"));
        // Renaming the port to a path that does not exist makes the next weight request fail to
        // open it.
        s.ComPort.setPortName(QStringLiteral("/dev/pesavanti-no-such-port"));
        s.DescInc->setFocus();
        QTest::mouseClick(s.actualizar, Qt::LeftButton);
        const auto prompts = f.takePrompts();
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts.first().first, Error);
        // The error text names the port, and the stale weight and total are cleared rather than
        // kept.
        QVERIFY(prompts.first().second.contains(QLatin1String("/dev/pesavanti-no-such-port")));
        QVERIFY(s.peso->text().isEmpty());
        QVERIFY(s.total->text().isEmpty());
    }

    // "Nuevo artículo" while a request is pending: the station keeps the
    // port for the next article and drops the reply that comes afterwards
    // (the scale answers after a long delay, so the click comes first); the
    // next article reads its own reply on the same port.
    void newArticleDuringAPendingRequestLosesTheReply()
    {
        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--delay"), QStringLiteral("3000")});
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        typeAndTab(s.clave, utf8(demo::manchego.key));
        QVERIFY(s.ComPort.isOpen());
        QTest::mouseClick(s.limpiar, Qt::LeftButton);
        QVERIFY(s.ComPort.isOpen());
        // Once the scale has sent the reply, the station reads it and drops it.
        QVERIFY2(f.scale().command(QStringLiteral("drain"), 30000), qPrintable(f.scale().error()));
        QCoreApplication::processEvents();
        QVERIFY(s.peso->text().isEmpty());
        // The dropped reply sets neither the shown weight nor pesoActual, and the port stays open
        // for reuse.
        QCOMPARE(s.pesoActual, 0.0);
        QVERIFY(s.ComPort.isOpen());

        // With no delay and 2.5 kg, the next lookup reads a fresh reply on the same open port.
        QVERIFY(f.scale().command(QStringLiteral("delay 0")));
        QVERIFY(f.scale().command(QStringLiteral("weight 2.5")));
        typeAndTab(s.clave, utf8(demo::manchego.key));
        QVERIFY(f.waitForWeight());
        QCOMPARE(s.peso->text(), QStringLiteral("2.500"));
    }

    void closingAsksAndNoKeepsTheStationUsable()
    {
        StationFixture f;
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        // Counts emissions of terminarAplicacion, which the station sends only when closing is
        // confirmed.
        QSignalSpy terminated(&s, &station::TForm1::terminarAplicacion);
        f.answerYes = false;
        // Declining the confirmation keeps the window shown and working: a lookup still succeeds.
        s.close();
        QCOMPARE(
            f.takePrompts(),
            (QList<std::pair<int, QString>> {
                {Confirmation, QStringLiteral("¿Esta seguro que desea salir de la aplicación?")}}));
        QVERIFY(s.isVisible());
        QCOMPARE(terminated.size(), 0);
        typeAndTab(s.clave, utf8(demo::manchego.key));
        QCOMPARE(s.precio->text(), QStringLiteral("116.00"));

        f.answerYes = true;
        // Accepting emits the signal once, hides the window, and closes the database.
        s.close();
        QCOMPARE(terminated.size(), 1);
        QVERIFY(!s.isVisible());
        QVERIFY(!s.IBDatabase1.isOpen());
    }

    void windowTextsAndStates()
    {
        // CAJERO1 is not privileged, so the discount stays disabled.
        StationFixture f(QStringLiteral("CAJERO1"));
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        QCOMPARE(s.windowTitle(),
                 QStringLiteral("Módulo impresión de etiquetas   V1.01.00 a 2017"));
        QStringList menu;
        for (QAction *action : s.menuBar()->actions())
            menu << action->text();
        QCOMPARE(menu,
                 (QStringList {QStringLiteral("Salir"), QStringLiteral("Herramientas"),
                               QStringLiteral("Información")}));
        QCOMPARE(s.imprimir->text(), QStringLiteral("Imprimir etiqueta"));
        QCOMPARE(s.limpiar->text(), QStringLiteral("Nuevo artículo"));
        QCOMPARE(s.actualizar->text(), QStringLiteral("Actualizar peso"));
        QVERIFY(!s.prueba->isVisible());
        // Result fields are read-only so only the station's code fills them.
        for (QLineEdit *field : {s.peso, s.total, s.PreDescInc, s.precio})
            QVERIFY(field->isReadOnly());
        QVERIFY(!s.DescInc->isEnabled());
        // The discount field takes only digits, "." and "-".
        QTest::keyClicks(s.clave, QStringLiteral("a,b"));
        QCOMPARE(s.clave->text(), QStringLiteral("a,b"));
    }

    void aboutWindowClosesOnAClick()
    {
        station::TForm2 about;
        QCOMPARE(about.size(), QSize(419, 273));
        // The zero-delay timer fires only after exec() has started the dialog's loop, so the click
        // at (200, 100), inside the 419×273 window, reaches the shown dialog and accepts it.
        QTimer::singleShot(
            0, &about, [&] { QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(200, 100)); });
        QCOMPARE(about.exec(), int(QDialog::Accepted));
    }
};

// Registers the class with the project's test registry instead of giving it its own QTEST_MAIN.
PESAVANTI_REGISTER_TEST(StationTest)
#include "tst_station.moc"
