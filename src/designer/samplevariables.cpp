/*
 * Holds the fixed list of station variables with sample values and relates it to a template's own
 * variables. It lists both for the designer and looks up values for previews. It also finds which
 * station variables the template's texts, expressions, RTF and script mention, and declares those
 * the template lacks with their samples. Each function reads the list in its fixed order.
 */
#include "designer/samplevariables.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace pesavanti::designer {

const QList<ListedVariable> &stationVariables()
{
    // The third field marks a station variable; listedVariables passes false for the template's
    // own variables.
    static const QList<ListedVariable> variables {
        {QStringLiteral("PREFIJO_PRE"), QStringLiteral("'20'"), true},
        {QStringLiteral("PREFIJO_PE"), QStringLiteral("'21'"), true},
        {QStringLiteral("CLAVE_ART"), QStringLiteral("'1001'"), true},
        {QStringLiteral("NOMBRE_ART"), QStringLiteral("'Queso Oaxaca'"), true},
        {QStringLiteral("PRECIO_ART"), QStringLiteral("'35.50'"), true},
        {QStringLiteral("PRECIO_ART_COD"), QStringLiteral("'003550'"), true},
        {QStringLiteral("PESO_ART"), QStringLiteral("'1.234'"), true},
        {QStringLiteral("PESO_ART_COD"), QStringLiteral("'01234'"), true},
        {QStringLiteral("TOTAL_ART"), QStringLiteral("'43.81'"), true},
    };
    return variables;
}

QList<ListedVariable> listedVariables(const labels::Template &reportTemplate)
{
    QList<ListedVariable> listed;
    for (ListedVariable variable : stationVariables()) {
        // A value the template declares replaces the sample shown.
        variable.value = reportTemplate.variableValue(variable.name).value_or(variable.value);
        listed << variable;
    }
    // The template's other variables follow, except categories and names that match a station
    // variable in any case, since those are already listed.
    for (const labels::Variable &own : reportTemplate.variables()) {
        if (own.isCategory())
            continue;
        const bool isStation
            = std::any_of(listed.cbegin(), listed.cend(), [&own](const ListedVariable &variable) {
                  return variable.name.compare(own.name, Qt::CaseInsensitive) == 0;
              });
        if (!isStation)
            listed << ListedVariable {own.name, own.value, false};
    }
    return listed;
}

labels::VariableLookup sampleLookup(const labels::Template &reportTemplate)
{
    // Holds a reference to the template, so it must not outlive it. The template's value comes
    // first, then the station sample matched case-insensitively; any other name gives nullopt.
    return [&reportTemplate](const QString &name) -> std::optional<QString> {
        if (const std::optional<QString> own = reportTemplate.variableValue(name))
            return own;
        for (const ListedVariable &variable : stationVariables()) {
            if (variable.name.compare(name, Qt::CaseInsensitive) == 0)
                return variable.value;
        }
        return std::nullopt;
    };
}

namespace {

void collectWords(const labels::ReportObject &object, QSet<QString> &words)
{
    // Matches identifier-shaped words and upper-cases them, so "[peso_art] kg" yields PESO_ART and
    // KG. RTF bytes are read as Latin-1.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    for (const QString &text : {object.text, object.expression, QString::fromLatin1(object.rtf)}) {
        for (const QRegularExpressionMatch &match : word.globalMatch(text))
            words.insert(match.captured().toUpper());
    }
    // Recurses into cells so nested objects count too.
    for (const labels::ReportObject &cell : object.cells)
        collectWords(cell, words);
}

} // namespace

QStringList stationVariablesUsed(const labels::Template &reportTemplate)
{
    QSet<QString> words;
    for (const labels::Page &page : reportTemplate.pages()) {
        for (const labels::Band &band : page.bands) {
            for (const labels::ReportObject &object : band.objects)
                collectWords(object, words);
        }
        for (const labels::ReportObject &object : page.objects)
            collectWords(object, words);
    }
    // Wraps the script in a throwaway object so that the same word scan applies to it.
    labels::ReportObject script;
    script.text = reportTemplate.scriptText();
    collectWords(script, words);
    QStringList used;
    // Returns names in the fixed list's order, each at most once. Exact matching works because the
    // words were upper-cased.
    for (const ListedVariable &variable : stationVariables()) {
        if (words.contains(variable.name))
            used << variable.name;
    }
    return used;
}

QStringList undeclaredStationVariables(const labels::Template &reportTemplate)
{
    QStringList missing;
    for (const QString &name : stationVariablesUsed(reportTemplate)) {
        // A used name counts as missing when the template gives no value for it.
        if (!reportTemplate.variableValue(name))
            missing << name;
    }
    return missing;
}

QList<ListedVariable> missingStationSamples(const labels::Template &reportTemplate)
{
    const QStringList missing = undeclaredStationVariables(reportTemplate);
    QList<ListedVariable> samples;
    for (const ListedVariable &variable : stationVariables()) {
        if (missing.contains(variable.name))
            samples << variable;
    }
    return samples;
}

QStringList declareStationVariables(labels::Template &reportTemplate)
{
    QStringList declared;
    // Declares each missing variable with its sample, in list order, and returns the names
    // declared.
    for (const ListedVariable &sample : missingStationSamples(reportTemplate)) {
        reportTemplate.setVariable(sample.name, sample.value);
        declared << sample.name;
    }
    return declared;
}

} // namespace pesavanti::designer
