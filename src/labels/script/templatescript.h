#pragma once

// Template scripts (labels/script/): the script language (parser,
// interpreter) and its binding to the template's pages, bands and objects.
// Uses the model and expressions.

#include "labels/expr/expression.h"
#include "labels/model/template.h"
#include "labels/script/scripthost.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

namespace pesavanti::labels {

namespace script {
class ScriptInterpreter;
}

// The pages, bands and objects of a report as script values, over pages the
// script may change (a working copy of the template's). Names are compared
// without regard to letter case; "Report" is the report itself.
//
// Properties of objects: Name, Text, Memo.Text (lines joined by CR LF),
// Memo.Count, Visible, Left, Top, Width, Height (pixels at 96 dpi), Font.Name,
// Font.Size (points), Font.Height, Font.Color, Font.Style, Color, Frame.Typ,
// Frame.Color, Frame.Width, HAlign, VAlign, WordWrap, Rotation,
// AllowExpressions, Checked, Expression, CalcCheckSum, ShowText, Zoom; methods
// Memo.Add(text) and Memo.Clear. Bands: Name, Visible, Left, Top, Width,
// Height, RowCount. Pages: Name, Visible.
// Variables the script sets are kept here and read before the template's.
class TemplateScriptHost : public script::ScriptHost {
public:
    TemplateScriptHost(std::vector<Page> &pages, VariableLookup templateVariables);

    bool hasObject(const QString &name) const override;
    std::optional<QVariant> property(const QString &object, const QString &path) override;
    bool setProperty(const QString &object, const QString &path, const QVariant &value) override;
    std::optional<QVariant> callMethod(const QString &object, const QString &path,
                                       const QVariantList &arguments) override;
    void setVariable(const QString &name, const QString &expression) override;

    // The template's variables with those the script set over them.
    VariableLookup variables() const;

private:
    struct Item {
        Page *page = nullptr;
        Band *band = nullptr;
        ReportObject *object = nullptr;
    };
    void index(ReportObject &object);
    Item find(const QString &name) const;

    QHash<QString, Item> m_items; // by lower-case name
    VariableLookup m_templateVariables;
    std::shared_ptr<QHash<QString, QString>> m_setVariables; // lower-case name → expression
};

// A template's script while its report is prepared: the main block before
// the report is built, then the procedures that pages, bands and objects
// name in their events. The preparation reads the pages through pages(),
// which the script may change. The first fault (a script outside the
// subset, an error while running, a loop that does not end) stops the
// script: its message ("Script, línea L, columna C: ...") is kept in
// errors() and the report is built without further events, so that it
// shows in preview but is not printed.
// A script without statements in its main block and without procedures
// that events name costs no copy of the pages and runs nothing.
class ReportScript {
public:
    ReportScript(const Template &reportTemplate, const EvaluationContext &context);
    ~ReportScript();
    ReportScript(const ReportScript &) = delete;
    ReportScript &operator=(const ReportScript &) = delete;

    const std::vector<Page> &pages() const;
    // What expressions of the report read as variables.
    VariableLookup variables() const;

    // Runs the main block and the report's OnStartReport.
    void start();
    // Runs the procedure that `element`'s `event` attribute names, if the
    // script has it, with the page and data row expressions then see.
    void fire(const XmlElement *element, QStringView event, const QString &senderName, int page,
              int line);
    // Whether `element`'s `event` names a procedure that will run.
    bool handles(const XmlElement *element, QStringView event) const;
    // The report's OnStopReport.
    void finish();

    QStringList errors() const { return m_errors; }

private:
    void run(const std::function<void()> &action);
    bool runsAnything(const script::ScriptInterpreter &script) const;

    const Template &m_template;
    std::vector<Page> m_pages;
    std::unique_ptr<TemplateScriptHost> m_host;
    std::unique_ptr<script::ScriptInterpreter> m_interpreter;
    VariableLookup m_variables;
    bool m_active = false;
    QStringList m_errors;
};

// What a template maker is told of the script without running it: the
// load fault, or the names and functions its routines use that a script
// cannot reach ("Script, línea L, columna C: ..." each).
QStringList scriptFaults(const Template &reportTemplate);

} // namespace pesavanti::labels
