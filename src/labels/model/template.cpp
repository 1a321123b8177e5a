/*
 * Loads a report's XML tree, reads pages and variables from it, and writes the tree back. A root
 * element named "inherited" loads its ParentReport first, from beside the file. The report is then
 * laid over a fresh copy of that parent's text, and the model reads that merged tree. Data keeps
 * both the file's own document and the merged one, and root() picks the merged one when present.
 * Saving syncs the pages into the tree under a legacy-text scope and then encodes the file's own
 * text. An inheriting report may only be saved while its merged tree is unchanged.
 */
#include "labels/model/template.h"

#include "common/error.h"
#include "labels/model/legacytext.h"
#include "labels/model/propertyvalues.h"
#include "labels/model/reportitems.h"
#include "labels/model/templatefile.h"
#include "labels/model/variables.h"
#include "labels/model/xmltree.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pesavanti::labels {

namespace {

const QString reportClass = QStringLiteral("TfrxReport");

// Days since 1899-12-30, the date format of the report options.
QString delphiDays(const QDateTime &when)
{
    // The epoch is at local midnight. Noon on 1899-12-31 gives 1.5, and midnight on 1900-01-01
    // gives 2.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const double days = double(epoch.msecsTo(when)) / 86400000.0;
    return QString::number(days, 'f', 10);
}

QString delphiNow()
{
    return delphiDays(QDateTime::currentDateTime());
}

// The report the designer starts from: its own settings, no pages.
QString emptyReportXml()
{
    // One timestamp fills every %1, so CreateDate and LastChange are equal.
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

const QString inheritedClass = QStringLiteral("inherited");

// Reports inherit from reports that inherit in turn; a loop or a longer
// chain is refused.
constexpr int maxInheritance = 8;
// The count lives across the recursive load() calls that inheritedReport makes. Because it is per
// thread, loads on other threads do not add to it.
thread_local int inheritanceDepth = 0;

// Looks only at direct children and returns the first whose Name matches, or nullptr.
XmlElement *childNamed(const XmlElement &parent, const QString &name)
{
    for (XmlElement *child : parent.children()) {
        if (child->attribute(u"Name") == name)
            return child;
    }
    return nullptr;
}

// The element of that Name anywhere below `root`, searched without recursion.
XmlElement *findNamed(XmlElement &root, const QString &name, qint64 &work)
{
    // Searches depth-first with an explicit stack. Each visited element adds to `work`, so long
    // searches count towards inherit()'s limit. The root itself never matches.
    std::vector<XmlElement *> pending {&root};
    while (!pending.empty()) {
        XmlElement *element = pending.back();
        pending.pop_back();
        ++work;
        if (element != &root && element->attribute(u"Name") == name)
            return element;
        for (XmlElement *child : element->children())
            pending.push_back(child);
    }
    return nullptr;
}

// Lays an inheriting report's element over its parent's: <inherited
// Name="X" ...> sets X's properties and lays its children over X's; items of
// the report's lists are added to the parent's; other elements are added, or
// replace the parent's element of the same kind and name.
void inherit(const XmlElement &from, XmlElement &onto, qint64 &work)
{
    // Each element is matched by looking through the parent's; a report
    // whose matching would take this long is not one the designer wrote.
    work += qint64(from.children().size()) * qint64(onto.children().size() + 1);
    // 50,000,000 is the limit for one whole merge, counting nested calls and searches. For
    // example, 1,000 children matched against 1,000 add about a million.
    if (work > 50'000'000)
        throw FormatError {from.line(),
                           QStringLiteral("la herencia entre este reporte y su padre es "
                                          "demasiado grande para leerla")};
    // Attributes are overwritten one by one, and the parent's other attributes stay. ParentReport
    // and Name are left as the parent had them.
    for (const QString &name : from.attributeNames()) {
        if (name != QLatin1String("ParentReport") && name != QLatin1String("Name"))
            onto.setAttribute(name, from.attribute(name));
    }
    for (const XmlElement *child : from.children()) {
        const QString name = child->attribute(u"Name");
        if (child->name() == inheritedClass) {
            // A direct child is preferred. If neither a child nor any descendant has that Name,
            // the override is dropped.
            XmlElement *target = childNamed(onto, name);
            if (!target)
                target = findNamed(onto, name, work);
            if (target)
                inherit(*child, *target, work);
            continue;
        }
        // Only at the top level: the list is merged item by item rather than replaced.
        if (!onto.parent()
            && (child->name() == QLatin1String("Variables")
                || child->name() == QLatin1String("Datasets"))) {
            XmlElement *list = onto.firstChild(child->name());
            // A missing list is created as the first child.
            if (!list)
                list = onto.insertChild(std::make_unique<XmlElement>(child->name()), 0);
            for (const XmlElement *item : child->children()) {
                // An item is skipped, and the parent's entry kept, when it carries InheritedName
                // or when its Name or DataSetName already appears in the list.
                const bool known = item->hasAttribute(u"InheritedName")
                    || (item->hasAttribute(u"Name") && childNamed(*list, item->attribute(u"Name")))
                    || (item->hasAttribute(u"DataSetName") && [&] {
                                       for (const XmlElement *had : list->children()) {
                                           if (had->attribute(u"DataSetName")
                                               == item->attribute(u"DataSetName"))
                                               return true;
                                       }
                                       return false;
                                   }());
                if (!known)
                    list->insertChild(item->clone());
            }
            continue;
        }
        // Without a break, the last element with the same name and Name is the one replaced.
        XmlElement *same = nullptr;
        for (XmlElement *had : onto.children()) {
            if (had->name() == child->name() && had->attribute(u"Name") == name)
                same = had;
        }
        if (same) {
            // The children are copied before takeChild so the index is found first. The clone then
            // takes the old element's place in the order.
            const std::vector<XmlElement *> siblings = onto.children();
            const int index
                = int(std::find(siblings.begin(), siblings.end(), same) - siblings.begin());
            onto.takeChild(same);
            onto.insertChild(child->clone(), index);
        } else {
            onto.insertChild(child->clone());
        }
    }
}

} // namespace

struct Template::Data {
    XmlDocument document;
    TemplateText layout;
    QString fileName;
    std::vector<Page> pages;
    QList<Variable> variables;
    // An inheriting report: its parent with this file laid over it, which
    // the model reads, and that report's text as made, to tell a change.
    std::optional<XmlDocument> merged;
    QString mergedText;

    // Every reader and writer of report settings goes through here, so for an inheriting report
    // they all see the merged tree.
    XmlElement &root() const { return merged ? *merged->root() : *document.root(); }
    // Texts in the code page of their fonts while the model is read from or
    // written to the tree (legacytext.h).
    legacytext::FileForm legacyForm() const
    {
        switch (layout.encoding) {
        case TemplateText::Encoding::Windows1252:
            return legacytext::FileForm::Windows1252;
        case TemplateText::Encoding::MixedUtf8:
            return legacytext::FileForm::Mixed;
        default:
            return legacytext::FileForm::Unicode;
        }
    }
    // The file's own text; an inheriting report's only while unchanged.
    QString savedText(const QString &fileName) const
    {
        // mergedText is taken at load, after the first sync. Any later difference, such as an
        // edited page or setting, refuses the save. Otherwise the file's own unmerged text is
        // written.
        if (merged && merged->toString() != mergedText)
            throw Error(QStringLiteral("La plantilla %1 hereda de «%2»: sus cambios no se pueden "
                                       "guardar en ella. Guárdela como reporte propio desde el "
                                       "diseñador de reportes.")
                            .arg(fileName, document.root()->attribute(u"ParentReport")));
        return document.toString();
    }
};

Template::Template() : d(std::make_unique<Data>())
{
    // The document always has a root, even before a file is read.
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

bool Template::inheritsParent() const
{
    return d->merged.has_value();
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
        // Any error raised while reading the parent passes through this same try.
        if (d.document.root()->name() == inheritedClass)
            d.merged = inheritedReport(*d.document.root(), sourceName);
        XmlElement &root = d.root();
        if (root.name() != reportClass)
            throw FormatError {root.line(),
                               QStringLiteral("el elemento principal es %1, no un reporte (%2)")
                                   .arg(root.name(), reportClass)};
        // The value is discarded, but a FormatError from reading it becomes the invalid-template
        // message below.
        fr3::integer(root, u"PrintOptions.Copies", 1);
        const legacytext::Scope legacy(d.legacyForm(), root);
        for (XmlElement *child : root.children()) {
            if (items::isReportPageClass(child->name()))
                d.pages.push_back(items::readPage(*child));
        }
        d.variables = variables::read(root);
    } catch (const FormatError &error) {
        throw Error(invalidTemplateMessage(sourceName, error));
    }
    d.layout.text.clear(); // the document holds it now
    // Syncing once before the snapshot makes mergedText the tree as the model writes it. Because
    // of this, saving an unchanged model compares equal.
    if (d.merged) {
        const legacytext::Scope legacy(d.legacyForm(), d.root());
        items::syncPages(d.pages, d.root());
        d.mergedText = d.merged->toString();
    }
    return result;
}

XmlDocument Template::inheritedReport(const XmlElement &root, const QString &sourceName)
{
    const QString parentName = root.attribute(u"ParentReport");
    // A blank name, such as "  ", is refused like an absent one.
    if (parentName.trimmed().isEmpty())
        throw FormatError {root.line(),
                           QStringLiteral("es un reporte heredado que no dice de "
                                          "cuál hereda (ParentReport)")};
    // A cycle such as A → B → A recurses until the depth reaches 8 and then fails here.
    if (inheritanceDepth >= maxInheritance)
        throw FormatError {root.line(),
                           QStringLiteral("hereda de reportes que heredan más de %1 veces "
                                          "(¿un ciclo?)")
                               .arg(maxInheritance)};
    // The parent is looked for beside the report, as the designer saves them.
    const QString parentPath = QFileInfo(parentName).isAbsolute()
        ? parentName
        : QFileInfo(sourceName)
              .dir()
              .filePath(QString(parentName).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // Reported as Error rather than FormatError, so fromXml passes it on unchanged. Example:
    // source "/t/a.fr3" with ParentReport "base\p.fr3" looks for "/t/base/p.fr3".
    if (!QFileInfo(parentPath).isFile())
        throw Error(QStringLiteral("La plantilla %1 hereda de «%2», que no se encontró (%3).")
                        .arg(sourceName, parentName, parentPath));
    // The depth is restored on both the normal and the throwing path, so a failed load does not
    // use up later loads' depth.
    ++inheritanceDepth;
    std::optional<Template> parent;
    try {
        parent.emplace(load(parentPath));
    } catch (...) {
        --inheritanceDepth;
        throw;
    }
    --inheritanceDepth;
    // An inheriting parent supplies its already merged text, so a chain flattens one level at a
    // time. Reparsing gives a tree that outlives `parent`.
    XmlDocument merged = XmlDocument::parse(parent->d->merged ? parent->d->mergedText
                                                              : parent->d->document.toString());
    qint64 work = 0;
    inherit(root, *merged.root(), work);
    return merged;
}

QByteArray Template::toXml() const
{
    {
        const legacytext::Scope legacy(d->legacyForm(), d->root());
        items::syncPages(d->pages, d->root());
    }
    fr3::unifyDecimalSeparators(d->root());
    TemplateText layout = d->layout;
    // toXml always returns plain XML; only save() may compress.
    layout.compressed = false;
    return encodeTemplate(d->savedText(d->fileName), layout);
}

void Template::save(const QString &filePath) const
{
    {
        const legacytext::Scope legacy(d->legacyForm(), d->root());
        items::syncPages(d->pages, d->root());
    }
    fr3::unifyDecimalSeparators(d->root());
    TemplateText layout = d->layout;
    // Compression is kept when the file was read compressed, or turned on when the report option
    // asks for it.
    layout.compressed
        = layout.compressed || fr3::boolean(d->root(), u"ReportOptions.Compressed", false);
    writeTemplateBytes(filePath, encodeTemplate(d->savedText(d->fileName), layout));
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

QString Template::lastChange() const
{
    return d->root().attribute(u"ReportOptions.LastChange");
}

void Template::setLastChange(const QDateTime &when)
{
    d->root().setAttribute(QStringLiteral("ReportOptions.LastChange"), delphiDays(when));
}

int Template::copies() const
{
    return fr3::integer(d->root(), u"PrintOptions.Copies", 1);
}

void Template::setCopies(int copies)
{
    // Values below 1 are refused before the tree is touched.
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

QString Template::scriptLanguage() const
{
    const QString language = d->root().attribute(u"ScriptLanguage");
    // An absent or empty attribute reads as PascalScript.
    return language.isEmpty() ? QStringLiteral("PascalScript") : language;
}

QString Template::scriptText() const
{
    return d->root().attribute(u"ScriptText.Text");
}

QString Template::reportEventHandler(QStringView event) const
{
    return d->root().attribute(event).trimmed();
}

QStringList Template::datasetNames() const
{
    return datasets::names(d->root());
}

bool Template::doublePass() const
{
    // Any letter case of "True" counts, and anything else, including an absent attribute, is
    // false.
    return d->root().attribute(u"EngineOptions.DoublePass").compare(QLatin1String("True"),
                                                                  Qt::CaseInsensitive)
        == 0;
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
        // The first case-insensitive match wins, and names with a leading blank are skipped as
        // categories.
        if (!variable.isCategory() && variable.name.compare(name, Qt::CaseInsensitive) == 0)
            return variable.value;
    }
    return std::nullopt;
}

void Template::setVariable(const QString &name, const QString &value)
{
    // A leading blank would make the entry a category.
    if (name.isEmpty() || name.startsWith(QLatin1Char(' ')))
        throw Error(QStringLiteral("El nombre de variable «%1» no es válido.").arg(name));
    variables::set(d->root(), d->variables, name, value);
}

bool Template::removeVariable(const QString &name)
{
    return variables::remove(d->root(), d->variables, name);
}

void Template::renameVariable(const QString &name, const QString &newName)
{
    if (newName.isEmpty() || newName.startsWith(QLatin1Char(' ')))
        throw Error(QStringLiteral("El nombre de variable «%1» no es válido.").arg(newName));
    // A change only in letter case, such as "lote" → "Lote", skips the taken-name check, because
    // the name found would be the variable itself.
    if (newName.compare(name, Qt::CaseInsensitive) != 0 && variableValue(newName))
        throw Error(QStringLiteral("Ya existe una variable «%1».").arg(newName));
    if (!variables::rename(d->root(), d->variables, name, newName))
        throw Error(QStringLiteral("No existe la variable «%1».").arg(name));
}

} // namespace pesavanti::labels
