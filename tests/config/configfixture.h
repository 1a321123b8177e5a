#pragma once

// The configuration windows on a settings store and a templates folder of
// their own, the prompts they show, and a way to act on modal windows.

#include "common/error.h"
#include "labels/model/template.h"
#include "platform/hiveregistry.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace pesavanti::test {

using PromptList = QList<std::pair<Prompts::Kind, QString>>;

inline const QString ClavePuerto = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Puerto");
inline const QString ClaveEtiqueta = QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Etiqueta");
inline const QString ClaveImpresora = QStringLiteral("\\Software\\Orbisdale");

// The shipped templates.
inline QString shippedTemplate(const QString &name)
{
    return QDir(QStringLiteral(PESAVANTI_REPORTES_DIR)).filePath(name);
}
inline const QString Shipped60x40 = QStringLiteral("Etiqueta 60x40.fr3");
inline const QString Shipped50x30 = QStringLiteral("Etiqueta 50x30 peso.fr3");
// The price barcode of the shipped 60x40 label with its own sample values.
inline const QString Sample60x40Barcode = QStringLiteral("2010010035501");

// Runs `action` on the next modal window of type T once it is shown. A dialog
// the action leaves open is closed afterwards (rejected), so that a failing
// check never leaves a test waiting on a modal window.
template<class T> void whenModal(std::function<void(T *)> action)
{
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal); dialog && dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

// Catches the next window of type T at the moment it is shown, through its
// Show event, while this object lives: a window that comes and goes while
// the program works (a progress window) is seen whatever the machine's load,
// where polling for it could miss it.
template<class T> class OnShown : public QObject {
public:
    explicit OnShown(std::function<void(T *)> action) : m_action(std::move(action))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~OnShown() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Show) {
            if (auto *window = qobject_cast<T *>(watched); window && window->isWindow()) {
                m_seen = true;
                m_action(window);
            }
        }
        return false;
    }

private:
    std::function<void(T *)> m_action;
    bool m_seen = false;
};

// A settings store and a templates folder in a temporary folder, and every
// prompt shown meanwhile (confirmations answered with `answerYes`).
struct ConfigFixture {
    QTemporaryDir dir;
    HiveRegistry registry {dir.filePath(QStringLiteral("hive"))};
    QString reportes = dir.filePath(QStringLiteral("Reportes"));
    PromptList prompts;
    bool answerYes = true;

    ConfigFixture()
    {
        QDir().mkpath(reportes);
        Prompts::setResponder([this](Prompts::Kind kind, const QString &text) {
            prompts.append({kind, text});
            return answerYes;
        });
    }
    ~ConfigFixture() { Prompts::setResponder({}); }

    QString inReportes(const QString &name) const { return QDir(reportes).filePath(name); }

    // Copies a shipped template into the folder under `name`.
    bool copyShipped(const QString &shipped, const QString &name)
    {
        return QFile::copy(shippedTemplate(shipped), inReportes(name));
    }

    // A template of one empty page with that description, saved at `path`.
    static void saveTemplate(const QString &path, const QString &description)
    {
        labels::Template plantilla = labels::Template::newReport();
        plantilla.setDescription(description);
        plantilla.save(path);
    }

    void write(const QString &key, const QString &name, const QVariant &value,
               quint8 type = tipodato::Cadena)
    {
        EscribirRegistro(registry, RegistryRoot::LocalMachine, key, name, type, value);
    }

    // The stored value; an invalid QVariant when it cannot be read.
    QVariant read(const QString &key, const QString &name)
    {
        try {
            return LeerRegistro(registry, RegistryRoot::LocalMachine, key, name);
        } catch (const Error &) {
            return {};
        }
    }

    quint8 storedType(const QString &key, const QString &name)
    {
        return codigoDeTipo(registry.openKey(key, KeyAccess::Read)->value(name));
    }
};

// A settings store that cannot be written, nor read: its file would lie in a
// folder that cannot exist (a regular file stands in its way).
struct UnwritableRegistry {
    QTemporaryDir dir;
    std::unique_ptr<HiveRegistry> registry;

    UnwritableRegistry()
    {
        QFile blocker(dir.filePath(QStringLiteral("bloqueo")));
        if (blocker.open(QIODevice::WriteOnly))
            blocker.write("no es una carpeta");
        registry = std::make_unique<HiveRegistry>(dir.filePath(QStringLiteral("bloqueo/hive")));
    }
};

} // namespace pesavanti::test
