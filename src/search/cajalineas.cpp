#include "search/cajalineas.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace pesavanti::search {

namespace {

// The box's text field. A character typed at its end fills in the rest of
// the first matching name. Keys reach it directly or, while the list is
// down, forwarded by the list.
class TextoLinea : public QLineEdit {
public:
    explicit TextoLinea(CajaLineas *caja) : QLineEdit(caja), m_caja(caja) { }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const QString antes = text();
        QLineEdit::keyPressEvent(event);
        const QString tecleado = event->text();
        const QString ahora = text();
        if (tecleado.isEmpty() || !tecleado.at(0).isPrint() || ahora == antes
            || cursorPosition() != ahora.size())
            return;
        const QString nombre = m_caja->primeraCoincidencia(ahora);
        if (nombre.isEmpty())
            return;
        setText(nombre);
        setSelection(int(ahora.size()), int(nombre.size() - ahora.size()));
    }

private:
    CajaLineas *m_caja;
};

} // namespace

CajaLineas::CajaLineas(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setLineEdit(new TextoLinea(this));
    setInsertPolicy(QComboBox::NoInsert);
    // The list drops down while typing, the first match marked in it.
    auto *lista = new QCompleter(model(), this);
    lista->setCaseSensitivity(Qt::CaseInsensitive);
    lista->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    setCompleter(lista);
}

void CajaLineas::cargar(const QStringList &nombres)
{
    const QString texto = currentText();
    const QSignalBlocker bloqueo(this);
    clear();
    addItems(nombres);
    setCurrentIndex(-1);
    setEditText(texto);
}

QString CajaLineas::primeraCoincidencia(const QString &prefijo) const
{
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(prefijo, Qt::CaseInsensitive))
            return itemText(i);
    }
    return QString();
}

} // namespace pesavanti::search
