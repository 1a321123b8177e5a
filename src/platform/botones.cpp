#include "platform/botones.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace pesavanti {

BotonesAceptarCancelar crearBotonesAceptarCancelar(QWidget *parent)
{
    BotonesAceptarCancelar botones;
    botones.aceptar = new QPushButton(QStringLiteral("Aceptar"), parent);
    botones.cancelar = new QPushButton(QStringLiteral("Cancelar"), parent);
    botones.aceptar->setObjectName(QStringLiteral("btnAceptar"));
    botones.cancelar->setObjectName(QStringLiteral("btnCancelar"));
    botones.fila = new QHBoxLayout;
    botones.fila->addStretch();
    for (QPushButton *boton : {botones.aceptar, botones.cancelar}) {
        boton->setAutoDefault(false);
        botones.fila->addWidget(boton);
    }
    return botones;
}

} // namespace pesavanti
