#pragma once

class QApplication;

namespace pesavanti {

// The desktop conventions the station's windows are laid out for, which the
// toolkit does not follow by itself:
// - Enter (or the keypad's Enter) on a focused push button presses it;
// - an edit that gets the focus from the keyboard or from the program
//   selects its whole text, so that what the clerk types replaces it (a
//   click places the caret as usual).
// Installed once on the application; windows need nothing of their own.
void installDesktopConventions(QApplication &application);

// Loads the toolkit's own Spanish texts (standard buttons "Sí", "No",
// "Aceptar", "Cancelar"; the texts of its dialogs) when they are installed.
// Returns false when no translation was found.
bool installSpanishToolkitTexts(QApplication &application);

} // namespace pesavanti
