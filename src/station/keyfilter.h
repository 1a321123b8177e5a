#pragma once

#include <QObject>
#include <QString>

namespace pesavanti::station {

// Drops every typed character of a field except Backspace and the given
// ones; keys that type nothing (arrows, Delete, Tab) pass.
class KeyFilter : public QObject {
public:
    KeyFilter(QString allowed, QObject *parent) : QObject(parent), m_allowed(std::move(allowed)) { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_allowed;
};

} // namespace pesavanti::station
