#pragma once

#include <QString>
#include <stdexcept>

namespace pesavanti {

// The one error class of the system: it carries a message text and nothing
// else. Handlers that the user triggers let it travel to the general error
// display, which shows message() as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace pesavanti
