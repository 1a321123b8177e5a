#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace pesavanti {

// Every message box of the system goes through here, so that tests can see
// and answer them. Without a responder the toolkit's own boxes are shown
// (title and button captions are the toolkit's).
class Prompts {
public:
    enum class Kind {
        Information, // information icon, OK
        Error, // error icon, OK
        Confirmation, // question, Yes and No, Yes the default
        Plain, // no icon, OK
    };

    // Gets each prompt instead of the user; for a confirmation, true is Yes.
    using Responder = std::function<bool(Kind kind, const QString &text)>;

    static void information(QWidget *parent, const QString &text);
    static void error(QWidget *parent, const QString &text);
    // The same with a details section (shown on request) below the message.
    static void error(QWidget *parent, const QString &text, const QString &details);
    static void plain(QWidget *parent, const QString &text);
    // True when the user answers Yes.
    static bool confirm(QWidget *parent, const QString &text);

    // Installs a responder (tests); an empty one restores the real boxes.
    static void setResponder(Responder responder);

    // A question with the buttons Yes, No and Cancel (question icon, Yes the
    // default); Escape or closing the box answers Cancel.
    enum class Answer { Yes, No, Cancel };
    static Answer askYesNoCancel(QWidget *parent, const QString &text);
    // Answers those questions in tests. Without one, a responder installed
    // with setResponder() gets them as a confirmation (true: Yes, false: No).
    using ChoiceResponder = std::function<Answer(const QString &text)>;
    static void setChoiceResponder(ChoiceResponder responder);

private:
    static bool ask(QWidget *parent, Kind kind, const QString &text);
};

// The application's general error display: a message box with the error's
// own text (and its details apart, when it has any), for every error that a
// handler does not catch itself.
void showGeneralError(QWidget *parent, const QString &message, const QString &details = {});

// Runs a user-triggered handler; an exception it lets through ends it there
// and goes to the general error display, and the program goes on.
void runHandler(QWidget *parent, const std::function<void()> &handler);

} // namespace pesavanti
