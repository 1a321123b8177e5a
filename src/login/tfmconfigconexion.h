#pragma once

#include "erp/firebirddatabase.h"
#include "erp/statement.h"

#include <QSqlQueryModel>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace pesavanti {
class Registry;
}
namespace pesavanti::station {
class TForm1;
}

namespace pesavanti::login {

class TfmConexion;
class TfmEmpresas;

// The login window, the application's main window: an ERP user, one of the
// ERP's saved connections and a password open the ERP's system database; the
// user picks a company, whose database opens in the label station, and the
// station is shown.
class TfmConfigConexion : public QWidget {
    Q_OBJECT

public:
    // `iniPath`: the file that remembers the user and the connection
    // ("ConfigKT.ini" in the program's folder). Creating the window lists the
    // saved connections and restores what the file remembers.
    TfmConfigConexion(Registry &registry, QString iniPath, QWidget *parent = nullptr);
    ~TfmConfigConexion() override;

    void setVentanas(TfmConexion *conexion, TfmEmpresas *empresas, station::TForm1 *estacion);

    QLineEdit *EditUsuario = nullptr;
    QComboBox *ComBoxConexion = nullptr;
    QLineEdit *EditContrasenia = nullptr;
    QPushButton *btnAceptar = nullptr;
    QPushButton *btnCancelar = nullptr;
    QMenu *PopupMenu1 = nullptr;

    erp::FirebirdDatabase IBDatabase2 {QStringLiteral("IBDatabase2")};
    QSqlQueryModel ibquery1; // the companies open to the user
    QString Empresa;

    void FormCreate();
    void ListarConexiones();
    void btnAceptarClick();
    void btnCancelarClick();
    void Conectar();
    void GuardarConfiguracion();
    void Abrirconexin1Click();
    void Nuevaconexin1Click();
    // Shows asterisks in the first text box of the active window.
    void EnmascararContrasenia();

signals:
    // The user left the application (Cancel or the close box).
    void terminarAplicacion();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void abrirEmpresa();
    void terminarLecturaDelSistema();
    void mostrarErrorDeConexion(const QString &errorText);
    void abrirListaDeEmpresas(const QStringList &lines, const erp::Parameters &parameters);

    Registry &m_registry;
    QString m_iniPath;
    erp::Statement ibquery2 {QStringLiteral("IBDatabase2")};
    TfmConexion *fmConexion = nullptr;
    TfmEmpresas *fmEmpresas = nullptr;
    station::TForm1 *Form1 = nullptr;
};

} // namespace pesavanti::login
