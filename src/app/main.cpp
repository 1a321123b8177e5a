// Pesavanti: the program entry. Creates every window once, in a fixed order,
// shows the login window and runs the event loop until the application ends.
#include "common/error.h"
#include "common/sharedfiles.h"
#include "config/tfmconf.h"
#include "config/tfmimpresoras.h"
#include "config/tfmreportes.h"
#include "erp/sharedengine.h"
#include "erpdata/articulosdatos.h"
#include "login/tfmconexion.h"
#include "login/tfmconfigconexion.h"
#include "login/tfmempresas.h"
#include "platform/desktopconventions.h"
#include "platform/endonsignal.h"
#include "platform/registryvalues.h"
#include "platform/sharedsettings.h"
#include "search/conexionbusquedas.h"
#include "search/tfmbuscart.h"
#include "station/tform1.h"
#include "station/tform2.h"

#include <QApplication>

#include <memory>

using namespace pesavanti;

int main(int argc, char **argv)
{
    // The journal stays open while the station runs: pesavanti-journal and
    // the label renderer open it at the same time (before any Firebird call).
    erp::shareEmbeddedDatabases();
    QApplication app(argc, argv);
    installEndOnSignals(app);
    // The product's title; no display name, which some desktops would append
    // to every window's caption.
    QApplication::setApplicationName(QStringLiteral("Pesavanti"));
    QApplication::setQuitOnLastWindowClosed(false); // the login hides itself; ends are explicit
    installDesktopConventions(app);
    installSpanishToolkitTexts(app);

    const std::unique_ptr<Registry> registry = openStationRegistry();
    const QString iniPath = iniFilePath(QApplication::applicationDirPath());

    login::TfmConfigConexion fmConfigConexion(*registry, iniPath);
    login::TfmConexion fmConexion(*registry, &fmConfigConexion);
    login::TfmEmpresas fmEmpresas(&fmConfigConexion);
    station::TForm1 Form1(*registry);
    station::TForm2 Form2(&Form1);
    const auto fmImpresoras = std::make_unique<config::TfmImpresoras>(*registry);
    search::TfmBuscArtClave fmBuscArtClave(&Form1);
    search::TfmBuscArtNom fmBuscArtNom(&Form1);
    const auto fmReportes = std::make_unique<config::TfmReportes>(QApplication::applicationDirPath()
                                                                  + QStringLiteral("/Reportes"));
    // Labels from the ERP's articles read over the station's company database.
    fmReportes->articulosErp = [&Form1](const QString &seleccion) {
        return std::make_shared<erpdata::ArticulosDatos>(Form1.IBDatabase1,
                                                         erpdata::seleccionDeTexto(seleccion));
    };
    // Batches print on the station's label printer, as its labels do.
    fmReportes->impresoraDeEtiquetas = [&registry]() -> QString {
        try {
            return LeerRegistro(*registry, RegistryRoot::LocalMachine,
                                QStringLiteral("\\Software\\Orbisdale"),
                                QStringLiteral("Impresora"))
                .toString();
        } catch (const Error &) {
            return {}; // none chosen yet
        }
    };
    // Centred over the station, the visible window it is opened from.
    const auto fmConf = std::make_unique<config::TfmConf>(
        *registry, QApplication::applicationDirPath() + QStringLiteral("/Reportes"), &Form1);

    // The report centre's prints go to the station's journal too.
    fmReportes->frxReport1.setPrintWrapper(
        [&Form1](labels::Report &report, const std::function<bool()> &print) {
            return Form1.imprimirDesdeCentro(report, print);
        });
    fmConfigConexion.setVentanas(&fmConexion, &fmEmpresas, &Form1);
    Form1.setWindows({fmReportes.get(), fmImpresoras.get(), fmConf.get(), &Form2});
    search::conectarBusquedas(Form1, fmBuscArtClave, fmBuscArtNom);
    QObject::connect(&fmConfigConexion, &login::TfmConfigConexion::terminarAplicacion, &app,
                     &QCoreApplication::quit, Qt::QueuedConnection);
    // The station asks for the end only once the clerk's action is over; the
    // event loop ends then, with no further question.
    QObject::connect(&Form1, &station::TForm1::terminarAplicacion, &app,
                     [] { QCoreApplication::exit(0); });

    fmConfigConexion.show();
    return QApplication::exec();
}
