#include "station/etiquetasimpresas.h"

#include "common/error.h"
#include "journal/journaltable.h"
#include "journal/reprint.h"
#include "platform/prompts.h"

#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

namespace pesavanti::station {

namespace {

QLineEdit *campo(QWidget *parent, const QString &nombre)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(nombre);
    edit->setClearButtonEnabled(true);
    return edit;
}

QDateEdit *fecha(QWidget *parent, const QString &nombre)
{
    auto *edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setObjectName(nombre);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return edit;
}

} // namespace

EtiquetasImpresas::EtiquetasImpresas(journal::Journal &journal, QString usuarioActual,
                                     bool puedeReimprimir, QWidget *parent)
    : QDialog(parent), m_journal(journal), m_usuario(std::move(usuarioActual)),
      m_puedeReimprimir(puedeReimprimir)
{
    setObjectName(QStringLiteral("EtiquetasImpresas"));
    setWindowTitle(QStringLiteral("Etiquetas impresas"));
    resize(980, 560);

    desde = fecha(this, QStringLiteral("desde"));
    hasta = fecha(this, QStringLiteral("hasta"));
    articulo = campo(this, QStringLiteral("articulo"));
    articulo->setPlaceholderText(QStringLiteral("clave o nombre"));
    usuario = campo(this, QStringLiteral("usuario"));
    empresa = campo(this, QStringLiteral("empresa"));
    buscar = new QPushButton(QStringLiteral("&Buscar"), this);
    buscar->setDefault(true);

    auto *filtros = new QHBoxLayout;
    const auto etiqueta = [&](const QString &texto, QWidget *para) {
        auto *label = new QLabel(texto, this);
        label->setBuddy(para);
        filtros->addWidget(label);
        filtros->addWidget(para);
    };
    etiqueta(QStringLiteral("&Desde:"), desde);
    etiqueta(QStringLiteral("&Hasta:"), hasta);
    etiqueta(QStringLiteral("&Artículo:"), articulo);
    etiqueta(QStringLiteral("&Usuario:"), usuario);
    etiqueta(QStringLiteral("&Empresa:"), empresa);
    filtros->addWidget(buscar);

    m_modelo = new QStandardItemModel(this);
    lista = new QTableView(this);
    lista->setObjectName(QStringLiteral("lista"));
    lista->setModel(m_modelo);
    lista->setSelectionBehavior(QAbstractItemView::SelectRows);
    lista->setSelectionMode(QAbstractItemView::SingleSelection);
    lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lista->verticalHeader()->hide();
    lista->horizontalHeader()->setStretchLastSection(true);

    totales = new QLabel(this);
    totales->setObjectName(QStringLiteral("totales"));

    reimprimir = new QPushButton(QStringLiteral("&Reimprimir"), this);
    reimprimir->setEnabled(false);
    reimprimir->setToolTip(
        m_puedeReimprimir ? QStringLiteral("Imprime otra vez la etiqueta elegida, marcada "
                                           "como DUPLICADO.")
                          : QStringLiteral("Solo los usuarios autorizados pueden reimprimir."));
    imprimirLista = new QPushButton(QStringLiteral("&Imprimir lista"), this);
    exportarCsv = new QPushButton(QStringLiteral("Exportar &CSV"), this);
    exportarHoja = new QPushButton(QStringLiteral("Exportar &hoja de cálculo"), this);
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    for (QPushButton *boton : {reimprimir, imprimirLista, exportarCsv, exportarHoja, cerrar})
        boton->setAutoDefault(true);
    buscar->setAutoDefault(true);

    auto *botones = new QHBoxLayout;
    botones->addWidget(totales, 1);
    for (QPushButton *boton : {reimprimir, imprimirLista, exportarCsv, exportarHoja, cerrar})
        botones->addWidget(boton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filtros);
    layout->addWidget(lista, 1);
    layout->addLayout(botones);

    const auto manejar = [this](void (EtiquetasImpresas::*handler)()) {
        return [this, handler] { runHandler(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(buscar, &QPushButton::clicked, this, manejar(&EtiquetasImpresas::buscarClick));
    connect(reimprimir, &QPushButton::clicked, this, manejar(&EtiquetasImpresas::reimprimirClick));
    connect(imprimirLista, &QPushButton::clicked, this,
            manejar(&EtiquetasImpresas::imprimirListaClick));
    connect(exportarCsv, &QPushButton::clicked, this,
            [this] { runHandler(this, [this] { pedirArchivo(false); }); });
    connect(exportarHoja, &QPushButton::clicked, this,
            [this] { runHandler(this, [this] { pedirArchivo(true); }); });
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    connect(lista->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        reimprimir->setEnabled(m_puedeReimprimir && lista->currentIndex().isValid());
    });
    for (QLineEdit *edit : {articulo, usuario, empresa})
        connect(edit, &QLineEdit::returnPressed, this, manejar(&EtiquetasImpresas::buscarClick));

    buscarClick();
}

journal::Filter EtiquetasImpresas::filtro() const
{
    journal::Filter filter;
    filter.from = desde->date();
    filter.to = hasta->date();
    filter.article = articulo->text();
    filter.user = usuario->text();
    filter.company = empresa->text();
    return filter;
}

void EtiquetasImpresas::buscarClick()
{
    journal::Filter filter = filtro();
    if (filter.from > filter.to)
        throw Error(QStringLiteral("La fecha inicial es posterior a la final."));
    m_totales = m_journal.totals(filter);
    filter.limit = MaximoListado;
    m_entradas = m_journal.list(filter);

    const journal::Table table = journal::entriesTable(m_entradas);
    m_modelo->clear();
    m_modelo->setHorizontalHeaderLabels(table.header);
    for (const QStringList &row : table.rows) {
        QList<QStandardItem *> items;
        for (const QString &text : row)
            items << new QStandardItem(text);
        m_modelo->appendRow(items);
    }
    lista->resizeColumnsToContents();
    QString texto
        = QStringLiteral("Etiquetas: %1   Kilogramos: %2   Importe: %3")
              .arg(m_totales.labels)
              .arg(journal::weightText(m_totales.kilograms), journal::amountText(m_totales.amount));
    if (m_totales.labels > qint64(m_entradas.size()))
        texto += QStringLiteral("   (se muestran las %1 más recientes)").arg(m_entradas.size());
    totales->setText(texto);
    reimprimir->setEnabled(false);
}

void EtiquetasImpresas::reimprimirClick()
{
    if (!m_puedeReimprimir)
        throw Error(QStringLiteral("Solo los usuarios autorizados pueden reimprimir etiquetas."));
    const int fila = lista->currentIndex().row();
    if (fila < 0 || fila >= int(m_entradas.size()))
        throw Error(QStringLiteral("Elija la etiqueta que desea reimprimir."));
    // The list is read again below: the entry is named by its number.
    const qint64 original = m_entradas[std::size_t(fila)].id;
    const journal::JournalEntry copia
        = journal::reprint(m_journal, {original, m_usuario, {}, {}});
    buscarClick();
    Prompts::information(this,
                         QStringLiteral("Se reimprimió la etiqueta de la entrada %1 "
                                        "(entrada %2, marcada DUPLICADO).")
                             .arg(original)
                             .arg(copia.id));
}

QString EtiquetasImpresas::listaHtml() const
{
    const journal::Table table = journal::entriesTable(m_entradas);
    // The columns a printed list has room for.
    const std::vector<int> columnas {0, 1, 2, 5, 6, 8, 9, 12, 13, 14};
    QString html = QStringLiteral("<h3>Etiquetas impresas del %1 al %2</h3>"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr>")
                       .arg(desde->date().toString(QStringLiteral("dd/MM/yyyy")),
                            hasta->date().toString(QStringLiteral("dd/MM/yyyy")));
    for (int c : columnas)
        html += QStringLiteral("<th>%1</th>").arg(table.header[c].toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (const QStringList &row : table.rows) {
        html += QStringLiteral("<tr>");
        for (int c : columnas)
            html += QStringLiteral("<td>%1</td>").arg(row[c].toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table><p>%1</p>").arg(totales->text().toHtmlEscaped());
    return html;
}

void EtiquetasImpresas::imprimirEn(QPrinter &printer)
{
    QTextDocument documento;
    QFont letra = documento.defaultFont();
    letra.setPointSize(8);
    documento.setDefaultFont(letra);
    documento.setHtml(listaHtml());
    documento.print(&printer);
    if (printer.printerState() == QPrinter::Error)
        throw Error(QStringLiteral("No se pudo imprimir la lista."));
}

void EtiquetasImpresas::imprimirListaClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Etiquetas impresas"));
    QPrintDialog dialogo(&printer, this);
    if (dialogo.exec() == QDialog::Accepted)
        imprimirEn(printer);
}

void EtiquetasImpresas::exportarA(const QString &path, bool hojaDeCalculo)
{
    const journal::Table table = journal::entriesTable(m_entradas, true);
    const QByteArray bytes = hojaDeCalculo
        ? journal::xmlSpreadsheetOf(table, QStringLiteral("Etiquetas impresas"))
        : journal::csvOf(table);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw Error(QStringLiteral("No se pudo escribir el archivo «%1».").arg(path));
}

void EtiquetasImpresas::pedirArchivo(bool hojaDeCalculo)
{
    const QString ruta = QFileDialog::getSaveFileName(
        this,
        hojaDeCalculo ? QStringLiteral("Exportar a hoja de cálculo")
                      : QStringLiteral("Exportar a CSV"),
        QStringLiteral("etiquetas-impresas")
            + (hojaDeCalculo ? QStringLiteral(".xml") : QStringLiteral(".csv")),
        hojaDeCalculo ? QStringLiteral("Hoja de cálculo XML (*.xml)")
                      : QStringLiteral("CSV (*.csv)"));
    if (!ruta.isEmpty())
        exportarA(ruta, hojaDeCalculo);
}

} // namespace pesavanti::station
