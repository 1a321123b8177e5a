#pragma once

#include <QComboBox>

namespace pesavanti::search {

// The product-line box of the search dialogs: the user picks a line name or
// types one. While the user types, the list drops down by itself and the
// first name that begins with the typed text (letter case ignored) fills the
// box, its completed part selected so that typing on replaces it. Its text,
// picked or typed, is what the line filter compares.
class CajaLineas : public QComboBox {
    Q_OBJECT

public:
    explicit CajaLineas(QWidget *parent = nullptr);

    // Replaces the list of names, keeping the box's text.
    void cargar(const QStringList &nombres);

    // The first name that begins with `prefijo`, letter case ignored; empty when none.
    QString primeraCoincidencia(const QString &prefijo) const;
};

} // namespace pesavanti::search
