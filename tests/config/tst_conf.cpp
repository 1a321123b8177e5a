// Module preferences: the scale's port and the label template, stored as
// registry strings.

#include "config/tfmconf.h"
#include "configfixture.h"
#include "scalesimulator.h"
#include "testregistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

using namespace pesavanti;
using namespace pesavanti::config;
using namespace pesavanti::test;

namespace {

// Both the port box and the template box show these texts when nothing is stored. The first-use
// test shows that accepting at that point stores the texts themselves. With an unreadable store,
// the port box still shows PromptPuerto.
const QString PromptPuerto = QStringLiteral("Seleccione un puerto");
const QString PromptEtiqueta = QStringLiteral("Seleccione una etiqueta");

// Finds the protocol by its item data rather than its shown text. A failed QVERIFY here returns
// only from this helper, so the calling lambda carries on, but the test is already marked as
// failed.
void chooseProtocol(TfmConf *window, const QString &name)
{
    const int index = window->cbProtocolo->findData(name);
    QVERIFY(index >= 0);
    window->cbProtocolo->setCurrentIndex(index);
}

// Collects the shown texts in box order, so whole lists can be compared with QCOMPARE, including
// their order.
QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int index = 0; index < box->count(); ++index)
        texts << box->itemText(index);
    return texts;
}

// What the window shows when it opens.
struct Shown {
    QString port;
    QString label;
    QStringList ports;
    QStringList labels;
};

// whenModal has to be armed before exec(), because exec() blocks and the polling timer only fires
// inside its event loop. The action copies what the boxes show and then presses Cancel, so exec()
// returns. If the action never runs, the default-constructed Shown comes back.
Shown openAndLook(TfmConf &window)
{
    Shown shown;
    whenModal<TfmConf>([&shown](TfmConf *modal) {
        shown = {modal->cbPuerto->currentText(), modal->cbEtiqueta->currentText(),
                 items(modal->cbPuerto), items(modal->cbEtiqueta)};
        QTest::mouseClick(modal->btnCancelar, Qt::LeftButton);
    });
    window.exec();
    return shown;
}

} // namespace

// Each slot builds its own ConfigFixture, so every test starts with an empty store and templates
// folder. It also gets an empty list of the prompts shown.
class TstConf : public QObject {
    Q_OBJECT

private slots:
    // First use: both boxes ask for a choice; the template list holds the
    // folder's templates in the file system's order, the port list COM1..COM9
    // first. Accepting then stores the prompts themselves.
    void firstUseShowsThePromptsAndAcceptingStoresThem()
    {
        // Several templates, plus a dot-named one that the window is expected to leave out of its
        // list.
        ConfigFixture f;
        for (const char *name : {"queso.fr3", "Etiqueta 60x40.fr3", "b.fr3", "zeta.fr3"})
            ConfigFixture::saveTemplate(f.inReportes(QLatin1String(name)), {});
        ConfigFixture::saveTemplate(f.inReportes(QStringLiteral(".oculta.fr3")), {});
        // The expected order is whatever the file system iterator returns, with dot-names skipped.
        // It is not sorted, so the window must list files in that same unsorted order.
        QStringList osOrder;
        for (const auto &entry : std::filesystem::directory_iterator(f.reportes.toStdString())) {
            const QString name = QString::fromStdString(entry.path().filename().string());
            if (!name.startsWith(QLatin1Char('.')))
                osOrder << name;
        }

        TfmConf window(f.registry, f.reportes);
        QCOMPARE(window.windowTitle(), QStringLiteral("Configuración"));
        const Shown shown = openAndLook(window);
        QCOMPARE(shown.port, PromptPuerto);
        QCOMPARE(shown.label, PromptEtiqueta);
        QCOMPARE(shown.labels, osOrder);
        // Only the first nine ports are checked, and the list may hold more after COM9. For
        // example, index 2 in the data rows gives COM3.
        QCOMPARE(
            shown.ports.mid(0, 9),
            (QStringList {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}));

        // The same window is shown a second time. Since nothing was chosen, accepting stores the
        // two prompt texts. f.prompts staying empty shows that no message or confirmation
        // appeared.
        whenModal<TfmConf>(
            [](TfmConf *modal) { QTest::mouseClick(modal->btnAceptar, Qt::LeftButton); });
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QCOMPARE(f.read(ClavePuerto, QStringLiteral("puerto")), QVariant(PromptPuerto));
        QCOMPARE(f.read(ClaveEtiqueta, QStringLiteral("etiqueta")), QVariant(PromptEtiqueta));
        QVERIFY(f.prompts.isEmpty());
    }

    // Whatever text a box shows is stored as a string: a choice from the list,
    // a typed port, an emptied template box.
    void acceptStoresWhatTheBoxesShow_data()
    {
        // Index 2 of the port list is COM3, and index 0 of the template list is the only copied
        // file, "Etiqueta 60x40.fr3". A label index of -1 clears the box and types `label`, and an
        // empty `label` leaves the box empty.
        QTest::addColumn<int>("portIndex"); // -1: type `port` instead
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("labelIndex");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("storedPort");
        QTest::addColumn<QString>("storedLabel");
        QTest::newRow("chosen from the lists") << 2 << QString() << 0 << QString() << "COM3"
                                               << "Etiqueta 60x40.fr3";
        QTest::newRow("typed port") << -1 << "COM12" << 0 << QString() << "COM12"
                                    << "Etiqueta 60x40.fr3";
        QTest::newRow("device path typed, template box emptied") << -1 << "/dev/ttyUSB0" << -1 << ""
                                                                 << "/dev/ttyUSB0"
                                                                 << "";
        QTest::newRow("typed template name") << 0 << QString() << -1 << "otra.fr3"
                                             << "COM1"
                                             << "otra.fr3";
    }
    void acceptStoresWhatTheBoxesShow()
    {
        QFETCH(int, portIndex);
        QFETCH(QString, port);
        QFETCH(int, labelIndex);
        QFETCH(QString, label);
        QFETCH(QString, storedPort);
        QFETCH(QString, storedLabel);

        ConfigFixture f;
        QVERIFY(f.copyShipped(Shipped60x40, Shipped60x40));
        TfmConf window(f.registry, f.reportes);
        whenModal<TfmConf>([&](TfmConf *modal) {
            if (portIndex >= 0) {
                modal->cbPuerto->setCurrentIndex(portIndex);
            } else {
                // selectAll makes the typed characters replace the current text instead of
                // appending to it.
                modal->cbPuerto->lineEdit()->selectAll();
                QTest::keyClicks(modal->cbPuerto->lineEdit(), port);
            }
            if (labelIndex >= 0) {
                modal->cbEtiqueta->setCurrentIndex(labelIndex);
            } else {
                modal->cbEtiqueta->lineEdit()->selectAll();
                // Delete is pressed before typing because keyClicks with an empty string types
                // nothing, and the selected text would otherwise stay.
                QTest::keyClick(modal->cbEtiqueta->lineEdit(), Qt::Key_Delete);
                QTest::keyClicks(modal->cbEtiqueta->lineEdit(), label);
            }
            QTest::mouseClick(modal->btnAceptar, Qt::LeftButton);
        });
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QCOMPARE(f.read(ClavePuerto, QStringLiteral("puerto")), QVariant(storedPort));
        QCOMPARE(f.read(ClaveEtiqueta, QStringLiteral("etiqueta")), QVariant(storedLabel));
        // Typed device paths and template names are both stored with the string type code
        // tipodato::Cadena.
        QCOMPARE(f.storedType(ClavePuerto, QStringLiteral("puerto")), tipodato::Cadena);
        QCOMPARE(f.storedType(ClaveEtiqueta, QStringLiteral("etiqueta")), tipodato::Cadena);
        // Typed text never becomes an entry of the lists.
        const Shown again = openAndLook(window);
        QCOMPARE(again.port, storedPort);
        QCOMPARE(again.label, storedLabel);
        QVERIFY(!again.labels.contains(QStringLiteral("otra.fr3")));
        QVERIFY(!again.ports.contains(QStringLiteral("COM12")));
    }

    // The stored values show as the boxes' texts, even a template no longer
    // in the folder; the list is read anew at each opening.
    void eachOpeningShowsTheStoredValuesAndTheFolderAsItIsNow()
    {
        // "borrada.fr3" never exists in the folder, yet the window must still show it as the
        // chosen template.
        ConfigFixture f;
        f.write(ClavePuerto, QStringLiteral("puerto"), QStringLiteral("COM4"));
        f.write(ClaveEtiqueta, QStringLiteral("etiqueta"), QStringLiteral("borrada.fr3"));
        QVERIFY(f.copyShipped(Shipped60x40, QStringLiteral("a.fr3")));
        TfmConf window(f.registry, f.reportes);

        Shown shown = openAndLook(window);
        QCOMPARE(shown.port, QStringLiteral("COM4"));
        QCOMPARE(shown.label, QStringLiteral("borrada.fr3"));
        QCOMPARE(shown.labels, QStringList {QStringLiteral("a.fr3")});

        QVERIFY(f.copyShipped(Shipped50x30, QStringLiteral("nueva.fr3")));
        QVERIFY(QFile::remove(f.inReportes(QStringLiteral("a.fr3"))));
        // The second opening lists only nueva.fr3, so the folder is read again and a.fr3 is gone.
        shown = openAndLook(window);
        QCOMPARE(shown.labels, QStringList {QStringLiteral("nueva.fr3")});
        QCOMPARE(shown.label, QStringLiteral("borrada.fr3"));

        // Even with the whole folder removed, opening still works: it gives an empty list and the
        // stored text.
        QVERIFY(QDir(f.reportes).removeRecursively());
        shown = openAndLook(window);
        QVERIFY(shown.labels.isEmpty());
        QCOMPARE(shown.label, QStringLiteral("borrada.fr3"));
    }

    void cancelOrTheCloseBoxWriteNothing()
    {
        ConfigFixture f;
        f.write(ClavePuerto, QStringLiteral("puerto"), QStringLiteral("COM2"));
        TfmConf window(f.registry, f.reportes);
        // The same window is run twice, first with Cancel and then with the close box. Both exec()
        // calls must return Rejected and leave the store unchanged.
        for (bool closeBox : {false, true}) {
            whenModal<TfmConf>([closeBox](TfmConf *modal) {
                modal->cbPuerto->setEditText(QStringLiteral("COM7"));
                modal->cbEtiqueta->setEditText(QStringLiteral("x.fr3"));
                if (closeBox)
                    modal->close();
                else
                    QTest::mouseClick(modal->btnCancelar, Qt::LeftButton);
            });
            QCOMPARE(window.exec(), int(QDialog::Rejected));
            QCOMPARE(f.read(ClavePuerto, QStringLiteral("puerto")), QVariant("COM2"));
            // The template value was never written. read() turns the failed lookup into an invalid
            // QVariant.
            QVERIFY(!f.read(ClaveEtiqueta, QStringLiteral("etiqueta")).isValid());
        }
    }

    // A store that refuses the write: the window stays open and says nothing.
    void aFailedWriteKeepsTheWindowOpenSilently()
    {
        ConfigFixture f;
        UnwritableRegistry store;
        // The registry can be neither read nor written, so the port box falls back to the prompt
        // text.
        TfmConf window(*store.registry, f.reportes);
        bool stayedOpen = false;
        QString port;
        whenModal<TfmConf>([&](TfmConf *modal) {
            port = modal->cbPuerto->currentText();
            modal->cbPuerto->setEditText(QStringLiteral("COM3"));
            QTest::mouseClick(modal->btnAceptar, Qt::LeftButton);
            // Visibility is sampled right after the click. exec() still returns Rejected because
            // whenModal rejects a dialog that is still visible once the action ends.
            stayedOpen = modal->isVisible();
        });
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QVERIFY(stayedOpen);
        QCOMPARE(port, PromptPuerto);
        QVERIFY(f.prompts.isEmpty());
    }

    // The group "Báscula": the stored settings show, an empty line shows the
    // protocol's usual one, and "Aceptar" stores what the window shows.
    void theScaleGroupShowsAndStoresItsSettings()
    {
        ConfigFixture f;
        // The store holds these settings as strings. "1" shows as a checked box, and unchecking it
        // stores "0". The unchanged wait "2" is written back as well.
        f.write(ClavePuerto, QStringLiteral("protocolo"), QStringLiteral("8217"));
        f.write(ClavePuerto, QStringLiteral("espera_estable"), QStringLiteral("2"));
        f.write(ClavePuerto, QStringLiteral("retorno_cero"), QStringLiteral("1"));
        TfmConf window(f.registry, f.reportes);
        whenModal<TfmConf>([](TfmConf *modal) {
            QCOMPARE(modal->cbProtocolo->currentData().toString(), QStringLiteral("8217"));
            QCOMPARE(modal->edLinea->text(), QString());
            // With no stored line, the placeholder follows the protocol: "9600 7E1" for 8217 and,
            // after switching, "9600 8N1" for SICS.
            QCOMPARE(modal->edLinea->placeholderText(), QStringLiteral("9600 7E1"));
            QCOMPARE(modal->edEspera->text(), QStringLiteral("2"));
            QVERIFY(modal->chkRetornoCero->isChecked());
            chooseProtocol(modal, QStringLiteral("SICS"));
            QCOMPARE(modal->edLinea->placeholderText(), QStringLiteral("9600 8N1"));
            modal->edLinea->setText(QStringLiteral("19200 8N1"));
            modal->chkRetornoCero->setChecked(false);
            QTest::mouseClick(modal->btnAceptar, Qt::LeftButton);
        });
        QCOMPARE(window.exec(), int(QDialog::Accepted));
        QCOMPARE(f.read(ClavePuerto, QStringLiteral("protocolo")), QVariant("SICS"));
        QCOMPARE(f.read(ClavePuerto, QStringLiteral("linea")), QVariant("19200 8N1"));
        QCOMPARE(f.read(ClavePuerto, QStringLiteral("espera_estable")), QVariant("2"));
        QCOMPARE(f.read(ClavePuerto, QStringLiteral("retorno_cero")), QVariant("0"));
        QVERIFY(f.prompts.isEmpty());
    }

    // Settings the station could not use are told, and nothing is stored.
    void unusableScaleSettingsAreRefused_data()
    {
        // Each row breaks one field and leaves the other empty. An empty field must therefore be
        // acceptable, and only the bad field causes the message.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("wait");
        QTest::addColumn<QString>("message");
        QTest::newRow("line") << "9600 8Z1" << ""
                              << "La línea de la báscula «9600 8Z1» no se entiende. Escríbala "
                                 "como «9600 8N1»";
        QTest::newRow("wait") << "" << "mucho"
                              << "La espera de peso estable «mucho» no es válida";
    }
    void unusableScaleSettingsAreRefused()
    {
        // The window shows exactly one prompt, and the test compares its opening text against
        // `message` with startsWith. The message may continue past that text.
        QFETCH(QString, line);
        QFETCH(QString, wait);
        QFETCH(QString, message);
        ConfigFixture f;
        TfmConf window(f.registry, f.reportes);
        bool stayedOpen = false;
        whenModal<TfmConf>([&](TfmConf *modal) {
            modal->edLinea->setText(line);
            modal->edEspera->setText(wait);
            QTest::mouseClick(modal->btnAceptar, Qt::LeftButton);
            stayedOpen = modal->isVisible();
        });
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QVERIFY(stayedOpen);
        QCOMPARE(f.prompts.size(), 1);
        QVERIFY2(f.prompts.first().second.startsWith(message), qPrintable(f.prompts.first().second));
        // The port key staying unreadable shows that no part of the settings was written before
        // the refusal.
        QVERIFY(!f.read(ClavePuerto, QStringLiteral("puerto")).isValid());
    }

    // "Probar báscula" asks once with what the window shows, and tells the
    // raw reply with the weight read, or why there is none.
    void tryingTheScaleShowsTheReplyAndTheWeight_data()
    {
        // The "p" rows pass no --protocol to the simulator. The "wrong protocol" row relies on
        // that to make the window's 8217 request go unanswered.
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("shown");
        QTest::newRow("SICS") << "SICS" << QStringList {"--protocol", "SICS", "--weight", "1.25"}
                              << "Respuesta: S S      1.250 kg<CR><LF>\nPeso leído: 1.250 kg";
        QTest::newRow("p") << "p" << QStringList {"--weight", "0.5"}
                           << "Respuesta:   0.500 kg<CR><LF>\nPeso leído: 0.500 kg";
        QTest::newRow("8217 over capacity")
            << "8217" << QStringList {"--protocol", "8217", "--script", "over"}
            << "Respuesta: <STX>?b<CR>\nSin peso: La báscula está sobrecargada";
        // The scale speaks "p" where the window is set to 8217.
        QTest::newRow("wrong protocol") << "8217" << QStringList {"--weight", "1"}
                                        << "Respuesta: (nada)\nSin peso: La báscula no contesta";
    }
    void tryingTheScaleShowsTheReplyAndTheWeight()
    {
        QFETCH(QString, protocol);
        QFETCH(QStringList, arguments);
        QFETCH(QString, shown);
        // The simulator supplies a device path to type into the port box. When it cannot start,
        // the test is skipped rather than failed.
        ScaleSimulator simulator;
        if (!simulator.start(arguments))
            QSKIP("the scale simulator cannot run here");

        ConfigFixture f;
        TfmConf window(f.registry, f.reportes);
        QString text;
        whenModal<TfmConf>([&](TfmConf *modal) {
            modal->cbPuerto->setEditText(simulator.devicePath());
            chooseProtocol(modal, protocol);
            QTest::mouseClick(modal->btnProbar, Qt::LeftButton);
            // QTRY waits up to 10000 ms while processing events, so the modal keeps working during
            // the test read. It stops on either the weight line or the no-weight line, and on
            // timeout it fails and leaves the lambda.
            QTRY_VERIFY2_WITH_TIMEOUT(modal->lblPrueba->text().contains(QStringLiteral("Peso leído"))
                                          || modal->lblPrueba->text().contains(QLatin1String("Sin peso")),
                                      qPrintable(modal->lblPrueba->text()), 10000);
            text = modal->lblPrueba->text();
        });
        // The result of exec() is not checked. After the action ends, whenModal rejects the
        // still-open dialog, which ends exec().
        window.exec();
        QVERIFY2(text.startsWith(shown), qPrintable(text));
        // Trying the scale uses what the window shows without storing it, so the protocol key
        // stays unreadable.
        QVERIFY(!f.read(ClavePuerto, QStringLiteral("protocolo")).isValid()); // nothing stored
    }
};

PESAVANTI_REGISTER_TEST(TstConf)
#include "tst_conf.moc"
