/*
 * Lets the user pick the label printer from a list of names and stores it as the string
 * "Impresora" under ClaveImpresora in the local-machine registry root. The names come from a
 * function, by default QPrinterInfo::availablePrinterNames, so the list can be supplied from
 * elsewhere. Each show started by the application rebuilds the list and preselects the stored
 * name. "Aceptar" writes the chosen entry's text and accepts, while "Cancelar" rejects without
 * writing. FormShow and the "Aceptar" handler both run through runHandler.
 */
#include "config/tfmimpresoras.h"

#include "common/error.h"
#include "config/claves.h"
#include "platform/botones.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace pesavanti::config {

// Delegates with the system's installed printer names as the source.
TfmImpresoras::TfmImpresoras(Registry &registry, QWidget *parent)
    : TfmImpresoras(registry, &QPrinterInfo::availablePrinterNames, parent)
{
}

TfmImpresoras::TfmImpresoras(Registry &registry, ListaDeImpresoras impresoras, QWidget *parent)
    // Fixed size, no title-bar buttons: "Aceptar" and "Cancelar" close it.
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::MSWindowsFixedSizeDialogHint),
      m_registry(registry), m_impresoras(std::move(impresoras))
{
    setObjectName(QStringLiteral("TfmImpresoras"));
    setWindowTitle(QStringLiteral("Lista de Impresoras"));

    lblTitulo = new QLabel(QStringLiteral("Seleccionar impresora"), this);
    QFont titulo(QStringLiteral("Arial"));
    titulo.setBold(true);
    titulo.setPointSizeF(font().pointSizeF() * 1.5);
    lblTitulo->setFont(titulo);
    QPalette colores = lblTitulo->palette();
    colores.setColor(QPalette::WindowText, QColor(0, 0, 128)); // navy
    lblTitulo->setPalette(colores);

    cbImpresoras = new QComboBox(this);
    cbImpresoras->setObjectName(QStringLiteral("cbImpresoras"));
    cbImpresoras->setEditable(false);
    cbImpresoras->setMinimumWidth(260);
    // Shown while no printer is chosen (nothing stored, or the stored one is gone).
    cbImpresoras->setPlaceholderText(QStringLiteral("Seleccione una impresora"));

    const BotonesAceptarCancelar botones = crearBotonesAceptarCancelar(this);
    btnAceptar = botones.aceptar;
    btnCancelar = botones.cancelar;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTitulo);
    layout->addWidget(cbImpresoras);
    layout->addLayout(botones.fila);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnAceptar, &QPushButton::clicked, this,
            [this] { runHandler(this, [this] { btnAceptarClick(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, &TfmImpresoras::btnCancelarClick);
}

void TfmImpresoras::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window;
    // skipping them keeps a choice the user has not yet accepted.
    if (!event->spontaneous())
        runHandler(this, [this] { FormShow(); });
}

void TfmImpresoras::FormShow()
{
    cbImpresoras->clear();
    cbImpresoras->addItems(m_impresoras());
    // Index -1 leaves the placeholder showing until a stored name is matched.
    cbImpresoras->setCurrentIndex(-1);

    QString guardada;
    try {
        guardada = LeerRegistro(m_registry, RegistryRoot::LocalMachine, ClaveImpresora,
                                QStringLiteral("Impresora"))
                       .toString();
    } catch (const Error &) {
        return; // nothing stored yet: no printer chosen
    }
    // MatchFixedString compares whole names without case, so a stored "hp laser" selects "HP
    // Laser"; a printer no longer listed gives -1 and the placeholder stays.
    cbImpresoras->setCurrentIndex(cbImpresoras->findText(guardada, Qt::MatchFixedString));
}

void TfmImpresoras::btnAceptarClick()
{
    // The list holds only installed printers, so a choice is always valid.
    if (cbImpresoras->currentIndex() < 0) {
        Prompts::information(this, QStringLiteral("Seleccione una impresora válida."));
        return;
    }
    // The list's spelling is written, so a stored name that differs only in case is rewritten as
    // the system spells it.
    EscribirRegistro(m_registry, RegistryRoot::LocalMachine, ClaveImpresora,
                     QStringLiteral("Impresora"), tipodato::Cadena, cbImpresoras->currentText());
    accept();
}

void TfmImpresoras::btnCancelarClick()
{
    reject();
}

} // namespace pesavanti::config
