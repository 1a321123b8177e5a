// Real-world templates, made by other programs and by hand, read from the
// shared corpus: each loads, saves unchanged byte for byte, and prints to
// PDF, or is refused only for what the engine says it does not support.
// Variables that a template expects its program to set get sample values,
// as the station and the command-line renderer give them.
#include "errorof.h"
#include "labels/model/template.h"
#include "labels/report.h"
#include "testregistry.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;
using pesavanti::test::errorOf;

namespace {

QString corpusFolder()
{
    return QStringLiteral(PESAVANTI_FR3_CORPUS_DIR);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A refusal the template reference (docs/templates.md) lists: an object kind the engine cannot draw (charts,
// cross-tabs, third-party objects, metafile pictures), a barcode type it does
// not support, or barcode data its type cannot encode (a wrong check digit is
// refused rather than printed as another code).
bool isListedAsUnsupported(const QString &message)
{
    for (const QString &line : message.split(QLatin1Char('\n')).mid(1)) {
        if (!line.contains(QStringLiteral("no se pueden dibujar"))
            && !line.contains(QStringLiteral("no está admitid"))
            && !line.contains(QStringLiteral("formato que no se puede dibujar"))
            && !line.contains(QStringLiteral("No se puede generar el código de barras")))
            return false;
    }
    return message.contains(QLatin1Char('\n'));
}

} // namespace

class TestCorpus : public QObject {
    Q_OBJECT

private slots:
    void realTemplates_data()
    {
        QTest::addColumn<QString>("path");
        const QDir folder(corpusFolder());
        if (!folder.exists())
            QSKIP("the shared corpus of real-world templates is not beside the project");
        for (const QString &name : folder.entryList({QStringLiteral("*.fr3")}, QDir::Files))
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
    }

    void realTemplates()
    {
        QFETCH(QString, path);
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith(QLatin1String("edge-"))) {
            const QString error = errorOf([&] { Template::load(path); });
            QVERIFY2(error.contains(QLatin1String("cifrada"))
                         || error.contains(QLatin1String("no es una plantilla")),
                     qPrintable(error));
            return;
        }

        // Saved unchanged, beside its parent (an inherited report reads it),
        // it is the same file byte for byte.
        QTemporaryDir dir;
        const QString copy = dir.filePath(name);
        QString error = errorOf([&] {
            const Template loaded = Template::load(path);
            for (const QString &sibling : QDir(corpusFolder()).entryList({"*.fr3"}))
                QFile::copy(QDir(corpusFolder()).filePath(sibling), dir.filePath(sibling));
            QFile::remove(copy);
            loaded.save(copy);
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(bytesOf(copy) == bytesOf(path));

        // Printed to PDF, with sample values for the variables it expects.
        Report report;
        report.loadFromFile(path);
        const QString pdf = dir.filePath(QStringLiteral("label.pdf"));
        static const QRegularExpression missing(QStringLiteral("la variable (\\S+) no existe"));
        for (int attempt = 0; attempt < 20; ++attempt) {
            error = errorOf([&] { report.exportPdf(pdf); });
            const QRegularExpressionMatch match = missing.match(error);
            if (!match.hasMatch())
                break;
            report.setVariable(match.captured(1), QStringLiteral("10"));
        }
        if (error.isEmpty()) {
            QVERIFY(QFileInfo(pdf).size() > 0);
            qInfo("prints: %s", qPrintable(name));
        } else {
            QVERIFY2(isListedAsUnsupported(error), qPrintable(error));
            qInfo("refused: %s: %s", qPrintable(name), qPrintable(error.simplified()));
        }
    }
};

PESAVANTI_REGISTER_TEST(TestCorpus)
#include "tst_corpus.moc"
