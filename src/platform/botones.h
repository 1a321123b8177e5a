#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace pesavanti {

// "Aceptar" and "Cancelar" on a row at the right of a window. Neither is the
// window's default button: Enter moves the focus in these windows.
struct BotonesAceptarCancelar {
    QPushButton *aceptar = nullptr;
    QPushButton *cancelar = nullptr;
    QHBoxLayout *fila = nullptr; // to be added to the window's layout
};

BotonesAceptarCancelar crearBotonesAceptarCancelar(QWidget *parent);

} // namespace pesavanti
