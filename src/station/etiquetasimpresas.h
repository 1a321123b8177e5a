#pragma once

#include "journal/journal.h"

#include <QDialog>

#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace pesavanti::station {

// "Etiquetas impresas": the journal's entries, the day's first, with filters
// by dates, article, user and company, the totals of the selection, a
// printed list, exports (CSV and spreadsheet) and the reprint of an entry
// (privileged users only).
class EtiquetasImpresas : public QDialog {
    Q_OBJECT

public:
    EtiquetasImpresas(journal::Journal &journal, QString usuario, bool puedeReimprimir,
                      QWidget *parent = nullptr);

    // At most this many entries are listed; the totals count them all.
    static constexpr int MaximoListado = 5000;

    QDateEdit *desde = nullptr;
    QDateEdit *hasta = nullptr;
    QLineEdit *articulo = nullptr;
    QLineEdit *usuario = nullptr;
    QLineEdit *empresa = nullptr;
    QPushButton *buscar = nullptr;
    QTableView *lista = nullptr;
    QLabel *totales = nullptr;
    QPushButton *reimprimir = nullptr;
    QPushButton *imprimirLista = nullptr;
    QPushButton *exportarCsv = nullptr;
    QPushButton *exportarHoja = nullptr;

    // Handlers, public so that tests can drive them without file dialogs.
    void buscarClick();
    void reimprimirClick();
    void imprimirEn(QPrinter &printer);
    void exportarA(const QString &path, bool hojaDeCalculo);

    const std::vector<journal::JournalEntry> &entradas() const { return m_entradas; }
    journal::Filter filtro() const;

private:
    void pedirArchivo(bool hojaDeCalculo);
    void imprimirListaClick();
    QString listaHtml() const;

    journal::Journal &m_journal;
    QString m_usuario;
    bool m_puedeReimprimir;
    QStandardItemModel *m_modelo = nullptr;
    std::vector<journal::JournalEntry> m_entradas;
    journal::Totals m_totales;
};

} // namespace pesavanti::station
