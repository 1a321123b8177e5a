// Real-world templates, made by other programs and by hand, read from the
// two shared corpora: each loads, saves unchanged byte for byte, and prints
// to PDF, or is refused only for what the engine says it does not support.
// Each one's first pages (the preview, when refused) are kept as PNG in the
// build folder's corpus-png/, for a person to look at.
// Variables that a template expects its program to set get sample values,
// as the station and the command-line renderer give them.
#include "errorof.h"
#include "labels/model/template.h"
#include "labels/paint/renderer.h"
#include "labels/report.h"
#include "testregistry.h"

#include <QDir>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pesavanti;
using namespace pesavanti::labels;
using pesavanti::test::errorOf;

namespace {

QStringList corpusFolders()
{
    return {QStringLiteral(PESAVANTI_FR3_CORPUS_DIR), QStringLiteral(PESAVANTI_FR3_CORPUS2_DIR)};
}

// The first pages as they prepared (faults shown in their place), at 100 dpi.
void keepPictures(Report &report, const QString &corpus, const QString &name)
{
    const QDir folder(QStringLiteral(PESAVANTI_CORPUS_PNG_DIR) + QLatin1Char('/') + corpus);
    folder.mkpath(QStringLiteral("."));
    const std::vector<PreparedPage> &pages = report.preparedPages();
    for (std::size_t i = 0; i < pages.size() && i < 3; ++i) {
        const QSizeF mm = pages[i].paperMm;
        QImage image(std::max(1, int(mm.width() / 25.4 * 100)),
                     std::max(1, int(mm.height() / 25.4 * 100)), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintPage(painter, pages[i], 100);
        painter.end();
        const QString suffix = i == 0 ? QString() : QStringLiteral("-%1").arg(i + 1);
        image.save(
            folder.filePath(QFileInfo(name).completeBaseName() + suffix + QStringLiteral(".png")));
    }
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The templates the engine refuses, each with the start of every line of
// its refusal after the first: the object or the script statement refused
// and why, as the template reference (docs/templates.md) lists them. Every
// other template prints.
const QMap<QString, QStringList> &expectedRefusals()
{
    static const QMap<QString, QStringList> refusals {
        {QStringLiteral("barcodes-all-types-1d-2d-qr-pdf417-datamatrix.fr3"),
         {QStringLiteral("Objeto «BarCode14» (código de barras): No se puede generar el código de "
                         "barras EAN-8 con los datos «12345678»: el dígito verificador es "
                         "incorrecto"),
          QStringLiteral("Objeto «BarCode15» (código de barras): No se puede generar el código de "
                         "barras EAN-13 con los datos «1234567890123»: el dígito verificador es "
                         "incorrecto"),
          QStringLiteral("Objeto «BarCode17» (código de barras): No se puede generar el código de "
                         "barras UPC-E (sistema 0) con los datos «12345678»: el sistema de "
                         "numeración debe ser 0"),
          QStringLiteral("Objeto «BarCode18» (código de barras): No se puede generar el código de "
                         "barras UPC-E (sistema 1) con los datos «12345678»: el dígito "
                         "verificador es incorrecto")}},
        {QStringLiteral("catalog-3col-gradient-pictures-latin1-bytes.fr3"),
         {QStringLiteral("Script, línea 23, columna 10: el método «LOADFROMFILE» no está "
                         "admitido.")}},
        {QStringLiteral("product-cards-3col-ean13-inherited-child.fr3"),
         {QStringLiteral("Objeto «Chart1» (TfrxChartView): los objetos de tipo «TfrxChartView» "
                         "no se pueden dibujar.")}},
        {QStringLiteral("label-70x110-code128-price-datasets-es.fr3"),
         {QStringLiteral("Objeto «fsqEtiquetaFO_PRODUCTO» (texto): Error en la expresión"),
          QStringLiteral("Objeto «fsqEtiquetaFO_DESCRIPCION» (texto): Error en la expresión"),
          QStringLiteral("Objeto «BarCode1» (código de barras): Error en la expresión"),
          QStringLiteral("Objeto «fsqEtiquetaFO_MTOTOTAL» (texto): Error en la expresión"),
          QStringLiteral("Objeto «Memo3» (texto): Error en la expresión"),
          QStringLiteral("Objeto «Memo4» (texto): Error en la expresión")}}};
    return refusals;
}

} // namespace

class TestCorpus : public QObject {
    Q_OBJECT

private slots:
    void realTemplates_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString &path : corpusFolders()) {
            const QDir folder(path);
            if (!folder.exists())
                QSKIP("the shared corpora of real-world templates are not beside the project");
            for (const QString &name : folder.entryList({QStringLiteral("*.fr3")}, QDir::Files))
                QTest::newRow(qPrintable(folder.dirName() + QLatin1Char('/') + name))
                    << folder.filePath(name);
        }
        for (const QString &refused : expectedRefusals().keys())
            QVERIFY2(QDir(corpusFolders().first()).exists(refused)
                         || QDir(corpusFolders().last()).exists(refused),
                     qPrintable(refused));
    }

    void realTemplates()
    {
        QFETCH(QString, path);
        const QString name = QFileInfo(path).fileName();
        const QString corpus = QFileInfo(path).dir().dirName();
        const QString corpusFolder = QFileInfo(path).absolutePath();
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
            for (const QString &sibling : QDir(corpusFolder).entryList({"*.fr3"}))
                QFile::copy(QDir(corpusFolder).filePath(sibling), dir.filePath(sibling));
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
        errorOf([&] { report.prepare(); }); // the preview's pages, faults in their place
        keepPictures(report, corpus, name);
        const QStringList expected = expectedRefusals().value(name);
        if (expected.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(QFileInfo(pdf).size() > 0);
            qInfo("prints: %s%s", qPrintable(name),
                  qPrintable(report.notices().isEmpty() ? QString()
                                                         : QStringLiteral(" (")
                                     + report.notices().join(QLatin1String("; "))
                                     + QLatin1Char(')')));
            return;
        }
        // Refused for exactly what is listed, each object or statement named.
        const QStringList lines = error.split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("No se puede imprimir la etiqueta:"));
        QCOMPARE(lines.size() - 1, expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(lines[i + 1].startsWith(expected[i]), qPrintable(lines[i + 1]));
        QVERIFY(!QFileInfo::exists(pdf));
        qInfo("refused: %s: %s", qPrintable(name), qPrintable(error.simplified()));
    }
};

PESAVANTI_REGISTER_TEST(TestCorpus)
#include "tst_corpus.moc"
