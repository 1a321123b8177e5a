#pragma once

#include <QString>
#include <stdexcept>

namespace pesavanti {

// The one error class of the system: it carries a message text and, where a
// lower layer had more to say (the database client's own English text), the
// details. Handlers that the user triggers let it travel to the general error
// display, which shows message() as it stands and the details apart, in the
// box's details section.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message, const QString &details = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_details(details)
    {
    }

    const QString &message() const noexcept { return m_message; }
    const QString &details() const noexcept { return m_details; }

private:
    QString m_message;
    QString m_details;
};

} // namespace pesavanti
