#include "labels/template.h"

#include "common/error.h"
#include "labels/propertyvalues.h"
#include "labels/reportitems.h"
#include "labels/templatefile.h"
#include "labels/variables.h"
#include "labels/xmltree.h"

#include <QDateTime>

namespace pesavanti::labels {

namespace {

const QString reportClass = QStringLiteral("TfrxReport");

// Days since 1899-12-30, the date format of the report options.
QString delphiNow()
{
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const double days = double(epoch.msecsTo(QDateTime::currentDateTime())) / 86400000.0;
    return QString::number(days, 'f', 10);
}

// The report the designer starts from: its own settings, no pages.
QString emptyReportXml()
{
    const QString now = delphiNow();
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n"
                          "<TfrxReport Version=\"5.0.4\" DotMatrixReport=\"False\""
                          " IniFile=\"\\Software\\Fast Reports\" PreviewOptions.Buttons=\"4095\""
                          " PreviewOptions.Zoom=\"1\" PrintOptions.Printer=\"Default\""
                          " PrintOptions.PrintOnSheet=\"0\" ReportOptions.CreateDate=\"%1\""
                          " ReportOptions.Description.Text=\"\" ReportOptions.LastChange=\"%1\""
                          " ScriptLanguage=\"PascalScript\""
                          " ScriptText.Text=\"begin&#13;&#10;&#13;&#10;end.\">\r\n"
                          "  <TfrxDataPage Name=\"Data\" Height=\"1000\" Left=\"0\" Top=\"0\" "
                          "Width=\"1000\"/>\r\n"
                          "</TfrxReport>\r\n")
        .arg(now);
}

} // namespace

struct Template::Data {
    XmlDocument document;
    TemplateText layout;
    QString fileName;
    std::vector<Page> pages;
    QList<Variable> variables;

    XmlElement &root() const { return *document.root(); }
};

Template::Template() : d(std::make_unique<Data>())
{
    d->document = XmlDocument::parse(emptyReportXml());
}

Template::~Template() = default;
Template::Template(Template &&) noexcept = default;
Template &Template::operator=(Template &&) noexcept = default;

Template Template::newReport()
{
    Template report;
    Page page;
    page.name = QStringLiteral("Page1");
    report.d->pages.push_back(page);
    // Writes the page's element now, so the new report reads like a loaded one.
    report.toXml();
    return report;
}

Template Template::load(const QString &filePath)
{
    return fromXml(readTemplateBytes(filePath), filePath);
}

Template Template::fromXml(const QByteArray &xml, const QString &sourceName)
{
    Template result;
    Data &d = *result.d;
    d.layout = decodeTemplate(xml, sourceName);
    d.fileName = sourceName;
    try {
        d.document = XmlDocument::parse(d.layout.text);
        XmlElement &root = d.root();
        if (root.name() == QLatin1String("inherited"))
            throw Error(QStringLiteral("La plantilla %1 es un reporte heredado de «%2», y la "
                                       "estación no abre reportes heredados; ábrala en el "
                                       "diseñador de reportes y guárdela como reporte propio.")
                            .arg(sourceName, root.attribute(u"ParentReport")));
        if (root.name() != reportClass)
            throw FormatError {root.line(),
                               QStringLiteral("el elemento principal es %1, no un reporte (%2)")
                                   .arg(root.name(), reportClass)};
        fr3::integer(root, u"PrintOptions.Copies", 1);
        for (XmlElement *child : root.children()) {
            if (child->name() == items::reportPageClass())
                d.pages.push_back(items::readPage(*child));
        }
        d.variables = variables::read(root);
    } catch (const FormatError &error) {
        throw Error(invalidTemplateMessage(sourceName, error));
    }
    d.layout.text.clear(); // the document holds it now
    return result;
}

QByteArray Template::toXml() const
{
    items::syncPages(d->pages, d->root());
    TemplateText layout = d->layout;
    layout.compressed = false;
    return encodeTemplate(d->document.toString(), layout);
}

void Template::save(const QString &filePath) const
{
    items::syncPages(d->pages, d->root());
    TemplateText layout = d->layout;
    layout.compressed
        = layout.compressed || fr3::boolean(d->root(), u"ReportOptions.Compressed", false);
    writeTemplateBytes(filePath, encodeTemplate(d->document.toString(), layout));
}

QString Template::fileName() const
{
    return d->fileName;
}

QString Template::description() const
{
    return d->root().attribute(u"ReportOptions.Description.Text");
}

void Template::setDescription(const QString &text)
{
    d->root().setAttribute(QStringLiteral("ReportOptions.Description.Text"), text);
}

int Template::copies() const
{
    return fr3::integer(d->root(), u"PrintOptions.Copies", 1);
}

void Template::setCopies(int copies)
{
    if (copies < 1)
        throw Error(QStringLiteral("El número de copias debe ser al menos 1."));
    fr3::setInteger(d->root(), QStringLiteral("PrintOptions.Copies"), copies, 1);
}

QString Template::printerName() const
{
    return d->root().attribute(u"PrintOptions.Printer");
}

void Template::setPrinterName(const QString &name)
{
    fr3::setText(d->root(), QStringLiteral("PrintOptions.Printer"), name, QString());
}

std::vector<Page> &Template::pages()
{
    return d->pages;
}

const std::vector<Page> &Template::pages() const
{
    return d->pages;
}

const QList<Variable> &Template::variables() const
{
    return d->variables;
}

std::optional<QString> Template::variableValue(const QString &name) const
{
    for (const Variable &variable : d->variables) {
        if (!variable.isCategory() && variable.name.compare(name, Qt::CaseInsensitive) == 0)
            return variable.value;
    }
    return std::nullopt;
}

void Template::setVariable(const QString &name, const QString &value)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char(' ')))
        throw Error(QStringLiteral("El nombre de variable «%1» no es válido.").arg(name));
    variables::set(d->root(), d->variables, name, value);
}

} // namespace pesavanti::labels
