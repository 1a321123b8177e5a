// pesavanti-screenshots: the pictures of the README, made by the station
// itself on a demo ERP: the label station after pricing and weighing an
// article, and the label it prints.
//   pesavanti-screenshots --data-dir DEMO_ERP --out FOLDER
#include "platform/hiveregistry.h"
#include "platform/registryvalues.h"
#include "station/searchedit.h"
#include "station/tform1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

using namespace pesavanti;

namespace {

int fail(const QString &message)
{
    // Prints the message to stderr and gives the exit code 1 for main to return.
    QTextStream(stderr) << message << '\n';
    return 1;
}

bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    // Processes events in slices of up to 50 ms for at most five seconds, then checks once more,
    // so a condition met at the last moment still counts.
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return condition();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data-dir"),
                      QStringLiteral("Carpeta del ERP de demostración."),
                      QStringLiteral("carpeta")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Carpeta de las imágenes."),
                      QStringLiteral("carpeta")});
    parser.process(app);
    const QString dataDir = parser.value(QStringLiteral("data-dir"));
    const QString out = parser.value(QStringLiteral("out"));
    if (dataDir.isEmpty() || out.isEmpty() || !QDir().mkpath(out))
        return fail(QStringLiteral("Indique --data-dir y --out."));

    QProcess scale;
    // --exit-on-eof lets closeWriteChannel end the simulator at the end; every reply carries 1.234
    // kg.
    scale.start(
        QStringLiteral(PESAVANTI_SCALE_SIM),
        {QStringLiteral("--exit-on-eof"), QStringLiteral("--weight"), QStringLiteral("1.234")});
    // The simulator's first line is the device path, so the program waits for output before
    // reading it.
    if (!scale.waitForStarted() || !scale.waitForReadyRead())
        return fail(QStringLiteral("No arrancó el simulador de báscula."));
    // trimmed drops the newline after the path.
    const QString device = QString::fromLocal8Bit(scale.readLine()).trimmed();

    QTemporaryDir dir;
    // The registry lives in the temporary folder, so the values stored here, and anything written
    // under dir, go when dir is removed at exit.
    HiveRegistry registry(dir.filePath(QStringLiteral("hive")));
    auto store = [&](const QString &key, const QString &name, const QString &value) {
        EscribirRegistro(registry, RegistryRoot::LocalMachine, key, name, tipodato::Cadena, value);
    };
    store(QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Usuario"), QStringLiteral("usuario"),
          QStringLiteral("ADMIN1"));
    store(QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Puerto"), QStringLiteral("puerto"),
          device);
    store(QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta"), QStringLiteral("etiqueta"),
          QStringLiteral("Etiqueta 60x40.fr3"));
    store(QStringLiteral("\\Software\\Orbisdale"), QStringLiteral("Impresora"),
          QStringLiteral("pdf:") + dir.filePath(QStringLiteral("impresas")));

    station::TForm1 form(registry);
    try {
        form.IBDatabase1.open({dataDir + QStringLiteral("/DELICIAS.fdb"), QStringLiteral("ADMIN1"),
                               QStringLiteral("x"), QStringLiteral("USUARIO_NORVELTA")});
        form.setStatusPanels(QStringLiteral("Conectado a << DELICIAS >>"),
                             QStringLiteral("ADMIN1"));
        form.show();
        form.carpetaPrograma = QStringLiteral(PESAVANTI_SOURCE_DIR);
        form.clave->setText(QStringLiteral("1001"));
        form.ClaveExit();
        // Waits up to five seconds, after key 1001 is entered, for peso to show a weight.
        if (!waitFor([&] { return !form.peso->text().isEmpty(); }))
            return fail(QStringLiteral("La báscula no respondió."));
        form.DescInc->setText(QStringLiteral("-6"));
        form.DescIncExit();
        // Lets the events queued by the last steps run before the form is grabbed.
        QCoreApplication::processEvents();
        form.grab().save(QDir(out).filePath(QStringLiteral("station.png")));
        form.imprimirClick();
        form.frxReport1.exportPng(QDir(out).filePath(QStringLiteral("label.png")), 200);
    } catch (const std::exception &error) {
        // Exceptions from the database or the form end with code 1; QProcess's destructor then
        // kills the simulator.
        return fail(QString::fromLocal8Bit(error.what()));
    }
    scale.closeWriteChannel(); // the simulator ends with its input
    // Gives the simulator up to two seconds to exit; the result is not checked.
    scale.waitForFinished(2000);
    // The two paths go to stdout, one per line.
    QTextStream(stdout) << QDir(out).filePath(QStringLiteral("station.png")) << '\n'
                        << QDir(out).filePath(QStringLiteral("label.png")) << '\n';
    return 0;
}
