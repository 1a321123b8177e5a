/*
 * Connects the label station to its two search dialogs and defines how the station opens one.
 * conectarBusquedas sets each dialog's connection and destination field and installs the station's
 * two open callbacks. abrirDesdeEstacion primes a dialog from a field's text, builds and runs the
 * search, and shows it modally.
 */
#include "search/conexionbusquedas.h"

#include "search/tfmbuscart.h"
#include "station/searchedit.h"
#include "station/tform1.h"

#include <QLineEdit>

namespace pesavanti::search {

void conectarBusquedas(station::TForm1 &estacion, TfmBuscArt &porClave, TfmBuscArt &porNombre)
{
    // Both dialogs are given the name of the station's database connection.
    for (TfmBuscArt *dialogo : {&porClave, &porNombre})
        dialogo->setConexion(estacion.IBDatabase1.connectionName());
    porClave.setDestino(estacion.clave);
    porNombre.setDestino(estacion.articulo);
    estacion.onBuscarPorClave
        = [&estacion, &porClave] { abrirDesdeEstacion(porClave, estacion.clave->text()); };
    estacion.onBuscarPorNombre
        = [&estacion, &porNombre] { abrirDesdeEstacion(porNombre, estacion.articulo->text()); };
}

void abrirDesdeEstacion(TfmBuscArt &dialogo, const QString &textoCampo)
{
    dialogo.eClave->setText(textoCampo);
    // Seleccionar compares Origen with "3" to decide whether to write the result into the
    // destination field.
    dialogo.Origen = QStringLiteral("3");
    dialogo.DeptoId = 0;
    // The search runs before exec(), so when FormShow finds a result already open it does not run
    // it again.
    dialogo.ArmarBusqueda();
    dialogo.AbrirBusqueda();
    dialogo.exec();
}

} // namespace pesavanti::search
