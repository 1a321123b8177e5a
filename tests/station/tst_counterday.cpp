// The station over a whole day at the counter: what the ERP commits is seen
// at the next lookup, the clerk's own focus moves are the only exits, texts
// the ERP cannot hold are simply not found, and the keyboard works as the
// clerk's hands expect.
#include "stationfixture.h"
#include "testregistry.h"

#include "demofixtures.h"
#include "erpquery.h"
#include "platform/desktopconventions.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "station/searchedit.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace pesavanti;
namespace demo = pesavanti::demoerp;

namespace {

constexpr int Information = int(Prompts::Kind::Information);
constexpr int Confirmation = int(Prompts::Kind::Confirmation);

const QString F4Message
    = QStringLiteral("Para buscar al artículo por medio de la clave oprima la tecla F4.");

// A company database of the test's own, which it may change.
QString companyCopy(const QTemporaryDir &dir)
{
    const QString copy = dir.filePath(QStringLiteral("EMPRESA.fdb"));
    if (!QFile::copy(StationFixture::demoDataDir() + QStringLiteral("/DELICIAS.fdb"), copy))
        return {};
    return copy;
}

// Shift+Tab, as the keyboard gives it.
void shiftTab(QWidget *widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::sendEvent(widget, &release);
}

// WCAG contrast ratio between the darkest and the lightest pixel of a widget.
double contrastOf(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    auto luminance = [](QRgb rgb) {
        auto channel = [](int v) {
            const double c = v / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb))
            + 0.0722 * channel(qBlue(rgb));
    };
    double darkest = 1, lightest = 0;
    // The inner part only: the frame is no text.
    for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = 4; x < image.width() - 24; ++x) {
            const double l = luminance(image.pixel(x, y));
            darkest = std::min(darkest, l);
            lightest = std::max(lightest, l);
        }
    }
    return (lightest + 0.05) / (darkest + 0.05);
}

} // namespace

class CounterDayTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { StationFixture::demoDataDir(); }

    // A price changed in the ERP and an article created after the login are
    // both seen at the next lookup, made on the statements prepared at the
    // first one, and no transaction stays open between the clerk's actions.
    void whatTheErpCommitsIsSeenAtTheNextLookup()
    {
        QTemporaryDir dir;
        const QString company = companyCopy(dir);
        QVERIFY(!company.isEmpty());
        StationFixture f(QStringLiteral("CAJERO1"));
        QVERIFY(f.show(company));
        station::TForm1 &s = f.station();
        QVERIFY(!s.IBDatabase1.inTransaction());

        typeAndTab(s.clave, QString::fromUtf8(demo::frijolNegro.key));
        QCOMPARE(s.precio->text(), QStringLiteral("35.50"));
        QVERIFY(!s.IBDatabase1.inTransaction());

        test::ErpConnection erp(company, QStringLiteral("SYSDBA"), QStringLiteral("x"));
        QVERIFY(erp.isOpen());
        QVERIFY(
            test::runQuery(erp.database(),
                           {QStringLiteral("UPDATE PRECIOS_ARTICULOS SET PRECIO = 40.25 "
                                           "WHERE ARTICULO_ID = :ID AND PRECIO_EMPRESA_ID = 42")},
                           {{QStringLiteral("ID"), demo::frijolNegro.id}})
                .ok);
        for (const QString &insert :
             {QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, LINEA_ARTICULO_ID) "
                             "VALUES (900001, 'Nuez de Castilla', 4)"),
              QStringLiteral("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO, ARTICULO_ID, "
                             "ROL_CLAVE) VALUES ('NUEZ01', 900001, 'P')"),
              QStringLiteral("INSERT INTO PRECIOS_ARTICULOS (ARTICULO_ID, PRECIO_EMPRESA_ID, "
                             "PRECIO) VALUES (900001, 42, 310)")}) {
            const test::QueryResult result = test::runQuery(erp.database(), {insert});
            QVERIFY2(result.ok, qPrintable(result.error));
        }

        QTest::mouseClick(s.limpiar, Qt::LeftButton);
        typeAndTab(s.clave, QString::fromUtf8(demo::frijolNegro.key));
        QCOMPARE(s.precio->text(), QStringLiteral("40.25"));

        QTest::mouseClick(s.limpiar, Qt::LeftButton);
        typeAndTab(s.clave, QStringLiteral("NUEZ01"));
        QCOMPARE(f.takePrompts(), {});
        QCOMPARE(s.articulo->text(), QStringLiteral("Nuez de Castilla"));
        QCOMPARE(s.precio->text(), QStringLiteral("310.00"));
        QVERIFY(!s.IBDatabase1.inTransaction());
        for (const erp::PreparedStatement *statement :
             {&s.consultas.clavePorClave, &s.consultas.articuloPorId, &s.consultas.estatus,
              &s.consultas.calcPrecio})
            QCOMPARE(statement->preparations(), 1);
    }

    // Leaving the name towards the key (Shift+Tab): the station disables
    // both fields, which moves the focus; that is no second exit.
    void leavingTheNameTowardsTheKeyExitsOnce()
    {
        StationFixture f(QStringLiteral("CAJERO1"));
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        const QString nombre = QString::fromUtf8(demo::quesoAzul.name);
        const QString question = QStringLiteral("El artículo ") + nombre
            + QStringLiteral(" no tiene asignado un precio en Norvelta. "
                             "¿Desea indicarlo de forma manual?");

        f.answerYes = false;
        s.articulo->setFocus(Qt::TabFocusReason);
        s.articulo->insert(nombre);
        shiftTab(s.articulo);
        QCOMPARE(f.takePrompts(), (QList<std::pair<int, QString>> {{Confirmation, question}}));
        QVERIFY(s.clave->text().isEmpty());
        QVERIFY(s.articulo->text().isEmpty());
        QVERIFY(s.clave->isEnabled());
        QVERIFY(s.precio->isReadOnly());

        f.answerYes = true;
        s.articulo->setFocus(Qt::TabFocusReason);
        s.articulo->insert(nombre);
        shiftTab(s.articulo);
        QCOMPARE(f.takePrompts(), (QList<std::pair<int, QString>> {{Confirmation, question}}));
        QCOMPARE(s.clave->text(), QString::fromUtf8(demo::quesoAzul.key));
        QCOMPARE(s.articulo->text(), nombre);
        QCOMPARE(QApplication::focusWidget(), s.precio);
        QVERIFY(!s.precio->isReadOnly());
    }

    // Texts that the key column cannot hold (too long, or with characters
    // outside the database's character set) are simply not found.
    void keysTheDatabaseCannotHoldAreNotFound_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept"); // what the field keeps of it
        QTest::newRow("longer than the column")
            << QStringLiteral("123456789012345678901234") << QStringLiteral("12345678901234567890");
        QTest::newRow("twenty characters, none such")
            << QStringLiteral("ABCDEFGHIJKLMNOPQRST") << QStringLiteral("ABCDEFGHIJKLMNOPQRST");
        QTest::newRow("euro sign") << QStringLiteral("10€01") << QStringLiteral("10€01");
        QTest::newRow("chinese") << QStringLiteral("鸡蛋") << QStringLiteral("鸡蛋");
    }

    void keysTheDatabaseCannotHoldAreNotFound()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        StationFixture f;
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        typeAndTab(s.clave, typed);
        QCOMPARE(f.takePrompts(), (QList<std::pair<int, QString>> {{Information, F4Message}}));
        QCOMPARE(s.clave->text(), kept);
        QVERIFY(s.clave->isEnabled());
        QCOMPARE(s.articuloId, 0);

        // The same by name (the click on "Nuevo artículo" leaves the key
        // field once more, which asks again).
        QTest::mouseClick(s.limpiar, Qt::LeftButton);
        f.takePrompts();
        typeAndTab(s.articulo, typed + QStringLiteral("€"));
        QCOMPARE(f.takePrompts(), (QList<std::pair<int, QString>> {{Information, F4Message}}));
    }

    // Enter on the focused print button prints; a discount typed over the
    // "0" the station put there replaces it; Delete works in the price.
    void theKeyboardAsTheClerksHandsExpect()
    {
        StationFixture f(QStringLiteral("ADMIN1"),
                         {QStringLiteral("--weight"), QStringLiteral("0.750")});
        QVERIFY(f.show());
        station::TForm1 &s = f.station();

        EscribirRegistro(f.registry(), RegistryRoot::LocalMachine,
                         QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta"),
                         QStringLiteral("etiqueta"), tipodato::Cadena,
                         QStringLiteral("Etiqueta 60x40.fr3"));
        // Nothing priced yet: Enter on the button asks for the missing data.
        s.imprimir->setFocus(Qt::TabFocusReason);
        QTest::keyClick(s.imprimir, Qt::Key_Return);
        QCOMPARE(f.takePrompts(),
                 (QList<std::pair<int, QString>> {
                     {Information,
                      QStringLiteral(
                          "No es posible imprimir la etiqueta, faltan datos por ingresar.")}}));

        typeAndTab(s.clave, QString::fromUtf8(demo::manchego.key));
        QVERIFY(f.waitForWeight());
        QCOMPARE(QApplication::focusWidget(), s.DescInc);
        QCOMPARE(s.DescInc->text(), QStringLiteral("0"));
        QTest::keyClicks(s.DescInc, QStringLiteral("-6"));
        QCOMPARE(s.DescInc->text(), QStringLiteral("-6"));
        // Enter leaves the discount for the print button, as Tab does.
        QTest::keyClick(s.DescInc, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), s.imprimir);
        QCOMPARE(s.PreDescInc->text(), QStringLiteral("110.00"));
        QCOMPARE(s.total->text(), QStringLiteral("82.50"));
        QCOMPARE(f.takePrompts(), {});

        // Delete in the discount field.
        s.DescInc->setFocus(Qt::MouseFocusReason);
        s.DescInc->setCursorPosition(0);
        QTest::keyClick(s.DescInc, Qt::Key_Delete);
        QCOMPARE(s.DescInc->text(), QStringLiteral("6"));
    }

    // The accepted key and name stay readable (they are what the clerk checks
    // before printing), and every caption keeps the window's font.
    void acceptedArticleIsReadable()
    {
        StationFixture f(QStringLiteral("ADMIN1"));
        QVERIFY(f.show());
        station::TForm1 &s = f.station();
        typeAndTab(s.clave, QString::fromUtf8(demo::manchego.key));
        QVERIFY(!s.clave->isEnabled());
        QVERIFY(!s.articulo->isEnabled());
        QVERIFY2(contrastOf(s.articulo) >= 4.5,
                 qPrintable(QString::number(contrastOf(s.articulo))));
        QVERIFY2(contrastOf(s.clave) >= 4.5, qPrintable(QString::number(contrastOf(s.clave))));

        for (QLabel *label : s.findChildren<QLabel *>()) {
            if (label->text().startsWith(QLatin1String("Descuento"))) {
                QCOMPARE(label->font().pixelSize(), s.precio->font().pixelSize());
                QVERIFY(label->geometry().right() < s.DescInc->geometry().left());
                QVERIFY(label->sizeHint().width() <= label->width() || label->wordWrap());
            }
        }
    }

    // The toolkit's own buttons speak Spanish.
    void toolkitTextsAreSpanish()
    {
        QVERIFY2(installSpanishToolkitTexts(*qApp), "Qt's Spanish translations are not installed");
        QMessageBox box(QMessageBox::Question, QStringLiteral("x"), QStringLiteral("¿?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Sí"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')),
                 QStringLiteral("No"));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Aceptar"));
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
                 QStringLiteral("Cancelar"));
    }
};

PESAVANTI_REGISTER_TEST(CounterDayTest)
#include "tst_counterday.moc"
