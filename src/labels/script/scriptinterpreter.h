#pragma once

#include "labels/expr/expression.h"
#include "labels/script/scriptast.h"
#include "labels/script/scripthost.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace pesavanti::labels::script {

// Runs a template's script (ScriptLanguage "PascalScript", the root's
// ScriptText) against a report being prepared: its main block once before
// the report is built, its procedures when objects' events name them.
//
// Expressions in the script are those of templates: the same operators and
// functions, <NAME> and <DS."FIELD"> read through `context`, plus the
// script's own variables, routines and objects, Set/Get,
// Report.Variables['NAME'], Inc/Dec, Delete/Insert, colour and enumeration
// constants (scripthost.h).
//
// Every fault throws pesavanti::Error "Script, línea L, columna C: <reason>."
// naming the place in the script: a text outside the subset when loading, an
// unknown name, function, property or method when it is reached, a value an
// operation refuses, and work beyond the step budget (a loop or recursion
// that does not end). Nothing of the file system, the network or the process
// is reachable from a script.
class ScriptInterpreter {
public:
    // Statements, loop turns, calls and values computed a script may take
    // over the interpreter's life (all events of one report included).
    static constexpr qint64 DefaultSteps = 1'000'000;
    static constexpr int MaxCallDepth = 32;

    ScriptInterpreter(ScriptHost &host, EvaluationContext context);
    ~ScriptInterpreter();
    ScriptInterpreter(const ScriptInterpreter &) = delete;
    ScriptInterpreter &operator=(const ScriptInterpreter &) = delete;

    // Reads the script and sets its global variables. An empty text, or the
    // empty program a designer writes into a new report, is fine in any
    // language; any other program in a language other than PascalScript is
    // refused.
    void load(const QString &scriptText, const QString &language = QStringLiteral("PascalScript"));

    // Whether the main block holds statements.
    bool hasMain() const;
    void runMain();
    bool hasProcedure(const QString &name) const;
    // Runs an event handler; `senderName` is the object whose event it is,
    // given as the procedure's parameter (Sender: TfrxComponent).
    void callProcedure(const QString &name, const QString &senderName);

    // What would fail if the script's routines ran, without running them:
    // names that are not declared, functions and methods that are not
    // admitted ("Script, línea L, columna C: ..." each, in the script's
    // order). Properties and methods of objects are not looked at.
    QStringList check() const;

    // The context expressions read (page, line, ... may change between
    // events). Variables set by the script are seen over its `variables`.
    EvaluationContext &context();
    void setStepBudget(qint64 steps);

private:
    class Runner;
    ScriptHost &m_host;
    EvaluationContext m_context;
    // Parsed programs are shared: a template prints the same script all day.
    std::shared_ptr<const Program> m_program;
    std::unique_ptr<Runner> m_runner;
    qint64 m_stepBudget = DefaultSteps;
};

} // namespace pesavanti::labels::script
