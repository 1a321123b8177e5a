#include "login/tfmempresas.h"

#include "platform/botones.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace pesavanti::login {

TfmEmpresas::TfmEmpresas(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TfmEmpresas"));
    setWindowTitle(QStringLiteral("Seleccionar empresa"));
    wwDBGrid1 = new QTableView(this);
    wwDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    wwDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid1->verticalHeader()->hide();
    wwDBGrid1->setGridStyle(Qt::NoPen);
    wwDBGrid1->horizontalHeader()->setStretchLastSection(true);
    wwDBGrid1->installEventFilter(this);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    const BotonesAceptarCancelar botones = crearBotonesAceptarCancelar(this);
    btnAceptar = botones.aceptar;
    btnCancelar = botones.cancelar;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wwDBGrid1);
    layout->addLayout(botones.fila);
    // A fixed size: no window manager offers to maximise it.
    setFixedSize(320, 300);

    connect(btnAceptar, &QPushButton::clicked, this, &TfmEmpresas::btnAceptarClick);
    connect(btnCancelar, &QPushButton::clicked, this, &TfmEmpresas::btnCancelarClick);
}

void TfmEmpresas::setEmpresas(QAbstractItemModel *empresas, QString *empresa)
{
    m_empresas = empresas;
    m_empresa = empresa;
    wwDBGrid1->setModel(empresas);
}

void TfmEmpresas::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_empresas && m_empresas->rowCount() > 0)
        wwDBGrid1->selectRow(0);
    wwDBGrid1->setFocus();
}

void TfmEmpresas::btnAceptarClick()
{
    const QModelIndex current = wwDBGrid1->currentIndex();
    if (m_empresa)
        *m_empresa = current.isValid() && m_empresas
            ? m_empresas->index(current.row(), 0).data().toString()
            : QString();
    accept();
}

void TfmEmpresas::btnCancelarClick()
{
    if (m_empresa)
        *m_empresa = QStringLiteral("_NINGUNA_");
    reject();
}

void TfmEmpresas::buscar(QChar caracter)
{
    if (!m_empresas)
        return;
    while (m_empresas->canFetchMore({}))
        m_empresas->fetchMore({});
    for (int row = 0; row < m_empresas->rowCount(); ++row) {
        if (m_empresas->index(row, 0).data().toString().startsWith(caracter, Qt::CaseInsensitive)) {
            wwDBGrid1->selectRow(row);
            return;
        }
    }
}

bool TfmEmpresas::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == wwDBGrid1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            btnAceptarClick();
            return true;
        }
        const QString text = key->text();
        if (text.size() == 1 && text.at(0).isPrint()) {
            buscar(text.at(0));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace pesavanti::login
