#pragma once

#include <QString>
#include <QStringList>

namespace pesavanti {

// A Windows INI file ("[SECTION]" lines, "KEY=value" lines): section and key
// names compared without regard to letter case; writing changes only the line
// of that key (or adds it), so the rest of the file stays as it was.
class IniFile {
public:
    explicit IniFile(QString path) : m_path(std::move(path)) { }

    const QString &path() const { return m_path; }
    bool exists() const;

    // The value, or `fallback` when the file, the section or the key is missing.
    QString readString(const QString &section, const QString &key, const QString &fallback) const;
    // The value read as a decimal integer; `fallback` when missing or not a number.
    int readInteger(const QString &section, const QString &key, int fallback) const;

    // Writes one value, creating the file and the section when needed. The
    // file is replaced as a whole (a new file renamed over the old), so a
    // failure leaves the old file intact; only where the folder takes no new
    // file but the file may be written is it rewritten in place. Throws
    // pesavanti::Error with a Spanish message that names the file.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);

private:
    QStringList readLines() const;

    QString m_path;
};

} // namespace pesavanti
