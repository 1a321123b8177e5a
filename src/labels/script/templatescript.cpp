/*
 * Lets a template's PascalScript read and change report pages, bands and objects, and runs that
 * script around report generation. TemplateScriptHost indexes pages, bands and objects, nested
 * cells included, by lower-cased name. It maps property paths such as "Font.Size" or "Frame.Typ"
 * onto model fields, converting pixels to millimetres, points to pixel heights, Windows colors,
 * and enum or set names; bad values throw EvalError. ReportScript first loads the script into a
 * probe host with no pages, and copies the pages and builds the real host and interpreter only if
 * something would run. After that, start, fire for each element event, and finish run the script,
 * and the first Error caught stops every later run but keeps the changes already made.
 * scriptFaults loads and checks a script against a copy of the pages without running it.
 */
#include "labels/script/templatescript.h"

#include "common/error.h"
#include "labels/expr/expressionfunctions.h"
#include "labels/model/propertyvalues.h"
#include "labels/model/xmltree.h"
#include "labels/script/scriptinterpreter.h"

#include <cmath>

namespace pesavanti::labels {

namespace {

using expr::EvalError;

// The order of each list matters: HAlign and VAlign values index these lists and come back through
// indexOf, and bit i of a set stands for entry i of its list.
const QStringList hAlignNames = {QStringLiteral("haLeft"), QStringLiteral("haRight"),
                                 QStringLiteral("haCenter"), QStringLiteral("haBlock")};
const QStringList vAlignNames
    = {QStringLiteral("vaTop"), QStringLiteral("vaBottom"), QStringLiteral("vaCenter")};
const QStringList frameNames = {QStringLiteral("ftLeft"), QStringLiteral("ftRight"),
                                QStringLiteral("ftTop"), QStringLiteral("ftBottom")};
const QStringList styleNames = {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")};

// 72 points per inch over 96 pixels per inch: a 16 px font reads as Font.Size 12, and Font.Size 12
// is stored as 16 px.
constexpr double pointsPerPixel = 72.0 / 96.0;
constexpr double maxLengthPx = 100'000; // larger than any paper a printer takes

// Compares without regard to case, so "font.size" matches "Font.Size".
bool is(const QString &path, const char *name)
{
    return path.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Accepts numbers, and text that expr::toNumber converts. Any other kind, a failed conversion, NaN
// or infinity throws, and the message names the path.
double numberOf(const QVariant &value, const QString &path)
{
    const std::optional<double> number
        = expr::isNumber(value) || expr::isText(value) ? expr::toNumber(value) : std::nullopt;
    if (!number || !std::isfinite(*number))
        throw EvalError {QStringLiteral("%1 necesita un número").arg(path)};
    return *number;
}

// Only the magnitude is capped here, so a negative value passes. Callers that need a value of zero
// or more check for that themselves.
double lengthOf(const QVariant &value, const QString &path)
{
    const double px = numberOf(value, path);
    if (std::fabs(px) > maxLengthPx)
        throw EvalError {QStringLiteral("%1 no puede valer %2").arg(path).arg(px)};
    return px;
}

// A number counts as a boolean, with 0 false and any other value true. Text, even "True", is
// rejected.
bool booleanOf(const QVariant &value, const QString &path)
{
    if (expr::isBool(value) || expr::isNumber(value))
        return expr::isBool(value) ? value.toBool() : value.toDouble() != 0;
    throw EvalError {QStringLiteral("%1 necesita True o False").arg(path)};
}

// Accepts whole numbers from -2^31 to 2^32-1, which covers both signed and unsigned 32-bit color
// values, so 1.5 or 2^32 throws. `absent` is passed on to fr3::fromWindowsColor unchanged.
QColor colorOf(const QVariant &value, const QString &path, const QColor &absent)
{
    const double number = numberOf(value, path);
    if (number != std::trunc(number) || number < -0x80000000LL || number > 0xFFFFFFFFLL)
        throw EvalError {QStringLiteral("%1 no es un color").arg(path)};
    return fr3::fromWindowsColor(qint64(number), absent);
}

// Returns the list's own spelling, so "HALEFT" gives "haLeft", which the callers' indexOf can then
// find. A name that is not in the list throws.
QString enumOf(const QVariant &value, const QStringList &names, const QString &path)
{
    const QString text = value.toString();
    for (const QString &name : names) {
        if (name.compare(text, Qt::CaseInsensitive) == 0)
            return name;
    }
    throw EvalError {QStringLiteral("%1 no admite el valor «%2»").arg(path, text)};
}

// A set as scripts write it ([fsBold, fsItalic]) as bits of `members`.
int bitsOf(const QVariant &value, const QStringList &members, const QString &path)
{
    // The first member of the list serves as the example in the message.
    if (!expr::isList(value))
        throw EvalError {
            QStringLiteral("%1 necesita un conjunto, como [%2]").arg(path, members.first())};
    int bits = 0;
    // enumOf throws on an unknown name before indexOf could return -1. A repeated name sets the
    // same bit again. [fsBold, fsUnderline] gives 1 | 4 = 5, and an empty list gives 0.
    for (const QVariant &member : value.toList())
        bits |= 1 << members.indexOf(enumOf(member, members, path));
    return bits;
}

// Does the reverse of bitsOf: bits 5 over styleNames gives [fsBold, fsUnderline]. Bits beyond the
// length of the list are ignored.
QVariantList setOf(int bits, const QStringList &members)
{
    QVariantList list;
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (bits & (1 << i))
            list << members[i];
    }
    return list;
}

// Uses the same bit order as styleNames, so the setter below can decode its own bits 1, 2, 4 and 8
// back into the four flags.
int styleBits(const FontSpec &font)
{
    return (font.bold ? 1 : 0) | (font.italic ? 2 : 0) | (font.underline ? 4 : 0)
        | (font.strikeOut ? 8 : 0);
}

// Geometry properties in pixels over a rectangle in millimetres.
std::optional<QVariant> geometryProperty(const QRectF &mm, const QString &path)
{
    // Returns pixels, so a rectangle whose left edge is at 10 mm reads as 10 *
    // PixelsPerMillimetre.
    if (is(path, "Left"))
        return mm.left() * PixelsPerMillimetre;
    if (is(path, "Top"))
        return mm.top() * PixelsPerMillimetre;
    if (is(path, "Width"))
        return mm.width() * PixelsPerMillimetre;
    if (is(path, "Height"))
        return mm.height() * PixelsPerMillimetre;
    return std::nullopt;
}

// Returns false for paths it does not own, so callers go on to their other properties. Width and
// Height must not be negative, while Left and Top may be. moveLeft and moveTop shift the rectangle
// and keep its size.
bool setGeometry(QRectF &mm, const QString &path, const QVariant &value)
{
    const bool size = is(path, "Width") || is(path, "Height");
    if (!size && !is(path, "Left") && !is(path, "Top"))
        return false;
    const double px = lengthOf(value, path);
    if (size && px < 0)
        throw EvalError {QStringLiteral("%1 no puede ser negativo").arg(path)};
    const double length = px / PixelsPerMillimetre;
    if (is(path, "Left"))
        mm.moveLeft(length);
    else if (is(path, "Top"))
        mm.moveTop(length);
    else if (is(path, "Width"))
        mm.setWidth(length);
    else
        mm.setHeight(length);
    return true;
}

// nullopt means the path is unknown for this kind of object. Name, Visible and geometry apply to
// every kind, and the later paths are checked against the object's kind.
std::optional<QVariant> objectProperty(const ReportObject &o, const QString &path)
{
    if (is(path, "Name"))
        return o.name;
    if (is(path, "Visible"))
        return o.visible;
    if (std::optional<QVariant> value = geometryProperty(o.geometry, path))
        return value;
    const bool text = o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode;
    if (text && (is(path, "Text") || is(path, "Memo.Text")))
        return o.text;
    // Counts the lines separated by CRLF: "a\r\nb" gives 2, and empty text gives 0 rather than the
    // 1 that split would return.
    if (o.kind == ObjectKind::Text && is(path, "Memo.Count"))
        return double(o.text.isEmpty() ? 0 : o.text.split(QStringLiteral("\r\n")).size());
    if (is(path, "Font.Name"))
        return o.font.name;
    // Font.Size rounds to whole points, while Font.Height gives the pixel height negated.
    if (is(path, "Font.Size"))
        return std::round(o.font.heightPx * pointsPerPixel);
    if (is(path, "Font.Height"))
        return -o.font.heightPx;
    if (is(path, "Font.Color"))
        return double(fr3::windowsColor(o.font.color));
    if (is(path, "Font.Style"))
        return setOf(styleBits(o.font), styleNames);
    if (is(path, "Color"))
        return double(fr3::windowsColor(o.fill));
    if (is(path, "Frame.Typ"))
        return setOf(o.frame.lines, frameNames);
    if (is(path, "Frame.Color"))
        return double(fr3::windowsColor(o.frame.color));
    if (is(path, "Frame.Width"))
        return o.frame.widthPx;
    // Indexes by the enum's value, which relies on the enum order matching the list.
    if (is(path, "HAlign"))
        return hAlignNames.at(int(o.hAlign));
    if (is(path, "VAlign"))
        return vAlignNames.at(int(o.vAlign));
    if (is(path, "WordWrap"))
        return o.wordWrap;
    if (is(path, "Rotation"))
        return double(o.rotation);
    if (is(path, "AllowExpressions"))
        return o.allowExpressions;
    if (o.kind == ObjectKind::CheckBox && is(path, "Checked"))
        return o.checked;
    if ((o.kind == ObjectKind::Barcode || o.kind == ObjectKind::CheckBox) && is(path, "Expression"))
        return o.expression;
    if (o.kind == ObjectKind::Barcode) {
        if (is(path, "CalcCheckSum"))
            return o.calcCheckSum;
        if (is(path, "ShowText"))
            return o.showText;
        if (is(path, "Zoom"))
            return o.zoom;
    }
    return std::nullopt;
}

// Returns true when the path was applied and false for unknown paths, Name among them, which can
// be read but not written. Invalid values throw and leave the field unchanged.
bool setObjectProperty(ReportObject &o, const QString &path, const QVariant &value)
{
    if (is(path, "Visible")) {
        o.visible = booleanOf(value, path);
        return true;
    }
    if (setGeometry(o.geometry, path, value))
        return true;
    const bool text = o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode;
    if (text && (is(path, "Text") || is(path, "Memo.Text"))) {
        o.text = valueToText(value);
        return true;
    }
    if (is(path, "Font.Name")) {
        o.font.name = valueToText(value);
        return true;
    }
    // Font.Size is divided by pointsPerPixel and Font.Height is negated: Size 12 and Height -16
    // both store 16 px. The result must lie in (0, 2000] px, so a positive Height is rejected.
    if (is(path, "Font.Size") || is(path, "Font.Height")) {
        const double number = numberOf(value, path);
        const double px = is(path, "Font.Size") ? number / pointsPerPixel : -number;
        if (px <= 0 || px > 2000)
            throw EvalError {QStringLiteral("%1 no puede valer %2").arg(path).arg(number)};
        o.font.heightPx = px;
        return true;
    }
    if (is(path, "Font.Color")) {
        // Font and frame colors pass black on to fromWindowsColor, while the fill passes an
        // invalid QColor.
        o.font.color = colorOf(value, path, Qt::black);
        return true;
    }
    if (is(path, "Font.Style")) {
        const int bits = bitsOf(value, styleNames, path);
        // Same bit order as styleBits and styleNames.
        o.font.bold = bits & 1;
        o.font.italic = bits & 2;
        o.font.underline = bits & 4;
        o.font.strikeOut = bits & 8;
        return true;
    }
    if (is(path, "Color")) {
        o.fill = colorOf(value, path, QColor());
        return true;
    }
    if (is(path, "Frame.Typ")) {
        o.frame.lines = bitsOf(value, frameNames, path);
        return true;
    }
    if (is(path, "Frame.Color")) {
        o.frame.color = colorOf(value, path, Qt::black);
        return true;
    }
    if (is(path, "Frame.Width")) {
        const double width = lengthOf(value, path);
        if (width < 0)
            throw EvalError {QStringLiteral("%1 no puede ser negativo").arg(path)};
        o.frame.widthPx = width;
        return true;
    }
    if (is(path, "HAlign")) {
        o.hAlign = HAlign(hAlignNames.indexOf(enumOf(value, hAlignNames, path)));
        return true;
    }
    if (is(path, "VAlign")) {
        o.vAlign = VAlign(vAlignNames.indexOf(enumOf(value, vAlignNames, path)));
        return true;
    }
    if (is(path, "WordWrap")) {
        o.wordWrap = booleanOf(value, path);
        return true;
    }
    if (is(path, "Rotation")) {
        // Truncates toward zero and then takes the remainder: 450 gives 90 and 725.9 gives 5,
        // while -90 stays -90 because C++ % keeps the sign of the dividend.
        o.rotation = int(numberOf(value, path)) % 360;
        return true;
    }
    if (is(path, "AllowExpressions")) {
        o.allowExpressions = booleanOf(value, path);
        return true;
    }
    if (o.kind == ObjectKind::CheckBox && is(path, "Checked")) {
        // The state set here is the state printed.
        o.checked = booleanOf(value, path);
        o.expression.clear();
        return true;
    }
    if ((o.kind == ObjectKind::Barcode || o.kind == ObjectKind::CheckBox)
        && is(path, "Expression")) {
        o.expression = valueToText(value);
        return true;
    }
    // These paths apply only to barcodes. Any other path on a barcode returns false, and Zoom must
    // lie in (0, 100].
    if (o.kind == ObjectKind::Barcode) {
        if (is(path, "CalcCheckSum"))
            o.calcCheckSum = booleanOf(value, path);
        else if (is(path, "ShowText"))
            o.showText = booleanOf(value, path);
        else if (is(path, "Zoom")) {
            const double zoom = numberOf(value, path);
            if (zoom <= 0 || zoom > 100)
                throw EvalError {QStringLiteral("Zoom no puede valer %1").arg(zoom)};
            o.zoom = zoom;
        } else
            return false;
        return true;
    }
    return false;
}

// Band geometry is kept as four millimetre fields, which are wrapped in a QRectF so the shared
// pixel geometry code serves bands as well.
std::optional<QVariant> bandProperty(const Band &band, const QString &path)
{
    if (is(path, "Name"))
        return band.name;
    if (is(path, "Visible"))
        return band.visible;
    if (is(path, "RowCount"))
        return double(band.rowCount);
    return geometryProperty(QRectF(band.leftMm, band.topMm, band.widthMm, band.heightMm), path);
}

bool setBandProperty(Band &band, const QString &path, const QVariant &value)
{
    if (is(path, "Visible")) {
        band.visible = booleanOf(value, path);
        return true;
    }
    if (is(path, "RowCount")) {
        const double rows = numberOf(value, path);
        // 2.7 rows is stored as 2, and values outside 0 to 100000 throw.
        if (rows < 0 || rows > 100'000)
            throw EvalError {QStringLiteral("RowCount no puede valer %1").arg(rows)};
        band.rowCount = int(rows);
        return true;
    }
    // Lets setGeometry change one edge or size of a rectangle copy, then writes all four fields
    // back.
    QRectF mm(band.leftMm, band.topMm, band.widthMm, band.heightMm);
    if (!setGeometry(mm, path, value))
        return false;
    band.leftMm = mm.left();
    band.topMm = mm.top();
    band.widthMm = mm.width();
    band.heightMm = mm.height();
    return true;
}

} // namespace

// The host keeps pointers into `pages`, so the vector and its elements must outlive the host and
// must not be reallocated. A later insert under the same lower-cased name replaces an earlier one,
// so an object wins over a band or page of the same name, and a later page's items win over an
// earlier page's.
TemplateScriptHost::TemplateScriptHost(std::vector<Page> &pages, VariableLookup templateVariables)
    : m_templateVariables(std::move(templateVariables)),
      m_setVariables(std::make_shared<QHash<QString, QString>>())
{
    for (Page &page : pages) {
        m_items.insert(page.name.toLower(), Item {&page, nullptr, nullptr});
        for (Band &band : page.bands) {
            m_items.insert(band.name.toLower(), Item {nullptr, &band, nullptr});
            for (ReportObject &object : band.objects)
                index(object);
        }
        for (ReportObject &object : page.objects)
            index(object);
    }
    // Unnamed elements all share the empty key, and removing it leaves them unreachable by name.
    m_items.remove(QString());
}

// Recurses so that cells nested at any depth can be reached by name.
void TemplateScriptHost::index(ReportObject &object)
{
    m_items.insert(object.name.toLower(), Item {nullptr, nullptr, &object});
    for (ReportObject &cell : object.cells)
        index(cell);
}

// An unknown name yields a default-constructed Item.
TemplateScriptHost::Item TemplateScriptHost::find(const QString &name) const
{
    return m_items.value(name.toLower());
}

bool TemplateScriptHost::hasObject(const QString &name) const
{
    // "Report" counts as known even though property and setProperty find no item for it.
    return name.compare(QLatin1String("Report"), Qt::CaseInsensitive) == 0
        || m_items.contains(name.toLower());
}

// Pages expose only Name and Visible, and any other path returns nullopt.
std::optional<QVariant> TemplateScriptHost::property(const QString &object, const QString &path)
{
    const Item item = find(object);
    if (item.object)
        return objectProperty(*item.object, path);
    if (item.band)
        return bandProperty(*item.band, path);
    if (item.page) {
        if (is(path, "Name"))
            return item.page->name;
        if (is(path, "Visible"))
            return item.page->visible;
    }
    return std::nullopt;
}

bool TemplateScriptHost::setProperty(const QString &object, const QString &path,
                                     const QVariant &value)
{
    const Item item = find(object);
    if (item.object)
        return setObjectProperty(*item.object, path, value);
    if (item.band)
        return setBandProperty(*item.band, path, value);
    if (item.page && is(path, "Visible")) {
        item.page->visible = booleanOf(value, path);
        return true;
    }
    return false;
}

std::optional<QVariant> TemplateScriptHost::callMethod(const QString &object, const QString &path,
                                                       const QVariantList &arguments)
{
    const Item item = find(object);
    // Only Text objects have Memo methods, and nullopt means the call was not handled here.
    if (!item.object || item.object->kind != ObjectKind::Text)
        return std::nullopt;
    QString &text = item.object->text;
    if (is(path, "Memo.Add")) {
        if (arguments.size() != 1)
            throw EvalError {QStringLiteral("Memo.Add necesita un argumento")};
        const QString line = valueToText(arguments.first());
        // The limit counts the existing text and the new line, but not the CRLF that joins them.
        if (text.size() + line.size() > MaxExpressionText)
            throw EvalError {QStringLiteral("el texto de «%1» pasa de %2 caracteres")
                                 .arg(item.object->name)
                                 .arg(MaxExpressionText)};
        // No separator goes before the first line, so Add("a") then Add("b") gives "a\r\nb", which
        // Memo.Count reads as 2.
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + line;
        return QVariant();
    }
    if (is(path, "Memo.Clear")) {
        if (!arguments.isEmpty())
            throw EvalError {QStringLiteral("Memo.Clear no lleva argumentos")};
        text.clear();
        return QVariant();
    }
    return std::nullopt;
}

void TemplateScriptHost::setVariable(const QString &name, const QString &expression)
{
    // The map sits behind a shared pointer, so lookups already returned by variables() also see
    // names set later.
    m_setVariables->insert(name.toLower(), expression);
}

VariableLookup TemplateScriptHost::variables() const
{
    // Captures the shared map and a copy of the base lookup. Variables set by the script shadow
    // template variables, and an empty base yields nullopt.
    return [set = m_setVariables,
            base = m_templateVariables](const QString &name) -> std::optional<QString> {
        const auto found = set->constFind(name.toLower());
        if (found != set->constEnd())
            return *found;
        return base ? base(name) : std::nullopt;
    };
}

ReportScript::ReportScript(const Template &reportTemplate, const EvaluationContext &context)
    : m_template(reportTemplate), m_variables(context.variables)
{
    const QString text = reportTemplate.scriptText();
    if (text.trimmed().isEmpty())
        return;
    // Whether anything will run is known from the script and the events'
    // names alone: the pages are copied only then.
    std::vector<Page> none;
    // Loading needs a host, and an empty one means no pages are copied before it is known that
    // anything will run.
    TemplateScriptHost probeHost(none, {});
    script::ScriptInterpreter probe(probeHost, context);
    try {
        probe.load(text, reportTemplate.scriptLanguage());
    } catch (const Error &error) {
        // A load failure records its message and returns before the script is activated.
        m_errors << error.message();
        return;
    }
    if (!runsAnything(probe))
        return;
    // The script works on this copy, so the template's own pages stay as they were.
    m_pages = reportTemplate.pages();
    m_host = std::make_unique<TemplateScriptHost>(m_pages, context.variables);
    m_interpreter = std::make_unique<script::ScriptInterpreter>(*m_host, context);
    m_interpreter->load(text, reportTemplate.scriptLanguage()); // read above
    // From here on, variables set by the script shadow context.variables.
    m_variables = m_host->variables();
    m_active = true;
}

ReportScript::~ReportScript() = default;

// Returns true when there is a main block, an OnStartReport or OnStopReport handler, or any page,
// band, band object or page object whose OnBeforePrint, OnAfterData or OnAfterPrint attribute
// names a procedure the script defines.
bool ReportScript::runsAnything(const script::ScriptInterpreter &script) const
{
    const auto names = [&script](const XmlElement *element) {
        if (!element)
            return false;
        for (const char16_t *event : {u"OnBeforePrint", u"OnAfterData", u"OnAfterPrint"}) {
            const QString handler = element->attribute(event).trimmed();
            if (!handler.isEmpty() && script.hasProcedure(handler))
                return true;
        }
        return false;
    };
    if (script.hasMain() || script.hasProcedure(m_template.reportEventHandler(u"OnStartReport"))
        || script.hasProcedure(m_template.reportEventHandler(u"OnStopReport")))
        return true;
    for (const Page &page : m_template.pages()) {
        if (names(page.element))
            return true;
        for (const Band &band : page.bands) {
            if (names(band.element))
                return true;
            for (const ReportObject &object : band.objects) {
                if (names(object.element))
                    return true;
            }
        }
        for (const ReportObject &object : page.objects) {
            if (names(object.element))
                return true;
        }
    }
    return false;
}

const std::vector<Page> &ReportScript::pages() const
{
    // Once copied, the copy serves to the end, also after a fault stopped
    // the script: it holds what the script changed.
    return m_host ? m_pages : m_template.pages();
}

VariableLookup ReportScript::variables() const
{
    return m_variables;
}

void ReportScript::run(const std::function<void()> &action)
{
    // Once a fault has stopped the script, every later start, fire or finish does nothing.
    if (!m_active)
        return;
    try {
        action();
    } catch (const Error &error) {
        // The first fault ends the script; what it changed stays.
        m_errors << error.message();
        m_active = false;
    }
}

void ReportScript::start()
{
    // The main block runs before OnStartReport inside one run, so a fault in the main block also
    // skips the handler.
    run([this] {
        m_interpreter->runMain();
        const QString handler = m_template.reportEventHandler(u"OnStartReport");
        if (m_interpreter->hasProcedure(handler))
            m_interpreter->callProcedure(handler, QStringLiteral("Report"));
    });
}

bool ReportScript::handles(const XmlElement *element, QStringView event) const
{
    // False once the script has stopped, for a null element, or when the event attribute is empty
    // or names no procedure.
    if (!m_active || !element)
        return false;
    const QString handler = element->attribute(event).trimmed();
    return !handler.isEmpty() && m_interpreter->hasProcedure(handler);
}

void ReportScript::fire(const XmlElement *element, QStringView event, const QString &senderName,
                        int page, int line)
{
    if (!handles(element, event))
        return;
    const QString handler = element->attribute(event).trimmed();
    run([&] {
        // Page and line are set before the call, so the handler sees the current position.
        m_interpreter->context().page = page;
        m_interpreter->context().line = line;
        m_interpreter->callProcedure(handler, senderName);
    });
}

void ReportScript::finish()
{
    // Calls OnStopReport only if the script is still active and the template names a handler that
    // exists.
    run([this] {
        const QString handler = m_template.reportEventHandler(u"OnStopReport");
        if (m_interpreter->hasProcedure(handler))
            m_interpreter->callProcedure(handler, QStringLiteral("Report"));
    });
}

QStringList scriptFaults(const Template &reportTemplate)
{
    const QString text = reportTemplate.scriptText();
    if (text.trimmed().isEmpty())
        return {};
    // Works on a copy with no template variables and an empty context, so checking never changes
    // the template.
    std::vector<Page> pages = reportTemplate.pages();
    TemplateScriptHost host(pages, {});
    script::ScriptInterpreter interpreter(host, EvaluationContext {});
    try {
        interpreter.load(text, reportTemplate.scriptLanguage());
    } catch (const Error &error) {
        // A load failure yields that one message; otherwise the result is whatever check()
        // reports.
        return {error.message()};
    }
    return interpreter.check();
}

} // namespace pesavanti::labels
