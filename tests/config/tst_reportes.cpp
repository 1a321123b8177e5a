// The report centre on a real templates folder: listing, selection and
// description, designer hand-offs, deletion and refills.

#include "config/tfmreportes.h"
#include "config/vistaprevia.h"
#include "configfixture.h"
#include "testregistry.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::config;
using namespace pesavanti::test;

namespace {

const QString AskDelete = QStringLiteral("Esta seguro que desea eliminar el reporte seleccionado?");

QStringList listed(const TfmReportes &window)
{
    QStringList names;
    for (int row = 0; row < window.ListView1->count(); ++row)
        names << window.ListView1->item(row)->text();
    return names;
}

void select(TfmReportes &window, const QString &name)
{
    const QList<QListWidgetItem *> found = window.ListView1->findItems(name, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(name));
    window.ListView1->setCurrentItem(found.first());
}

// Whether "Modificar", "Vista Previa" and "Eliminar Reporte" can be used:
// "on", "off", or "mixed" when they disagree.
QString selectionActions(const TfmReportes &window)
{
    const int enabled = int(window.btnModificar->isEnabled())
        + int(window.VistaPrevia1->isEnabled()) + int(window.EliminarReporte1->isEnabled());
    return enabled == 3 ? QStringLiteral("on")
        : enabled == 0  ? QStringLiteral("off")
                        : QStringLiteral("mixed");
}

// A call of the designer: the window it was opened over and the file.
struct DesignCall {
    QWidget *parent = nullptr;
    QString path;
};

// The report centre over the fixture's folder, shown (as the menu shows it,
// but not modal, so that the test can act between steps), with the designer
// replaced by `designer`.
struct Centre {
    ConfigFixture f;
    TfmReportes window {f.reportes};
    QList<DesignCall> designed;
    // What the designer does while it is "open": e.g. save a file.
    std::function<QString(const QString &path)> designer
        = [](const QString &) { return QString(); };

    Centre()
    {
        window.disenar = [this](QWidget *parent, const QString &path) {
            designed.append({parent, path});
            return designer(path);
        };
    }

    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

class TstReportes : public QObject {
    Q_OBJECT

private slots:
    void theWindowAndItsMenu()
    {
        Centre c;
        QCOMPARE(c.window.windowTitle(), QStringLiteral("Reportes"));
        QStringList entries;
        for (QAction *action : c.window.PopupMenu1->actions())
            entries << action->text();
        QCOMPARE(entries, (QStringList {"Actualizar Lista", "Vista Previa", "Eliminar Reporte",
                                   "Imprimir con datos…"}));
        QCOMPARE(c.window.btnModificar->text(), QStringLiteral("Modificar"));
        QCOMPARE(c.window.btnCrearNuevo->text(), QStringLiteral("Crear Nuevo"));
    }

    // Showing lists the templates, sorted; hidden files, sub-folders and
    // other files stay out, read-only ones are in. Nothing is selected, so
    // only "Actualizar Lista" and "Crear Nuevo" can be used.
    void showingListsTheTemplatesSorted()
    {
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
        Centre c;
        for (const char *name : {"zanahoria.fr3", "Árbol.fr3", "queso.fr3", "Bolsa.fr3"})
            ConfigFixture::saveTemplate(c.f.inReportes(QString::fromUtf8(name)), {});
        ConfigFixture::saveTemplate(c.f.inReportes(QStringLiteral(".oculta.fr3")), {});
        ConfigFixture::saveTemplate(c.f.inReportes(QStringLiteral("notas.txt")), {});
        QVERIFY(QDir(c.f.reportes).mkdir(QStringLiteral("viejas.fr3")));
        QVERIFY(QFile::setPermissions(c.f.inReportes(QStringLiteral("queso.fr3")),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        c.show();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(listed(c.window),
                 (QStringList {"Árbol.fr3", "Bolsa.fr3", "queso.fr3", "zanahoria.fr3"}));
        QVERIFY(c.window.ListView1->selectedItems().isEmpty());
        QCOMPARE(selectionActions(c.window), QStringLiteral("off"));
        QVERIFY(c.window.ActualizarLista1->isEnabled());
        QVERIFY(c.window.btnCrearNuevo->isEnabled());
    }

    void aMissingFolderGivesAnEmptyList()
    {
        Centre c;
        QVERIFY(QDir(c.f.reportes).removeRecursively());
        c.show();
        QCOMPARE(c.window.ListView1->count(), 0);
        QCOMPARE(selectionActions(c.window), QStringLiteral("off"));
        c.window.ActualizarLista1->trigger();
        QCOMPARE(c.window.ListView1->count(), 0);
        QVERIFY(c.f.prompts.isEmpty());
    }

    // Selecting shows the template's description and enables what needs a
    // selection; deselecting disables it and leaves the description.
    void selectionAndDescription()
    {
        Centre c;
        ConfigFixture::saveTemplate(c.f.inReportes(QStringLiteral("a.fr3")),
                                    QStringLiteral("Primera línea\r\nSegunda línea"));
        QVERIFY(c.f.copyShipped(Shipped60x40, Shipped60x40));
        c.show();

        select(c.window, QStringLiteral("a.fr3"));
        QCOMPARE(c.window.nombreSeleccionado(), QStringLiteral("a.fr3"));
        QCOMPARE(c.window.rutaPlantilla(), c.f.inReportes(QStringLiteral("a.fr3")));
        QCOMPARE(c.window.Memo1->toPlainText(), QStringLiteral("Primera línea\nSegunda línea"));
        QCOMPARE(selectionActions(c.window), QStringLiteral("on"));

        select(c.window, Shipped60x40);
        QVERIFY(c.window.Memo1->toPlainText().startsWith(
            QStringLiteral("Etiqueta de 60 x 40 mm para artículos vendidos por peso")));
        QVERIFY(!c.window.frxReport1.isEmpty());

        c.window.ListView1->clearSelection();
        QCOMPARE(selectionActions(c.window), QStringLiteral("off"));
        QVERIFY(c.window.Memo1->toPlainText().startsWith(QStringLiteral("Etiqueta de 60 x 40")));
        QVERIFY(c.f.prompts.isEmpty());
    }

    // A file deleted outside since the list was filled loads as an empty
    // report, silently; one that is not a template reaches the general error
    // display. Neither leaves an old description behind.
    void selectingAFileThatCannotBeRead()
    {
        Centre c;
        ConfigFixture::saveTemplate(c.f.inReportes(QStringLiteral("a.fr3")), QStringLiteral("A"));
        ConfigFixture::saveTemplate(c.f.inReportes(QStringLiteral("b.fr3")), QStringLiteral("B"));
        QFile broken(c.f.inReportes(QStringLiteral("c.fr3")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("<TfrxReport><sin cerrar");
        broken.close();
        c.show();

        select(c.window, QStringLiteral("a.fr3"));
        QVERIFY(QFile::remove(c.f.inReportes(QStringLiteral("b.fr3"))));
        select(c.window, QStringLiteral("b.fr3"));
        QCOMPARE(c.window.Memo1->toPlainText(), QString());
        QVERIFY(c.window.frxReport1.isEmpty());
        QVERIFY(c.f.prompts.isEmpty());
        QCOMPARE(selectionActions(c.window), QStringLiteral("on"));

        select(c.window, QStringLiteral("a.fr3"));
        select(c.window, QStringLiteral("c.fr3"));
        QCOMPARE(c.window.Memo1->toPlainText(), QString());
        QCOMPARE(c.f.prompts.size(), 1);
        QCOMPARE(c.f.prompts.first().first, Prompts::Kind::Error);
        QVERIFY2(c.f.prompts.first().second.contains(QStringLiteral("c.fr3")),
                 qPrintable(c.f.prompts.first().second));
    }

    // "Modificar" opens the designer over this window on the selected file
    // and leaves the list as it is: a copy saved under a new name is listed
    // after "Actualizar Lista", which also drops the selection.
    void modifyOpensTheDesignerOnTheSelectedTemplate()
    {
        Centre c;
        QVERIFY(c.f.copyShipped(Shipped60x40, QStringLiteral("a.fr3")));
        c.designer = [&c](const QString &path) {
            const QString copy = c.f.inReportes(QStringLiteral("copia.fr3"));
            labels::Template::load(path).save(copy);
            return copy;
        };
        c.show();
        select(c.window, QStringLiteral("a.fr3"));
        QTest::mouseClick(c.window.btnModificar, Qt::LeftButton);

        QCOMPARE(c.designed.size(), 1);
        QCOMPARE(c.designed.first().parent, &c.window);
        QCOMPARE(c.designed.first().path, c.f.inReportes(QStringLiteral("a.fr3")));
        QCOMPARE(listed(c.window), QStringList {QStringLiteral("a.fr3")});
        QCOMPARE(selectionActions(c.window), QStringLiteral("on"));

        c.window.ActualizarLista1->trigger();
        QCOMPARE(listed(c.window), (QStringList {"a.fr3", "copia.fr3"}));
        QVERIFY(c.window.ListView1->selectedItems().isEmpty());
        QCOMPARE(selectionActions(c.window), QStringLiteral("off"));
    }

    // "Crear Nuevo" starts from an empty report even with a template
    // selected, and refills the list when the designer closes: a template
    // saved into the folder is listed, one saved elsewhere is not.
    void createNewStartsEmptyAndRefillsTheList()
    {
        Centre c;
        QTemporaryDir elsewhere;
        QVERIFY(c.f.copyShipped(Shipped60x40, QStringLiteral("a.fr3")));
        bool emptyWhileDesigning = false;
        c.designer = [&](const QString &) {
            emptyWhileDesigning
                = c.window.frxReport1.isEmpty() && c.window.frxReport1.fileName().isEmpty();
            ConfigFixture::saveTemplate(c.f.inReportes(QStringLiteral("nueva.fr3")), {});
            ConfigFixture::saveTemplate(QDir(elsewhere.path()).filePath("fuera.fr3"), {});
            return c.f.inReportes(QStringLiteral("nueva.fr3"));
        };
        c.show();
        select(c.window, QStringLiteral("a.fr3"));
        QTest::mouseClick(c.window.btnCrearNuevo, Qt::LeftButton);

        QCOMPARE(c.designed.size(), 1);
        QCOMPARE(c.designed.first().path, QString());
        QCOMPARE(c.designed.first().parent, &c.window);
        QVERIFY(emptyWhileDesigning);
        QCOMPARE(listed(c.window), (QStringList {"a.fr3", "nueva.fr3"}));
        QCOMPARE(selectionActions(c.window), QStringLiteral("off"));
        QVERIFY(QFileInfo::exists(c.f.inReportes(QStringLiteral("a.fr3"))));

        // Closing the designer without saving refills all the same.
        c.designer = [](const QString &) { return QString(); };
        ConfigFixture::saveTemplate(c.f.inReportes(QStringLiteral("b.fr3")), {});
        QTest::mouseClick(c.window.btnCrearNuevo, Qt::LeftButton);
        QCOMPARE(listed(c.window), (QStringList {"a.fr3", "b.fr3", "nueva.fr3"}));
    }

    // "Eliminar Reporte" asks first; Yes deletes the file and refills the
    // list, No changes nothing.
    void deleteAsksAndDeletes()
    {
        Centre c;
        QVERIFY(c.f.copyShipped(Shipped60x40, QStringLiteral("a.fr3")));
        QVERIFY(c.f.copyShipped(Shipped50x30, QStringLiteral("b.fr3")));
        c.show();

        select(c.window, QStringLiteral("a.fr3"));
        c.f.answerYes = false;
        c.window.EliminarReporte1->trigger();
        QCOMPARE(c.f.prompts, (PromptList {{Prompts::Kind::Confirmation, AskDelete}}));
        QVERIFY(QFileInfo::exists(c.f.inReportes(QStringLiteral("a.fr3"))));
        QCOMPARE(listed(c.window), (QStringList {"a.fr3", "b.fr3"}));
        QCOMPARE(selectionActions(c.window), QStringLiteral("on"));

        c.f.prompts.clear();
        c.f.answerYes = true;
        c.window.EliminarReporte1->trigger();
        QCOMPARE(c.f.prompts, (PromptList {{Prompts::Kind::Confirmation, AskDelete}}));
        QVERIFY(!QFileInfo::exists(c.f.inReportes(QStringLiteral("a.fr3"))));
        QCOMPARE(listed(c.window), QStringList {QStringLiteral("b.fr3")});
        QCOMPARE(selectionActions(c.window), QStringLiteral("off"));
    }

    // A deletion that fails says nothing more; the refilled list shows the
    // file while it is there.
    void aFailedDeletionLeavesTheFileListed_data()
    {
        QTest::addColumn<bool>("readOnly"); // else: deleted outside meanwhile
        QTest::newRow("read-only file") << true;
        QTest::newRow("already gone") << false;
    }
    void aFailedDeletionLeavesTheFileListed()
    {
        QFETCH(bool, readOnly);
        Centre c;
        const QString path = c.f.inReportes(QStringLiteral("a.fr3"));
        QVERIFY(c.f.copyShipped(Shipped60x40, QStringLiteral("a.fr3")));
        QVERIFY(c.f.copyShipped(Shipped50x30, QStringLiteral("b.fr3")));
        c.show();
        select(c.window, QStringLiteral("a.fr3"));
        if (readOnly)
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        else
            QVERIFY(QFile::remove(path));

        c.window.EliminarReporte1->trigger();
        QCOMPARE(c.f.prompts, (PromptList {{Prompts::Kind::Confirmation, AskDelete}}));
        QCOMPARE(QFileInfo::exists(path), readOnly);
        const QStringList expected
            = readOnly ? QStringList {"a.fr3", "b.fr3"} : QStringList {"b.fr3"};
        QCOMPARE(listed(c.window), expected);
        QCOMPARE(selectionActions(c.window), QStringLiteral("off"));
    }

    // Each opening lists the folder as it is now.
    void eachOpeningRefillsTheList()
    {
        Centre c;
        QVERIFY(c.f.copyShipped(Shipped60x40, QStringLiteral("a.fr3")));
        QStringList first, second;
        QString actionsAtSecondShow;
        whenModal<TfmReportes>([&](TfmReportes *modal) {
            first = listed(*modal);
            select(*modal, QStringLiteral("a.fr3"));
            modal->reject();
        });
        c.window.exec();
        QVERIFY(c.f.copyShipped(Shipped50x30, QStringLiteral("b.fr3")));
        whenModal<TfmReportes>([&](TfmReportes *modal) {
            second = listed(*modal);
            actionsAtSecondShow = selectionActions(*modal);
            modal->reject();
        });
        c.window.exec();
        QCOMPARE(first, QStringList {QStringLiteral("a.fr3")});
        QCOMPARE(second, (QStringList {"a.fr3", "b.fr3"}));
        QCOMPARE(actionsAtSecondShow, QStringLiteral("off"));
    }

    // "Vista Previa" reads the file again: a template replaced on disk since
    // it was selected shows as it is now.
    void previewReloadsTheSelectedTemplate()
    {
        Centre c;
        QVERIFY(c.f.copyShipped(Shipped60x40, QStringLiteral("a.fr3")));
        c.show();
        select(c.window, QStringLiteral("a.fr3"));
        QVERIFY(QFile::remove(c.f.inReportes(QStringLiteral("a.fr3"))));
        QVERIFY(c.f.copyShipped(Shipped50x30, QStringLiteral("a.fr3")));

        QSizeF paper;
        int pages = 0;
        QString title;
        whenModal<TfmVistaPrevia>([&](TfmVistaPrevia *preview) {
            pages = preview->paginas();
            paper = c.window.frxReport1.preparedPages().front().paperMm;
            title = preview->windowTitle();
            preview->accept();
        });
        c.window.VistaPrevia1->trigger();
        QCOMPARE(pages, 1);
        QCOMPARE(paper, QSizeF(50, 30));
        QVERIFY2(title.contains(QStringLiteral("a.fr3")), qPrintable(title));
        QVERIFY(c.f.prompts.isEmpty());
    }

    // "Imprimir con datos…" prints on the station's label printer.
    void printingWithDataUsesTheStationsPrinter()
    {
        Centre c;
        QVERIFY(c.f.copyShipped(Shipped60x40, QStringLiteral("a.fr3")));
        c.window.impresoraDeEtiquetas = [] { return QStringLiteral("Etiqueta60x40"); };
        c.show();
        select(c.window, QStringLiteral("a.fr3"));
        QString printer;
        whenModal<TfmImprimirConDatos>([&](TfmImprimirConDatos *window) {
            printer = window->report().printerName();
        });
        c.window.ImprimirConDatos1->trigger();
        QCOMPARE(printer, QStringLiteral("Etiqueta60x40"));
    }
};

PESAVANTI_REGISTER_TEST(TstReportes)
#include "tst_reportes.moc"
