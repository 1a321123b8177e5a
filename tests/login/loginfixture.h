#pragma once

// The login windows on a settings store and an INI file of their own, the
// demo ERP, and a way to act on modal windows while they are shown.

#include "common/error.h"
#include "demoerp.h"
#include "erp/conexiones.h"
#include "login/tfmconexion.h"
#include "login/tfmconfigconexion.h"
#include "login/tfmempresas.h"
#include "platform/hiveregistry.h"
#include "platform/prompts.h"
#include "platform/registryvalues.h"
#include "station/tform1.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace pesavanti::test {

using PromptList = QList<std::pair<int, QString>>;
inline constexpr int Information = int(Prompts::Kind::Information);
inline constexpr int ErrorBox = int(Prompts::Kind::Error);
inline constexpr int Plain = int(Prompts::Kind::Plain);

inline const QString GeneralFailure
    = QStringLiteral("El usuario ó la contraseña no son válidos, verifiquelos.");
inline const QString BadFolder = QStringLiteral("La carpeta de datos Norvelta no es válida.");

// The demo ERP, created once per process; tests only read it.
inline QString demoDataDir()
{
    static QTemporaryDir folder;
    static const bool created = [] {
        test::DemoErp erp(folder.filePath(QStringLiteral("erp")));
        QString error;
        if (!erp.create({}, &error))
            qFatal("cannot create the demo ERP: %s", qPrintable(error));
        return true;
    }();
    Q_UNUSED(created);
    return folder.filePath(QStringLiteral("erp"));
}

// Runs `action` on the next modal window once it is shown.
inline void whenModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

// Picks a company by its short name in the company window; `listed`, when
// given, gets the short names the window offered.
inline void chooseCompany(const QString &shortName, QStringList *listed = nullptr)
{
    whenModal([shortName, listed](QWidget *modal) {
        auto *window = qobject_cast<login::TfmEmpresas *>(modal);
        QVERIFY(window);
        QAbstractItemModel *model = window->wwDBGrid1->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString name = model->index(row, 0).data().toString();
            if (listed)
                *listed << name;
            if (name == shortName)
                window->wwDBGrid1->selectRow(row);
        }
        QTest::mouseClick(window->btnAceptar, Qt::LeftButton);
    });
}

// Every window of the login path on a settings store and an INI file of its own.
struct LoginFixture {
    QTemporaryDir dir;
    HiveRegistry registry {dir.filePath(QStringLiteral("hive"))};
    QString iniPath = dir.filePath(QStringLiteral("ConfigKT.ini"));
    PromptList prompts;
    std::unique_ptr<login::TfmConfigConexion> loginWindow;
    std::unique_ptr<login::TfmConexion> editor;
    std::unique_ptr<login::TfmEmpresas> companies;
    std::unique_ptr<station::TForm1> stationWindow;

    LoginFixture()
    {
        Prompts::setResponder([this](Prompts::Kind kind, const QString &text) {
            prompts.append({int(kind), text});
            return true;
        });
    }
    ~LoginFixture()
    {
        Prompts::setResponder({});
        if (stationWindow)
            stationWindow->IBDatabase1.close();
    }

    void addConnection(const QString &name, const QString &folder, const QString &server = {})
    {
        erp::Conexion conexion;
        conexion.tipoDeAcceso = server.isEmpty() ? 1 : 0;
        conexion.directorioDeDatos = folder;
        conexion.nombreDelServidor = server;
        erp::GuardarConexion(registry, name, conexion);
    }

    void create()
    {
        loginWindow = std::make_unique<login::TfmConfigConexion>(registry, iniPath);
        editor = std::make_unique<login::TfmConexion>(registry, loginWindow.get());
        companies = std::make_unique<login::TfmEmpresas>(loginWindow.get());
        stationWindow = std::make_unique<station::TForm1>(registry);
        loginWindow->setVentanas(editor.get(), companies.get(), stationWindow.get());
        loginWindow->show();
    }

    void login(const QString &user, const QString &password)
    {
        loginWindow->EditUsuario->setText(user);
        loginWindow->EditContrasenia->setText(password);
        QTest::mouseClick(loginWindow->btnAceptar, Qt::LeftButton);
    }

    QString registryUser()
    {
        return LeerRegistro(registry, RegistryRoot::LocalMachine,
                            QStringLiteral("\\Software\\Orbisdale\\Pesavanti\\Usuario"),
                            QStringLiteral("usuario"))
            .toString();
    }
};

} // namespace pesavanti::test
