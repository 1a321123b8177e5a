#include "platform/prompts.h"

#include "common/error.h"

#include <QApplication>
#include <QMessageBox>

namespace pesavanti {

namespace {

Prompts::Responder &responder()
{
    static Prompts::Responder instance;
    return instance;
}

Prompts::ChoiceResponder &choiceResponder()
{
    static Prompts::ChoiceResponder instance;
    return instance;
}

} // namespace

void Prompts::setChoiceResponder(ChoiceResponder newResponder)
{
    choiceResponder() = std::move(newResponder);
}

Prompts::Answer Prompts::askYesNoCancel(QWidget *parent, const QString &text)
{
    if (choiceResponder())
        return choiceResponder()(text);
    if (responder())
        return responder()(Kind::Confirmation, text) ? Answer::Yes : Answer::No;
    const QMessageBox::StandardButton button = QMessageBox::question(
        parent, QApplication::applicationDisplayName(), text,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (button == QMessageBox::Yes)
        return Answer::Yes;
    if (button == QMessageBox::No)
        return Answer::No;
    return Answer::Cancel;
}

void Prompts::setResponder(Responder newResponder)
{
    responder() = std::move(newResponder);
}

bool Prompts::ask(QWidget *parent, Kind kind, const QString &text)
{
    if (responder())
        return responder()(kind, text);
    const QString title = QApplication::applicationDisplayName();
    switch (kind) {
    case Kind::Information:
        QMessageBox::information(parent, title, text);
        return true;
    case Kind::Error:
        QMessageBox::critical(parent, title, text);
        return true;
    case Kind::Confirmation:
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes)
            == QMessageBox::Yes;
    case Kind::Plain: {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
        box.exec();
        return true;
    }
    }
    return false;
}

void Prompts::information(QWidget *parent, const QString &text)
{
    ask(parent, Kind::Information, text);
}

void Prompts::error(QWidget *parent, const QString &text)
{
    ask(parent, Kind::Error, text);
}

void Prompts::error(QWidget *parent, const QString &text, const QString &details)
{
    if (details.isEmpty() || responder()) {
        ask(parent, Kind::Error, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}

void Prompts::plain(QWidget *parent, const QString &text)
{
    ask(parent, Kind::Plain, text);
}

bool Prompts::confirm(QWidget *parent, const QString &text)
{
    return ask(parent, Kind::Confirmation, text);
}

void showGeneralError(QWidget *parent, const QString &message, const QString &details)
{
    Prompts::error(parent, message, details);
}

void runHandler(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Error &error) {
        showGeneralError(parent, error.message(), error.details());
    } catch (const std::exception &error) {
        showGeneralError(parent, QString::fromLocal8Bit(error.what()));
    }
}

} // namespace pesavanti
