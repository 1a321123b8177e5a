#pragma once

#include <QString>

namespace pesavanti::station {
class TForm1;
}

namespace pesavanti::search {

class TfmBuscArt;

// Plugs the two search dialogs into the label station: they read the
// station's company database, write an accepted key into `clave` and an
// accepted name into `articulo`, and F4, Alt+Down, Alt+Up or the search
// button of either field opens its dialog. The dialogs must outlive the
// station's use of them.
void conectarBusquedas(station::TForm1 &estacion, TfmBuscArt &porClave, TfmBuscArt &porNombre);

// What the station does to open a dialog: the field's text becomes the search
// text, the caller is the station ("3") with no department, the statement is
// built and run once, and the dialog is shown modally. The outcome is only
// what the dialog writes into the field; the article is resolved when the
// clerk leaves the field.
void abrirDesdeEstacion(TfmBuscArt &dialogo, const QString &textoCampo);

} // namespace pesavanti::search
