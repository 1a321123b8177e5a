#include "labels/script/scriptinterpreter.h"

#include "common/error.h"
#include "common/numberformat.h"
#include "labels/expr/expressionfunctions.h"
#include "labels/expr/expressionoperators.h"
#include "labels/script/scriptparser.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace pesavanti::labels::script {

using expr::EvalError;

namespace {

using Slot = std::shared_ptr<QVariant>;

// Variables of one routine call (or the program's globals).
struct Frame {
    QHash<QString, Slot> vars; // by lower-case name
    QSet<QString> constants;
    const Routine *routine = nullptr;
};

// How a statement ends: on to the next, or leaving a loop or the routine.
enum class Flow { Next, Break, Continue, Exit };

struct Constant {
    const char *name;
    double value;
};

// Delphi TColor values (0x00BBGGRR).
constexpr Constant colours[]
    = {{"clBlack", 0x000000},    {"clMaroon", 0x000080},     {"clGreen", 0x008000},
       {"clOlive", 0x008080},    {"clNavy", 0x800000},       {"clPurple", 0x800080},
       {"clTeal", 0x808000},     {"clGray", 0x808080},       {"clGrey", 0x808080},
       {"clSilver", 0xC0C0C0},   {"clRed", 0x0000FF},        {"clLime", 0x00FF00},
       {"clYellow", 0x00FFFF},   {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},
       {"clAqua", 0xFFFF00},     {"clWhite", 0xFFFFFF},      {"clLtGray", 0xC0C0C0},
       {"clDkGray", 0x808080},   {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
       {"clCream", 0xF0FBFF},    {"clMedGray", 0xA4A0A0},    {"clNone", 0x1FFFFFFF},
       {"clDefault", 0x20000000}};

// Enumeration members, given as their names.
constexpr const char *enumerations[]
    = {"haLeft",    "haRight",      "haCenter", "haBlock",     "vaTop",       "vaBottom",
       "vaCenter",  "fsBold",       "fsItalic", "fsUnderline", "fsStrikeOut", "ftLeft",
       "ftRight",   "ftTop",        "ftBottom", "fsSolid",     "fsDash",      "fsDot",
       "fsDashDot", "fsDashDotDot", "fsDouble", "fsAltDot",    "fsSquare"};

std::optional<QVariant> constant(const QString &name)
{
    for (const Constant &c : colours) {
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return QVariant(c.value);
    }
    for (const char *e : enumerations) {
        if (name.compare(QLatin1String(e), Qt::CaseInsensitive) == 0)
            return QVariant(QString::fromLatin1(e));
    }
    const QString lower = name.toLower();
    if (lower == QLatin1String("true"))
        return QVariant(true);
    if (lower == QLatin1String("false"))
        return QVariant(false);
    if (lower == QLatin1String("null") || lower == QLatin1String("nil"))
        return QVariant();
    return std::nullopt;
}

// Functions that would reach beyond the report: named so that the message
// says they are refused, not merely unknown.
bool isForbidden(const QString &name)
{
    static const QStringList names = {QStringLiteral("CreateOleObject"),
                                      QStringLiteral("GetActiveOleObject"),
                                      QStringLiteral("ShellExecute"),
                                      QStringLiteral("WinExec"),
                                      QStringLiteral("FileExists"),
                                      QStringLiteral("DeleteFile"),
                                      QStringLiteral("LoadFromFile"),
                                      QStringLiteral("SaveToFile"),
                                      QStringLiteral("ShowMessage"),
                                      QStringLiteral("MessageDlg"),
                                      QStringLiteral("InputBox"),
                                      QStringLiteral("CreateObject"),
                                      QStringLiteral("Halt"),
                                      QStringLiteral("Sleep")};
    for (const QString &forbidden : names) {
        if (name.compare(forbidden, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isSystemVariable(const QString &name)
{
    for (const char *system : {"Page", "TotalPages", "Line", "Date", "Time", "Now", "Value"}) {
        if (name.compare(QLatin1String(system), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isObject(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<ObjectRef>();
}

bool sameName(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// A value written as an expression, as report variables hold them: texts
// stay as they are (their content is read as an expression, so a text
// constant is written in apostrophes), numbers and booleans as constants.
QString asExpression(const QVariant &value)
{
    if (expr::isNumber(value))
        return numbers::formatGeneral(value.toDouble());
    if (expr::isBool(value))
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (expr::isDate(value))
        return numbers::formatGeneral(value.value<DateTimeValue>().days);
    return valueToText(value);
}

QString typeLower(const QString &type)
{
    QString t = type.toLower();
    if (t.startsWith(QLatin1String("const ")))
        t = t.mid(6);
    return t;
}

bool isIntegerType(const QString &t)
{
    for (const char *name : {"integer", "longint", "int64", "cardinal", "word", "byte", "smallint",
                             "shortint", "longword"}) {
        if (t == QLatin1String(name))
            return true;
    }
    return false;
}

bool isFloatType(const QString &t)
{
    for (const char *name : {"double", "real", "extended", "single", "currency"})
        if (t == QLatin1String(name))
            return true;
    return false;
}

bool isTextType(const QString &t)
{
    for (const char *name : {"string", "char", "widestring", "ansistring", "unicodestring",
                             "widechar", "ansichar", "shortstring"})
        if (t == QLatin1String(name))
            return true;
    return false;
}

} // namespace

namespace {

// Reads a program without running it and lists the names it cannot resolve
// and what it calls that is refused: what would fail if its routines ran.
// Properties and methods of objects are the host's and are not looked at.
class Checker {
public:
    Checker(const Program &program, const ScriptHost &host, const EvaluationContext &context)
        : m_program(program), m_host(host), m_context(context)
    {
    }

    QStringList run()
    {
        QSet<QString> globals;
        for (const VarDecl &d : m_program.globals)
            globals.insert(d.name.toLower());
        m_scope = globals;
        for (const VarDecl &d : m_program.globals)
            if (d.initial)
                expression(*d.initial);
        std::vector<const Routine *> routines;
        for (const auto &routine : m_program.routines)
            routines.push_back(routine.get());
        std::sort(routines.begin(), routines.end(),
                  [](const Routine *a, const Routine *b) { return a->pos.line < b->pos.line; });
        for (const Routine *routine : routines) {
            m_scope = globals;
            for (const Parameter &p : routine->parameters)
                m_scope.insert(p.name.toLower());
            for (const VarDecl &d : routine->locals)
                m_scope.insert(d.name.toLower());
            if (routine->isFunction) {
                m_scope.insert(QStringLiteral("result"));
                m_scope.insert(routine->name.toLower());
            }
            for (const VarDecl &d : routine->locals)
                if (d.initial)
                    expression(*d.initial);
            statement(*routine->body);
        }
        m_scope = globals;
        if (m_program.main)
            statement(*m_program.main);
        return m_faults;
    }

private:
    void fault(const SourcePos &pos, const QString &reason)
    {
        const QString message = faultMessage({pos, reason});
        if (!m_faults.contains(message))
            m_faults += message;
    }

    bool known(const QString &name) const
    {
        return m_scope.contains(name.toLower()) || m_program.routines.contains(name.toLower())
            || constant(name) || m_host.hasObject(name) || expr::isFunction(name)
            || isSystemVariable(name) || (m_context.variables && m_context.variables(name));
    }

    void statement(const Stmt &stmt)
    {
        if (stmt.kind == Stmt::Assign && stmt.target->kind == Expr::Name) {
            if (!m_scope.contains(stmt.target->text.toLower()))
                fault(stmt.target->pos,
                      QStringLiteral("la variable «%1» no está declarada").arg(stmt.target->text));
        } else if (stmt.kind == Stmt::Call && stmt.value->kind == Expr::Name) {
            const QString &name = stmt.value->text;
            if (isForbidden(name)
                || !(m_scope.contains(name.toLower()) || m_program.routines.contains(name.toLower())
                     || expr::isFunction(name)))
                fault(stmt.value->pos,
                      QStringLiteral("el procedimiento «%1» no está admitido").arg(name));
        } else if (stmt.target) {
            expression(*stmt.target);
        }
        if (stmt.value && !(stmt.kind == Stmt::Call && stmt.value->kind == Expr::Name))
            expression(*stmt.value);
        if (stmt.limit)
            expression(*stmt.limit);
        for (const StmtPtr &s : stmt.body)
            if (s)
                statement(*s);
        for (const CaseArm &arm : stmt.arms) {
            for (const ExprPtr &label : arm.labels)
                expression(*label);
            statement(*arm.statement);
        }
    }

    void expression(const Expr &e)
    {
        switch (e.kind) {
        case Expr::Name:
            if (!known(e.text))
                fault(e.pos, QStringLiteral("el identificador «%1» no está declarado").arg(e.text));
            return;
        case Expr::Member: {
            if (isForbidden(e.text))
                fault(e.pos, QStringLiteral("el método «%1» no está admitido").arg(e.text));
            const Expr &base = *e.items[0];
            if (base.kind == Expr::Name && !known(base.text))
                fault(base.pos, QStringLiteral("el objeto «%1» no existe").arg(base.text));
            else
                expression(base);
            return;
        }
        case Expr::Call: {
            const Expr &callee = *e.items[0];
            for (std::size_t i = 1; i < e.items.size(); ++i)
                expression(*e.items[i]);
            if (callee.kind != Expr::Name) {
                expression(callee);
                return;
            }
            const QString &name = callee.text;
            static const QRegularExpression cast(QStringLiteral("^Tfrx[A-Za-z0-9]+$"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const bool builtin = m_program.routines.contains(name.toLower())
                || expr::isFunction(name) || cast.match(name).hasMatch();
            bool ours = false;
            for (const char *routine : {"Set", "Get", "IIF", "Inc", "Dec", "Delete", "Insert"})
                ours = ours || sameName(name, routine);
            if (isForbidden(name) || !(builtin || ours))
                fault(callee.pos, QStringLiteral("la función «%1» no está admitida").arg(name));
            return;
        }
        default:
            for (const ExprPtr &item : e.items)
                expression(*item);
        }
    }

    const Program &m_program;
    const ScriptHost &m_host;
    const EvaluationContext &m_context;
    QSet<QString> m_scope;
    QStringList m_faults;
};

} // namespace

class ScriptInterpreter::Runner {
public:
    Runner(ScriptHost &host, EvaluationContext &context, const Program &program)
        : m_host(host), m_context(context), m_program(program)
    {
    }

    qint64 steps = DefaultSteps;
    qint64 limit = DefaultSteps;

    void initialiseGlobals() { declare(m_globals, m_program.globals); }

    void runMain()
    {
        if (m_program.main)
            run(*m_program.main);
    }

    void call(const Routine &routine, const QString &sender)
    {
        std::vector<Slot> arguments;
        for (std::size_t i = 0; i < routine.parameters.size(); ++i) {
            if (i > 0)
                fail(routine.pos,
                     QStringLiteral("«%1» atiende un evento y solo puede tener el parámetro "
                                    "Sender")
                         .arg(routine.name));
            arguments.push_back(
                std::make_shared<QVariant>(QVariant::fromValue(ObjectRef {sender})));
        }
        invoke(routine, std::move(arguments), routine.pos);
    }

    // Variables the script set, seen by expressions over the context's.
    QHash<QString, QString> setVariables;

private:
    [[noreturn]] static void fail(const SourcePos &pos, const QString &reason)
    {
        throw ScriptFault {pos, reason};
    }

    void spend(const SourcePos &pos)
    {
        if (--steps < 0)
            fail(pos,
                 QStringLiteral("el script se detuvo tras %1 pasos: un bucle o una "
                                "recursión no termina")
                     .arg(limit));
    }

    // --- variables ---

    QVariant initialValue(const QString &type)
    {
        const QString t = typeLower(type);
        if (isIntegerType(t) || isFloatType(t))
            return 0.0;
        if (isTextType(t))
            return QString();
        if (t == QLatin1String("boolean"))
            return false;
        if (t == QLatin1String("tdatetime") || t == QLatin1String("tdate")
            || t == QLatin1String("ttime"))
            return QVariant::fromValue(DateTimeValue {0});
        return QVariant(); // Variant, objects
    }

    // A value converted for a variable of a declared type, as variants are.
    QVariant coerce(const QVariant &value, const QString &type, const SourcePos &pos)
    {
        const QString t = typeLower(type);
        const auto refuse = [&] {
            fail(pos,
                 QStringLiteral("no se puede guardar «%1» en una variable de tipo %2")
                     .arg(valueToText(value).left(60), type));
        };
        if (isIntegerType(t) || isFloatType(t)) {
            if (expr::isBool(value) || isObject(value) || expr::isList(value))
                refuse();
            const std::optional<double> x = expr::toNumber(value);
            if (!x)
                refuse();
            if (isIntegerType(t)) {
                if (!std::isfinite(*x) || std::fabs(*x) > 9.0e15)
                    refuse();
                return expr::bankersRound(*x) + 0.0;
            }
            return *x;
        }
        if (isTextType(t)) {
            if (isObject(value) || expr::isList(value))
                refuse();
            return valueToText(value);
        }
        if (t == QLatin1String("boolean")) {
            const std::optional<bool> b = expr::toBool(value);
            if (!b)
                refuse();
            return *b;
        }
        return value;
    }

    void declare(Frame &frame, const std::vector<VarDecl> &declarations)
    {
        for (const VarDecl &declaration : declarations) {
            const QString key = declaration.name.toLower();
            if (frame.vars.contains(key))
                fail(declaration.pos,
                     QStringLiteral("«%1» ya está declarado").arg(declaration.name));
            const bool isConstant = declaration.type.startsWith(QLatin1String("const "));
            QVariant value = initialValue(declaration.type);
            if (declaration.initial) {
                value = eval(*declaration.initial);
                if (!declaration.type.isEmpty())
                    value = coerce(value, declaration.type, declaration.pos);
            }
            frame.vars.insert(key, std::make_shared<QVariant>(value));
            if (isConstant)
                frame.constants.insert(key);
        }
    }

    // The variable a name stands for: a local, a parameter, Result, the
    // function's own name, or a global.
    Slot *findSlot(const QString &name, bool *constant = nullptr)
    {
        const QString key = name.toLower();
        for (Frame *frame : {m_frame, &m_globals}) {
            if (!frame)
                continue;
            if (frame->routine && frame->routine->isFunction
                && frame->routine->name.compare(name, Qt::CaseInsensitive) == 0)
                if (auto it = frame->vars.find(QStringLiteral("result")); it != frame->vars.end())
                    return &*it;
            if (auto it = frame->vars.find(key); it != frame->vars.end()) {
                if (constant)
                    *constant = frame->constants.contains(key);
                return &*it;
            }
        }
        return nullptr;
    }

    const Routine *routineNamed(const QString &name) const
    {
        const auto it = m_program.routines.constFind(name.toLower());
        return it == m_program.routines.constEnd() ? nullptr : it->get();
    }

    // --- statements ---

    Flow run(const Stmt &stmt)
    {
        spend(stmt.pos);
        switch (stmt.kind) {
        case Stmt::Empty:
            return Flow::Next;
        case Stmt::Block:
            return runAll(stmt.body);
        case Stmt::Repeat: {
            const LoopScope scope(m_loops);
            for (;;) {
                const Flow flow = runAll(stmt.body);
                if (flow == Flow::Break)
                    return Flow::Next;
                if (flow == Flow::Exit)
                    return flow;
                if (condition(*stmt.value))
                    return Flow::Next;
                spend(stmt.pos);
            }
        }
        case Stmt::Assign:
            assign(*stmt.target, eval(*stmt.value));
            return Flow::Next;
        case Stmt::Call:
            callStatement(*stmt.value);
            return Flow::Next;
        case Stmt::If:
            if (condition(*stmt.value))
                return run(*stmt.body[0]);
            return stmt.body.size() > 1 ? run(*stmt.body[1]) : Flow::Next;
        case Stmt::While: {
            const LoopScope scope(m_loops);
            while (condition(*stmt.value)) {
                const Flow flow = run(*stmt.body[0]);
                if (flow == Flow::Break)
                    break;
                if (flow == Flow::Exit)
                    return flow;
            }
            return Flow::Next;
        }
        case Stmt::For:
            return runFor(stmt);
        case Stmt::Case:
            return runCase(stmt);
        case Stmt::Exit:
            if (stmt.value) {
                Slot *result = m_frame ? findSlot(QStringLiteral("Result")) : nullptr;
                if (!result || !m_frame->routine || !m_frame->routine->isFunction)
                    fail(stmt.pos, QStringLiteral("Exit con un valor solo vale en una función"));
                **result = eval(*stmt.value);
            }
            return Flow::Exit;
        case Stmt::Break:
        case Stmt::Continue:
            if (m_loops == 0)
                fail(stmt.pos,
                     QStringLiteral("«%1» solo vale dentro de un bucle")
                         .arg(stmt.kind == Stmt::Break ? QStringLiteral("Break")
                                                       : QStringLiteral("Continue")));
            return stmt.kind == Stmt::Break ? Flow::Break : Flow::Continue;
        }
        return Flow::Next;
    }

    Flow runAll(const std::vector<StmtPtr> &statements)
    {
        for (const StmtPtr &statement : statements) {
            const Flow flow = run(*statement);
            if (flow != Flow::Next)
                return flow;
        }
        return Flow::Next;
    }

    struct LoopScope {
        int &loops;
        explicit LoopScope(int &l) : loops(l) { ++loops; }
        ~LoopScope() { --loops; }
    };

    Flow runFor(const Stmt &stmt)
    {
        const LoopScope scope(m_loops);
        const auto bound = [this](const Expr &e) {
            const QVariant value = eval(e);
            const std::optional<double> x
                = expr::isNumber(value) ? expr::toNumber(value) : std::nullopt;
            if (!x || !std::isfinite(*x) || std::fabs(*x) > 9.0e15)
                fail(e.pos,
                     QStringLiteral("los límites de un «for» deben ser números enteros, "
                                    "no «%1»")
                         .arg(valueToText(value).left(60)));
            return qint64(expr::bankersRound(*x));
        };
        const qint64 from = bound(*stmt.value);
        const qint64 to = bound(*stmt.limit);
        const qint64 step = stmt.downTo ? -1 : 1;
        for (qint64 i = from; stmt.downTo ? i >= to : i <= to; i += step) {
            assign(*stmt.target, double(i));
            const Flow flow = run(*stmt.body[0]);
            if (flow == Flow::Break)
                break;
            if (flow == Flow::Exit)
                return flow;
        }
        return Flow::Next;
    }

    Flow runCase(const Stmt &stmt)
    {
        const QVariant selector = eval(*stmt.value);
        for (const CaseArm &arm : stmt.arms) {
            for (const ExprPtr &label : arm.labels) {
                bool matches = false;
                if (label->kind == Expr::Range) {
                    matches = truth(binary(QStringLiteral(">="), selector, eval(*label->items[0]),
                                           label->pos),
                                    label->pos)
                        && truth(binary(QStringLiteral("<="), selector, eval(*label->items[1]),
                                        label->pos),
                                 label->pos);
                } else {
                    matches = truth(binary(QStringLiteral("="), selector, eval(*label), label->pos),
                                    label->pos);
                }
                if (matches)
                    return run(*arm.statement);
            }
        }
        return runAll(stmt.body);
    }

    bool truth(const QVariant &value, const SourcePos &pos)
    {
        const std::optional<bool> b = expr::isBool(value) ? expr::toBool(value) : std::nullopt;
        if (!b)
            fail(pos,
                 QStringLiteral("se esperaba una condición (verdadero o falso), no «%1»")
                     .arg(valueToText(value).left(60)));
        return *b;
    }

    bool condition(const Expr &e)
    {
        const QVariant value = eval(e);
        // Loops draw on the budget at each test of their condition.
        spend(e.pos);
        if (expr::isNull(value))
            return false;
        return truth(value, e.pos);
    }

    void callStatement(const Expr &e)
    {
        if (e.kind == Expr::Member) {
            callMethod(e, {}, e.pos);
            return;
        }
        if (e.kind == Expr::Name) {
            if (const Routine *routine = routineNamed(e.text)) {
                invokeWith(*routine, {}, e.pos);
                return;
            }
            if (isForbidden(e.text) || (!expr::isFunction(e.text) && !findSlot(e.text)))
                fail(e.pos, QStringLiteral("el procedimiento «%1» no está admitido").arg(e.text));
        }
        eval(e);
    }

    // --- assignment ---

    void assign(const Expr &target, const QVariant &value)
    {
        switch (target.kind) {
        case Expr::Name: {
            bool isConstant = false;
            Slot *slot = findSlot(target.text, &isConstant);
            if (!slot) {
                if (m_host.hasObject(target.text))
                    fail(target.pos,
                         QStringLiteral("no se puede asignar un valor al objeto «%1»")
                             .arg(target.text));
                fail(target.pos,
                     QStringLiteral("la variable «%1» no está declarada").arg(target.text));
            }
            if (isConstant)
                fail(
                    target.pos,
                    QStringLiteral("«%1» es una constante y no se puede cambiar").arg(target.text));
            **slot = coerce(value, declaredType(target.text), target.pos);
            return;
        }
        case Expr::Member: {
            const auto [object, path] = objectPath(target);
            try {
                if (!m_host.setProperty(object, path, value))
                    fail(target.pos,
                         QStringLiteral("la propiedad «%1» de «%2» no existe o no se puede cambiar")
                             .arg(path, object));
            } catch (const EvalError &error) {
                fail(target.pos, error.reason);
            }
            return;
        }
        case Expr::Index: {
            const Expr &base = *target.items[0];
            if (isVariables(base)) {
                setVariable(target, eval(*target.items.at(1)), value);
                return;
            }
            if (base.kind == Expr::Name && target.items.size() == 2) {
                Slot *slot = findSlot(base.text);
                if (slot && expr::isText(**slot)) {
                    QString text = (*slot)->toString();
                    const qsizetype at = textIndex(text, eval(*target.items[1]), target.pos);
                    const QString character = valueToText(value);
                    if (character.size() != 1)
                        fail(target.pos,
                             QStringLiteral("en una posición de un texto va un solo carácter"));
                    text[at] = character[0];
                    **slot = text;
                    return;
                }
            }
            fail(target.pos, QStringLiteral("no se puede asignar a este índice"));
        }
        case Expr::Bracketed:
            fail(target.pos,
                 QStringLiteral("una variable del informe se cambia con Set('%1', "
                                "valor) o Report.Variables['%1']")
                     .arg(target.text));
        default:
            fail(target.pos, QStringLiteral("no se puede asignar un valor aquí"));
        }
    }

    QString declaredType(const QString &name) const
    {
        const auto find
            = [&name](const std::vector<VarDecl> &declarations) -> std::optional<QString> {
            for (const VarDecl &d : declarations) {
                if (d.name.compare(name, Qt::CaseInsensitive) == 0)
                    return d.type;
            }
            return std::nullopt;
        };
        if (m_frame && m_frame->routine) {
            const Routine &r = *m_frame->routine;
            if (sameName(name, "Result") || r.name.compare(name, Qt::CaseInsensitive) == 0)
                return r.isFunction ? r.resultType : QString();
            for (const Parameter &p : r.parameters) {
                if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                    return p.type;
            }
            if (const auto type = find(r.locals))
                return *type;
        }
        return find(m_program.globals).value_or(QString());
    }

    qsizetype textIndex(const QString &text, const QVariant &index, const SourcePos &pos)
    {
        const std::optional<double> x
            = expr::isNumber(index) ? expr::toNumber(index) : std::nullopt;
        if (!x || *x < 1 || *x > double(text.size()) || *x != std::trunc(*x))
            fail(pos,
                 QStringLiteral("la posición %1 está fuera del texto (de %2 caracteres)")
                     .arg(valueToText(index).left(20))
                     .arg(text.size()));
        return qsizetype(*x) - 1;
    }

    // --- objects ---

    bool isVariables(const Expr &e)
    {
        if (e.kind != Expr::Member || !sameName(e.text, "Variables"))
            return false;
        const std::optional<QString> object = objectName(*e.items[0]);
        return object && sameName(*object, "Report");
    }

    // The object a name stands for: a variable holding one, or the
    // template's object of that name.
    std::optional<QString> objectName(const Expr &e)
    {
        if (e.kind == Expr::Name) {
            if (Slot *slot = findSlot(e.text)) {
                if (isObject(**slot))
                    return (*slot)->value<ObjectRef>().name;
                return std::nullopt;
            }
            if (m_host.hasObject(e.text))
                return e.text;
            return std::nullopt;
        }
        if (e.kind == Expr::Call && e.items.size() == 2 && e.items[0]->kind == Expr::Name
            && isTypeCast(e.items[0]->text))
            return objectName(*e.items[1]);
        return std::nullopt;
    }

    // TfrxMemoView(Sender): a cast to one of the engine's object types, which
    // changes nothing here.
    bool isTypeCast(const QString &name) const
    {
        static const QRegularExpression typeName(QStringLiteral("^Tfrx[A-Za-z0-9]+$"),
                                                 QRegularExpression::CaseInsensitiveOption);
        return typeName.match(name).hasMatch() && !routineNamed(name) && !expr::isFunction(name)
            && !m_host.hasObject(name);
    }

    // Memo1.Font.Color: the object and the property path "Font.Color".
    std::pair<QString, QString> objectPath(const Expr &member)
    {
        const Expr &base = *member.items[0];
        if (std::optional<QString> object = objectName(base))
            return {*object, member.text};
        if (base.kind == Expr::Member) {
            auto [object, path] = objectPath(base);
            return {object, path + QLatin1Char('.') + member.text};
        }
        if (base.kind == Expr::Name && !findSlot(base.text))
            fail(base.pos, QStringLiteral("el objeto «%1» no existe").arg(base.text));
        fail(member.pos,
             QStringLiteral("«.%1» se aplica a un valor que no es un objeto").arg(member.text));
    }

    QVariant readMember(const Expr &member)
    {
        const auto [object, path] = objectPath(member);
        try {
            if (std::optional<QVariant> value = m_host.property(object, path))
                return *value;
            if (std::optional<QVariant> value = m_host.callMethod(object, path, {}))
                return *value;
        } catch (const EvalError &error) {
            fail(member.pos, error.reason);
        }
        fail(member.pos,
             QStringLiteral("el objeto «%1» no tiene la propiedad «%2»").arg(object, path));
    }

    QVariant callMethod(const Expr &callee, const QVariantList &arguments, const SourcePos &pos)
    {
        const auto [object, path] = objectPath(callee);
        const QString last = path.section(QLatin1Char('.'), -1);
        if (isForbidden(last))
            fail(pos, QStringLiteral("el método «%1» no está admitido").arg(path));
        try {
            if (std::optional<QVariant> value = m_host.callMethod(object, path, arguments))
                return *value;
        } catch (const EvalError &error) {
            fail(pos, error.reason);
        }
        fail(pos, QStringLiteral("el objeto «%1» no tiene el método «%2»").arg(object, path));
    }

    void setVariable(const Expr &at, const QVariant &name, const QVariant &value)
    {
        if (!expr::isText(name) || name.toString().trimmed().isEmpty())
            fail(at.pos, QStringLiteral("el nombre de una variable del informe debe ser un texto"));
        const QString expression = asExpression(value);
        m_host.setVariable(name.toString(), expression);
        setVariables.insert(name.toString().toLower(), expression);
    }

    QVariant variable(const Expr &at, const QVariant &name)
    {
        if (!expr::isText(name) || name.toString().trimmed().isEmpty())
            fail(at.pos, QStringLiteral("el nombre de una variable del informe debe ser un texto"));
        return bracketed(at, name.toString());
    }

    // --- expressions ---

    QVariant bracketed(const Expr &at, const QString &inside)
    {
        EvaluationContext local = m_context;
        if (!local.budget)
            local.budget = &m_expressionWork;
        try {
            return evaluate(QLatin1Char('<') + inside + QLatin1Char('>'), local);
        } catch (const Error &error) {
            QString reason = error.message();
            if (reason.endsWith(QLatin1Char('.')))
                reason.chop(1);
            if (!reason.isEmpty())
                reason[0] = reason[0].toLower();
            fail(at.pos, reason);
        }
    }

    QVariant binary(const QString &op, const QVariant &left, const QVariant &right,
                    const SourcePos &pos)
    {
        if (isObject(left) || isObject(right)) {
            if (op == QLatin1String("=") || op == QLatin1String("<>")) {
                const bool same = isObject(left) && isObject(right)
                    && left.value<ObjectRef>().name.compare(right.value<ObjectRef>().name,
                                                            Qt::CaseInsensitive)
                        == 0;
                return op == QLatin1String("=") ? same : !same;
            }
            fail(pos, QStringLiteral("«%1» no se aplica a objetos").arg(op));
        }
        if (op == QLatin1String("in")) {
            if (!expr::isList(right))
                fail(pos, QStringLiteral("«in» necesita un conjunto a su derecha"));
            for (const QVariant &member : right.toList()) {
                if (sameMember(left, member))
                    return true;
            }
            return false;
        }
        if (expr::isList(left) && expr::isList(right)) {
            const QVariantList a = left.toList();
            const QVariantList b = right.toList();
            const auto contains = [this](const QVariantList &list, const QVariant &v) {
                for (const QVariant &m : list)
                    if (sameMember(v, m))
                        return true;
                return false;
            };
            if (op == QLatin1String("+")) {
                QVariantList out = a;
                for (const QVariant &m : b)
                    if (!contains(out, m))
                        out += m;
                return out;
            }
            if (op == QLatin1String("-") || op == QLatin1String("*")) {
                QVariantList out;
                for (const QVariant &m : a)
                    if (contains(b, m) == (op == QLatin1String("*")))
                        out += m;
                return out;
            }
            if (op == QLatin1String("=") || op == QLatin1String("<>")) {
                bool same = true;
                for (const QVariant &m : a)
                    same = same && contains(b, m);
                for (const QVariant &m : b)
                    same = same && contains(a, m);
                return op == QLatin1String("=") ? same : !same;
            }
        }
        try {
            return expr::applyBinary(op, left, right);
        } catch (const EvalError &error) {
            fail(pos, error.reason);
        }
    }

    bool sameMember(const QVariant &a, const QVariant &b)
    {
        if (expr::isText(a) && expr::isText(b))
            return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
        try {
            return expr::applyBinary(QStringLiteral("="), a, b).toBool();
        } catch (const EvalError &) {
            return false;
        }
    }

    // Long texts cost steps by their length, so that a loop copying them
    // stops as promptly as any other.
    QVariant eval(const Expr &e)
    {
        QVariant value = evalNode(e);
        if (value.typeId() == QMetaType::QString) {
            const qsizetype size = value.toString().size();
            if (size > 256)
                steps -= size / 256;
        }
        return value;
    }

    QVariant evalNode(const Expr &e)
    {
        spend(e.pos);
        switch (e.kind) {
        case Expr::Constant:
            return e.constant;
        case Expr::Bracketed:
            return bracketed(e, e.text);
        case Expr::Field:
            return bracketed(e, e.text);
        case Expr::Name:
            return name(e);
        case Expr::Member:
            return readMember(e);
        case Expr::Index:
            return index(e);
        case Expr::Call:
            return call(e);
        case Expr::Set: {
            QVariantList members;
            for (const ExprPtr &item : e.items) {
                if (item->kind != Expr::Range) {
                    members += eval(*item);
                    continue;
                }
                const QVariant low = eval(*item->items[0]);
                const QVariant high = eval(*item->items[1]);
                const bool chars = expr::isText(low) && expr::isText(high)
                    && low.toString().size() == 1 && high.toString().size() == 1;
                const std::optional<double> a = chars ? double(low.toString()[0].unicode())
                    : expr::isNumber(low)             ? low.toDouble()
                                                      : std::optional<double>();
                const std::optional<double> b = chars ? double(high.toString()[0].unicode())
                    : expr::isNumber(high)            ? high.toDouble()
                                                      : std::optional<double>();
                if (!a || !b || *b - *a > 65535)
                    fail(item->pos,
                         QStringLiteral("un intervalo va de un carácter o número entero "
                                        "a otro"));
                for (double v = std::trunc(*a); v <= *b; ++v) {
                    spend(item->pos);
                    members += chars ? QVariant(QString(QChar(char16_t(v)))) : QVariant(v);
                }
            }
            return members;
        }
        case Expr::Range:
            fail(e.pos, QStringLiteral("«..» solo vale en un conjunto o en un «case»"));
        case Expr::Unary: {
            const QVariant value = eval(*e.items[0]);
            try {
                return expr::applyUnary(e.text, value);
            } catch (const EvalError &error) {
                fail(e.pos, error.reason);
            }
        }
        case Expr::Binary: {
            const QVariant left = eval(*e.items[0]);
            // Conditions stop as soon as their value is known.
            if ((e.text == QLatin1String("and") || e.text == QLatin1String("or"))
                && expr::isBool(left) && left.toBool() == (e.text == QLatin1String("or")))
                return left;
            return binary(e.text, left, eval(*e.items[1]), e.pos);
        }
        }
        return {};
    }

    QVariant name(const Expr &e)
    {
        if (Slot *slot = findSlot(e.text))
            return **slot;
        if (const Routine *routine = routineNamed(e.text))
            return invokeWith(*routine, {}, e.pos);
        if (std::optional<QVariant> value = constant(e.text))
            return *value;
        if (m_host.hasObject(e.text))
            return QVariant::fromValue(ObjectRef {e.text});
        if (std::optional<QVariant> value = builtin(e.text, {}, e.pos))
            return *value;
        if (expr::isFunction(e.text))
            return library(e.text, {}, e.pos);
        if (isSystemVariable(e.text) || (m_context.variables && m_context.variables(e.text)))
            return bracketed(e, e.text);
        fail(e.pos, QStringLiteral("el identificador «%1» no está declarado").arg(e.text));
    }

    QVariant index(const Expr &e)
    {
        const Expr &base = *e.items[0];
        if (e.items.size() != 2)
            fail(e.pos, QStringLiteral("se esperaba un solo índice"));
        if (isVariables(base))
            return variable(e, eval(*e.items[1]));
        const QVariant value = eval(base);
        if (expr::isText(value)) {
            const QString text = value.toString();
            return QString(text[textIndex(text, eval(*e.items[1]), e.pos)]);
        }
        fail(e.pos, QStringLiteral("solo se puede tomar una posición de un texto"));
    }

    QVariant call(const Expr &e)
    {
        const Expr &callee = *e.items[0];
        if (callee.kind == Expr::Member) {
            QVariantList arguments;
            for (std::size_t i = 1; i < e.items.size(); ++i)
                arguments += eval(*e.items[i]);
            return callMethod(callee, arguments, e.pos);
        }
        if (callee.kind != Expr::Name)
            fail(e.pos, QStringLiteral("esto no se puede llamar"));
        const QString &name = callee.text;
        if (const Routine *routine = routineNamed(name))
            return callRoutine(*routine, e);
        if (isForbidden(name))
            fail(e.pos, QStringLiteral("la función «%1» no está admitida").arg(name));
        if (std::optional<QVariant> value = byReference(name, e))
            return *value;
        if (sameName(name, "IIF")) {
            if (e.items.size() != 4)
                fail(e.pos, QStringLiteral("IIF necesita 3 argumentos"));
            return eval(*e.items[truth(eval(*e.items[1]), e.items[1]->pos) ? 2 : 3]);
        }
        if (isTypeCast(name) && e.items.size() == 2)
            return eval(*e.items[1]);
        QVariantList arguments;
        for (std::size_t i = 1; i < e.items.size(); ++i)
            arguments += eval(*e.items[i]);
        if (std::optional<QVariant> value = builtin(name, arguments, e.pos))
            return *value;
        if (expr::isFunction(name))
            return library(name, arguments, e.pos);
        fail(e.pos, QStringLiteral("la función «%1» no está admitida").arg(name));
    }

    QVariant library(const QString &name, const QVariantList &arguments, const SourcePos &pos)
    {
        try {
            return expr::call(name, arguments, m_context.started);
        } catch (const EvalError &error) {
            fail(pos, error.reason);
        }
    }

    // Set and Get.
    std::optional<QVariant> builtin(const QString &name, const QVariantList &arguments,
                                    const SourcePos &pos)
    {
        const Expr at {Expr::Constant, pos, {}, {}, {}};
        if (sameName(name, "Set")) {
            if (arguments.size() != 2)
                fail(pos, QStringLiteral("Set necesita el nombre de una variable y su valor"));
            setVariable(at, arguments[0], arguments[1]);
            return QVariant();
        }
        if (sameName(name, "Get")) {
            if (arguments.size() != 1)
                fail(pos, QStringLiteral("Get necesita el nombre de una variable"));
            return variable(at, arguments[0]);
        }
        return std::nullopt;
    }

    // The routines that change a variable given to them: Inc, Dec, Delete
    // and Insert.
    std::optional<QVariant> byReference(const QString &name, const Expr &e)
    {
        const std::size_t count = e.items.size() - 1;
        const auto target = [&](std::size_t i) -> Slot & {
            const Expr &argument = *e.items[i];
            Slot *slot = argument.kind == Expr::Name ? findSlot(argument.text) : nullptr;
            if (!slot)
                fail(argument.pos,
                     QStringLiteral("%1 necesita una variable como argumento %2").arg(name).arg(i));
            return *slot;
        };
        const auto whole = [&](std::size_t i) {
            const QVariant value = eval(*e.items[i]);
            const std::optional<double> x
                = expr::isNumber(value) ? expr::toNumber(value) : std::nullopt;
            if (!x || !std::isfinite(*x) || std::fabs(*x) > 1.0e9)
                fail(e.items[i]->pos,
                     QStringLiteral("%1 necesita un número entero, no «%2»")
                         .arg(name, valueToText(value).left(40)));
            return qint64(expr::bankersRound(*x));
        };
        if (sameName(name, "Inc") || sameName(name, "Dec")) {
            if (count < 1 || count > 2)
                fail(e.pos, QStringLiteral("%1 necesita 1 o 2 argumentos").arg(name));
            Slot &slot = target(1);
            const qint64 by = count == 2 ? whole(2) : 1;
            const QVariant value
                = binary(sameName(name, "Inc") ? QStringLiteral("+") : QStringLiteral("-"), *slot,
                         double(by), e.pos);
            *slot = value;
            return QVariant();
        }
        if (sameName(name, "Delete")) {
            if (count != 3)
                fail(e.pos, QStringLiteral("Delete necesita 3 argumentos"));
            Slot &slot = target(1);
            QString text = valueToText(*slot);
            const qint64 at = whole(2);
            const qint64 length = whole(3);
            if (at >= 1 && at <= text.size() && length > 0)
                text.remove(at - 1, std::min<qint64>(length, text.size() - at + 1));
            steps -= text.size() / 256;
            *slot = text;
            return QVariant();
        }
        if (sameName(name, "Insert")) {
            if (count != 3)
                fail(e.pos, QStringLiteral("Insert necesita 3 argumentos"));
            const QString piece = valueToText(eval(*e.items[1]));
            Slot &slot = target(2);
            QString text = valueToText(*slot);
            const qint64 at = std::clamp<qint64>(whole(3), 1, text.size() + 1);
            if (text.size() + piece.size() > MaxExpressionText)
                fail(e.pos,
                     QStringLiteral("el texto pasa de %1 caracteres").arg(MaxExpressionText));
            text.insert(at - 1, piece);
            steps -= text.size() / 256;
            *slot = text;
            return QVariant();
        }
        return std::nullopt;
    }

    QVariant callRoutine(const Routine &routine, const Expr &e)
    {
        const std::size_t given = e.items.size() - 1;
        if (given > routine.parameters.size())
            fail(e.pos,
                 QStringLiteral("«%1» recibe %2 argumentos, no %3")
                     .arg(routine.name)
                     .arg(routine.parameters.size())
                     .arg(given));
        std::vector<Slot> arguments;
        for (std::size_t i = 0; i < routine.parameters.size(); ++i) {
            const Parameter &parameter = routine.parameters[i];
            if (i >= given) {
                if (!parameter.defaultValue)
                    fail(e.pos,
                         QStringLiteral("a «%1» le falta el argumento «%2»")
                             .arg(routine.name, parameter.name));
                arguments.push_back(std::make_shared<QVariant>(eval(*parameter.defaultValue)));
                continue;
            }
            const Expr &argument = *e.items[i + 1];
            if (parameter.byReference) {
                Slot *slot = argument.kind == Expr::Name ? findSlot(argument.text) : nullptr;
                if (!slot)
                    fail(argument.pos,
                         QStringLiteral("el parámetro «var %1» de «%2» necesita "
                                        "una variable")
                             .arg(parameter.name, routine.name));
                arguments.push_back(*slot);
            } else {
                arguments.push_back(std::make_shared<QVariant>(
                    coerce(eval(argument), parameter.type, argument.pos)));
            }
        }
        return invoke(routine, std::move(arguments), e.pos);
    }

    QVariant invokeWith(const Routine &routine, std::vector<Slot> arguments, const SourcePos &pos)
    {
        for (std::size_t i = arguments.size(); i < routine.parameters.size(); ++i) {
            if (!routine.parameters[i].defaultValue)
                fail(pos,
                     QStringLiteral("a «%1» le falta el argumento «%2»")
                         .arg(routine.name, routine.parameters[i].name));
            arguments.push_back(
                std::make_shared<QVariant>(eval(*routine.parameters[i].defaultValue)));
        }
        return invoke(routine, std::move(arguments), pos);
    }

    QVariant invoke(const Routine &routine, std::vector<Slot> arguments, const SourcePos &pos)
    {
        if (m_depth >= MaxCallDepth)
            fail(pos,
                 QStringLiteral("las rutinas se llaman unas a otras más de %1 veces: una "
                                "recursión no termina")
                     .arg(MaxCallDepth));
        spend(pos);
        Frame frame;
        frame.routine = &routine;
        for (std::size_t i = 0; i < routine.parameters.size(); ++i)
            frame.vars.insert(routine.parameters[i].name.toLower(), arguments[i]);
        if (routine.isFunction)
            frame.vars.insert(QStringLiteral("result"),
                              std::make_shared<QVariant>(initialValue(routine.resultType)));
        Frame *outer = m_frame;
        const int outerLoops = m_loops;
        ++m_depth;
        struct Restore {
            Runner &runner;
            Frame *outer;
            int loops;
            ~Restore()
            {
                runner.m_frame = outer;
                runner.m_loops = loops;
                --runner.m_depth;
            }
        } restore {*this, outer, outerLoops};
        // Locals may be initialised from globals and constants declared before.
        m_frame = &frame;
        m_loops = 0;
        declare(frame, routine.locals);
        run(*routine.body);
        return routine.isFunction ? *frame.vars.value(QStringLiteral("result")) : QVariant();
    }

    ScriptHost &m_host;
    EvaluationContext &m_context;
    const Program &m_program;
    Frame m_globals;
    Frame *m_frame = nullptr; // the routine running; null in the main block
    int m_depth = 0;
    int m_loops = 0;
    // What expressions read through <...> may compute over the script's
    // life, unless the context shares the report's budget.
    WorkBudget m_expressionWork {EvaluationContext::DefaultWork};
};

namespace {

std::shared_ptr<const Program> emptyProgram()
{
    static const auto empty = std::make_shared<const Program>();
    return empty;
}

// The program of a script text, parsed once for the texts printed lately.
// Throws ScriptFault; a text that fails is not kept.
std::shared_ptr<const Program> parsedProgram(const QString &text)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const Program>> programs;
    {
        const QMutexLocker lock(&mutex);
        if (std::shared_ptr<const Program> program = programs.value(text))
            return program;
    }
    auto program = std::make_shared<const Program>(parseScript(text));
    const QMutexLocker lock(&mutex);
    if (programs.size() >= 16)
        programs.clear();
    programs.insert(text, program);
    return program;
}

} // namespace

ScriptInterpreter::ScriptInterpreter(ScriptHost &host, EvaluationContext context)
    : m_host(host), m_context(std::move(context)), m_program(emptyProgram())
{
    // Variables the script sets are read before the report's own.
    const VariableLookup base = m_context.variables;
    m_context.variables = [this, base](const QString &name) -> std::optional<QString> {
        if (m_runner) {
            const auto it = m_runner->setVariables.constFind(name.toLower());
            if (it != m_runner->setVariables.constEnd())
                return *it;
        }
        return base ? base(name) : std::nullopt;
    };
}

ScriptInterpreter::~ScriptInterpreter() = default;

namespace {

// The empty program of a new report in the designer's other languages.
bool isEmptyProgram(const QString &text)
{
    QString compact = text;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    return compact.isEmpty() || compact == QLatin1String("{}");
}

[[noreturn]] void raise(const ScriptFault &fault)
{
    throw Error(faultMessage(fault));
}

} // namespace

void ScriptInterpreter::load(const QString &scriptText, const QString &language)
{
    m_runner.reset();
    m_program = emptyProgram();
    const bool pascal = language.trimmed().isEmpty()
        || language.trimmed().compare(QLatin1String("PascalScript"), Qt::CaseInsensitive) == 0;
    if (!pascal) {
        if (isEmptyProgram(scriptText))
            return;
        raise({{1, 1},
               QStringLiteral("el lenguaje «%1» no está admitido; los scripts de etiqueta se "
                              "escriben en PascalScript")
                   .arg(language.trimmed())});
    }
    try {
        m_program = parsedProgram(scriptText);
        auto runner = std::make_unique<Runner>(m_host, m_context, *m_program);
        runner->steps = runner->limit = m_stepBudget;
        runner->initialiseGlobals();
        m_runner = std::move(runner);
    } catch (const ScriptFault &fault) {
        m_program = emptyProgram();
        raise(fault);
    }
}

bool ScriptInterpreter::hasMain() const
{
    return m_program->main && !m_program->main->body.empty();
}

void ScriptInterpreter::runMain()
{
    if (!m_runner || !hasMain())
        return;
    try {
        m_runner->runMain();
    } catch (const ScriptFault &fault) {
        raise(fault);
    }
}

bool ScriptInterpreter::hasProcedure(const QString &name) const
{
    return m_program->routines.contains(name.trimmed().toLower());
}

void ScriptInterpreter::callProcedure(const QString &name, const QString &senderName)
{
    const auto it = m_program->routines.constFind(name.trimmed().toLower());
    if (!m_runner || it == m_program->routines.constEnd())
        throw Error(QStringLiteral("Script: el procedimiento «%1» que nombra el evento de «%2» "
                                   "no existe.")
                        .arg(name, senderName));
    try {
        m_runner->call(**it, senderName);
    } catch (const ScriptFault &fault) {
        raise(fault);
    }
}

QStringList ScriptInterpreter::check() const
{
    return Checker(*m_program, m_host, m_context).run();
}

EvaluationContext &ScriptInterpreter::context()
{
    return m_context;
}

void ScriptInterpreter::setStepBudget(qint64 steps)
{
    m_stepBudget = steps;
    if (m_runner)
        m_runner->steps = m_runner->limit = steps;
}

} // namespace pesavanti::labels::script
