/*
 * Evaluates template expressions made of numbers, texts, variables and function calls, and expands
 * bracketed expressions inside text. Lexer turns the expression into tokens ending in an End
 * sentinel, and Evaluator parses and computes in the same pass by recursive descent. A variable's
 * stored value is evaluated by a new Evaluator that shares the chain of open variables and the
 * nesting counter, so cycles and deep nesting are caught across variables. Errors travel as
 * EvalError, and evaluate turns them into an Error that quotes the top-level expression.
 */
#include "labels/expression.h"

#include "common/error.h"
#include "common/numberformat.h"
#include "labels/expressionfunctions.h"

#include <QStringList>

#include <cmath>
#include <vector>

namespace pesavanti::labels {

using expr::EvalError;

namespace {

// Variables nest through their values, parentheses and signs through the
// parser's recursion; the nesting counts across variables, so no template can
// exhaust the stack.
constexpr int maxVariableDepth = 32;
constexpr int maxNesting = 256;

// text keeps the source spelling for error messages; number is set only for Number tokens.
struct Token {
    enum Kind { Number, Text, Name, Variable, Plus, Minus, Times, Divide, Open, Close, Comma, End };
    Kind kind = End;
    QString text;
    double number = 0;
};

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

class Lexer {
public:
    explicit Lexer(const QString &text) : m_text(text) { }

    // The End token lets peek() look past the last real token. Every path that takes End throws,
    // so m_next never runs past the vector.
    std::vector<Token> tokens()
    {
        std::vector<Token> result;
        for (;;) {
            while (m_pos < m_text.size() && m_text[m_pos].isSpace())
                ++m_pos;
            if (m_pos >= m_text.size())
                break;
            result.push_back(next());
        }
        result.push_back(Token {Token::End, {}, 0});
        return result;
    }

private:
    Token next()
    {
        const QChar c = m_text[m_pos];
        // A '#' starts a text just as an apostrophe does, so #13 is a one-character text.
        if (c == QLatin1Char('\'') || c == QLatin1Char('#'))
            return text();
        if (isDigit(c))
            return number();
        if (isNameStart(c))
            return name();
        if (c == QLatin1Char('<'))
            return variable();
        // m_pos is advanced before the switch, so the position in the error is one-based: in "1 ;
        // 2" the ';' is reported at 3.
        ++m_pos;
        switch (c.unicode()) {
        case u'+':
            return {Token::Plus, QStringLiteral("+"), 0};
        case u'-':
            return {Token::Minus, QStringLiteral("-"), 0};
        case u'*':
            return {Token::Times, QStringLiteral("*"), 0};
        case u'/':
            return {Token::Divide, QStringLiteral("/"), 0};
        case u'(':
            return {Token::Open, QStringLiteral("("), 0};
        case u')':
            return {Token::Close, QStringLiteral(")"), 0};
        case u',':
            return {Token::Comma, QStringLiteral(","), 0};
        default:
            throw EvalError {
                QStringLiteral("el carácter «%1» no se esperaba (posición %2)").arg(c).arg(m_pos)};
        }
    }

    // 'abc' with '' for an apostrophe, and #13 character codes, in any
    // sequence without blanks between them: one text constant.
    Token text()
    {
        QString value;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == QLatin1Char('\'')) {
                ++m_pos;
                for (;;) {
                    if (m_pos >= m_text.size())
                        throw EvalError {QStringLiteral("falta el apóstrofo que cierra un texto")};
                    if (m_text[m_pos] == QLatin1Char('\'')) {
                        if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == QLatin1Char('\'')) {
                            value += QLatin1Char('\'');
                            m_pos += 2;
                            continue;
                        }
                        ++m_pos;
                        break;
                    }
                    value += m_text[m_pos++];
                }
            } else if (c == QLatin1Char('#')) {
                // Only decimal codes are read here. A '#' without digits gives toUInt empty text,
                // which fails and throws.
                const qsizetype start = ++m_pos;
                while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
                    ++m_pos;
                bool ok = false;
                const uint code = m_text.mid(start, m_pos - start).toUInt(&ok);
                if (!ok || code > 0xFFFF)
                    throw EvalError {
                        QStringLiteral("«#» debe ir seguido del código de un carácter")};
                value += QChar(char16_t(code));
            } else {
                break;
            }
        }
        return {Token::Text, value, 0};
    }

    Token number()
    {
        const qsizetype start = m_pos;
        const auto digits = [this] {
            while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
                ++m_pos;
        };
        digits();
        // A fraction is read only when a digit follows the point, so in "1." the point is left to
        // fail as an unexpected character.
        if (m_pos + 1 < m_text.size() && m_text[m_pos] == QLatin1Char('.')
            && isDigit(m_text[m_pos + 1])) {
            ++m_pos;
            digits();
        }
        if (m_pos < m_text.size()
            && (m_text[m_pos] == QLatin1Char('e') || m_text[m_pos] == QLatin1Char('E'))) {
            qsizetype at = m_pos + 1;
            if (at < m_text.size()
                && (m_text[at] == QLatin1Char('+') || m_text[at] == QLatin1Char('-')))
                ++at;
            // An 'e' belongs to the number only when digits follow it, after an optional sign. In
            // "2e" the 'e' starts a name.
            if (at < m_text.size() && isDigit(m_text[at])) {
                m_pos = at;
                digits();
            }
        }
        const QString text = m_text.mid(start, m_pos - start);
        try {
            return {Token::Number, text, numbers::readNumber(text)};
        } catch (const Error &) {
            throw EvalError {QStringLiteral("el número %1 está fuera de rango").arg(text)};
        }
    }

    // Names may end in "#", like the engine's Page# and Line#.
    Token name()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isNamePart(m_text[m_pos]))
            ++m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('#'))
            ++m_pos;
        return {Token::Name, m_text.mid(start, m_pos - start), 0};
    }

    Token variable()
    {
        // The first '>' closes the name; unlike readAngleBracketed, this ignores nesting and
        // quotes.
        const qsizetype end = m_text.indexOf(QLatin1Char('>'), m_pos + 1);
        if (end < 0)
            throw EvalError {QStringLiteral("falta el «>» que cierra el nombre de una variable")};
        const QString name = m_text.mid(m_pos + 1, end - m_pos - 1).trimmed();
        m_pos = end + 1;
        if (name.isEmpty())
            throw EvalError {QStringLiteral("«<>» no nombra ninguna variable")};
        return {Token::Variable, name, 0};
    }

    // Refers to the caller's string, which must outlive the Lexer; tokens copy what they need.
    const QString &m_text;
    qsizetype m_pos = 0;
};

// Evaluates while it parses (recursive descent):
//   sum     := product (("+" | "-") product)*
//   product := unary (("*" | "/") unary)*
//   unary   := ("-" | "+") unary | primary
//   primary := number | text | <name> | name | name "(" [sum ("," sum)*] ")" | "(" sum ")"
class Evaluator {
public:
    Evaluator(const VariableLookup &lookup, QStringList &openVariables, int &depth)
        : m_lookup(lookup), m_openVariables(openVariables), m_depth(depth)
    {
    }

    QVariant run(const QString &expression)
    {
        if (expression.trimmed().isEmpty())
            throw EvalError {QStringLiteral("la expresión está vacía")};
        m_tokens = Lexer(expression).tokens();
        const QVariant value = sum();
        // After a complete sum only End may remain. A leftover ')' gets its own message, and
        // anything else, such as the second value in "1 2", is reported as unexpected.
        if (peek().kind == Token::Close)
            throw EvalError {QStringLiteral("sobra un paréntesis de cierre")};
        if (peek().kind != Token::End)
            throw EvalError {QStringLiteral("«%1» no se esperaba después de un valor completo")
                                 .arg(peek().text)};
        return value;
    }

private:
    const Token &peek() const { return m_tokens[m_next]; }
    const Token &take() { return m_tokens[m_next++]; }

    // Counts one level per unary() call, and every cycle of the recursion passes through unary().
    // The destructor undoes the count when an EvalError unwinds. The counter is shared with the
    // evaluators of nested variables.
    struct Nesting {
        int &depth;
        explicit Nesting(int &d) : depth(d)
        {
            if (++depth > maxNesting)
                throw EvalError {QStringLiteral("la expresión está anidada demasiado")};
        }
        ~Nesting() { --depth; }
    };

    QVariant sum()
    {
        QVariant left = product();
        while (peek().kind == Token::Plus || peek().kind == Token::Minus) {
            const bool plus = take().kind == Token::Plus;
            const QVariant right = product();
            const bool leftText = left.typeId() == QMetaType::QString;
            const bool rightText = right.typeId() == QMetaType::QString;
            if (plus && leftText && rightText) {
                left = left.toString() + right.toString();
            } else if (leftText || rightText) {
                if (plus)
                    throw EvalError {
                        QStringLiteral("no se puede sumar un texto y un número con «+» "
                                       "(use IntToStr, FloatToStr o StrToFloat)")};
                throw EvalError {QStringLiteral("«-» solo se aplica a números")};
            } else {
                left = plus ? left.toDouble() + right.toDouble()
                            : left.toDouble() - right.toDouble();
            }
        }
        return left;
    }

    QVariant product()
    {
        QVariant left = unary();
        while (peek().kind == Token::Times || peek().kind == Token::Divide) {
            const Token &op = take();
            const QVariant right = unary();
            if (left.typeId() == QMetaType::QString || right.typeId() == QMetaType::QString)
                throw EvalError {QStringLiteral("«%1» solo se aplica a números").arg(op.text)};
            if (op.kind == Token::Times) {
                left = left.toDouble() * right.toDouble();
            } else {
                // The check uses the converted divisor, so a zero reached from any non-text value
                // is refused as well.
                if (right.toDouble() == 0)
                    throw EvalError {QStringLiteral("división entre cero")};
                left = left.toDouble() / right.toDouble();
            }
        }
        return left;
    }

    QVariant unary()
    {
        const Nesting nesting(m_depth);
        if (peek().kind == Token::Minus || peek().kind == Token::Plus) {
            const bool minus = take().kind == Token::Minus;
            const QVariant value = unary();
            if (value.typeId() == QMetaType::QString)
                throw EvalError {QStringLiteral("un signo solo se aplica a números")};
            // Adding 0.0 turns negative zero into positive zero, so "-0" evaluates to 0 rather
            // than -0.
            return minus ? -value.toDouble() + 0.0 : value.toDouble();
        }
        return primary();
    }

    QVariant primary()
    {
        const Token &token = take();
        switch (token.kind) {
        case Token::Number:
            return token.number;
        case Token::Text:
            return token.text;
        case Token::Variable:
            return variable(token.text, true);
        case Token::Name:
            // A name directly followed by '(' is a call. Otherwise the name is looked up as a
            // variable and may fall back to a function.
            if (peek().kind == Token::Open)
                return call(token.text);
            return variable(token.text, false);
        case Token::Open: {
            const QVariant value = sum();
            // Reaching End here also reports the missing ')', since End is not Close.
            if (take().kind != Token::Close)
                throw EvalError {QStringLiteral("falta un paréntesis de cierre")};
            return value;
        }
        case Token::End:
            throw EvalError {QStringLiteral("la expresión termina donde se esperaba un valor")};
        case Token::Close:
            throw EvalError {QStringLiteral("sobra un paréntesis de cierre")};
        default:
            throw EvalError {
                QStringLiteral("«%1» no se esperaba donde va un valor").arg(token.text)};
        }
    }

    QVariant call(const QString &name)
    {
        if (!expr::isFunction(name))
            throw EvalError {QStringLiteral("la función %1 no existe").arg(name)};
        // Consumes the '(' that primary() only peeked at. The argument list is empty only when ')'
        // follows at once, so "F(1,)" fails on the ')' where a value is due.
        take(); // "("
        QVariantList arguments;
        if (peek().kind != Token::Close) {
            for (;;) {
                arguments += sum();
                if (peek().kind != Token::Comma)
                    break;
                take();
            }
        }
        if (take().kind != Token::Close)
            throw EvalError {
                QStringLiteral("falta el paréntesis que cierra los argumentos de %1").arg(name)};
        return expr::call(name, arguments);
    }

    // A variable's value is an expression of its own; a bare name that is no
    // variable may be a function without arguments.
    QVariant variable(const QString &name, bool bracketed)
    {
        // An empty lookup finds no variable. The lookup is asked on every reference, with no
        // caching.
        const std::optional<QString> stored = m_lookup ? m_lookup(name) : std::nullopt;
        if (!stored) {
            // Only bare names fall back to a function without arguments; <NAME> must be a
            // variable.
            if (!bracketed && expr::isFunction(name))
                return expr::call(name, {});
            throw EvalError {QStringLiteral("la variable %1 no existe").arg(name)};
        }
        // Names are compared case-insensitively. If A holds "<B>" and B holds "<a>", evaluating A
        // fails with the chain "A → B → a".
        for (const QString &open : m_openVariables) {
            if (open.compare(name, Qt::CaseInsensitive) == 0)
                throw EvalError {QStringLiteral("la variable %1 se refiere a sí misma (%2 → %1)")
                                     .arg(name, m_openVariables.join(QStringLiteral(" → ")))};
        }
        // The chain holds at most maxVariableDepth names, counting the one being entered.
        if (m_openVariables.size() >= maxVariableDepth)
            throw EvalError {
                QStringLiteral("las variables se refieren unas a otras demasiadas veces")};
        // A blank value gives empty text without being parsed, so it never triggers the
        // empty-expression error.
        if (stored->trimmed().isEmpty())
            return QString();
        // The name stays on the chain only while its value is evaluated, and both exits pop it.
        // Repeated references that are not nested, as in "<A>+<A>", are therefore not taken for
        // cycles.
        m_openVariables.append(name);
        try {
            Evaluator inner(m_lookup, m_openVariables, m_depth);
            QVariant value = inner.run(*stored);
            m_openVariables.removeLast();
            return value;
        } catch (const EvalError &error) {
            m_openVariables.removeLast();
            // The innermost variable names the fault; outer ones add nothing.
            if (error.reason.startsWith(QLatin1String("en la variable ")))
                throw;
            throw EvalError {
                QStringLiteral("en la variable %1 («%2»): %3").arg(name, *stored, error.reason)};
        }
    }

    // These three references point to state owned by evaluate(), which nested evaluators share.
    const VariableLookup &m_lookup;
    QStringList &m_openVariables;
    std::vector<Token> m_tokens;
    // Index of the next token take() returns.
    std::size_t m_next = 0;
    int &m_depth;
};

// It is [[noreturn]], so evaluate() needs no return after its catch.
[[noreturn]] void fail(const QString &expression, const QString &reason)
{
    throw Error(QStringLiteral("Error en la expresión «%1»: %2.").arg(expression, reason));
}

} // namespace

QVariant evaluate(const QString &expression, const VariableLookup &lookup)
{
    // Each top-level evaluation starts with an empty chain and zero nesting.
    QStringList openVariables;
    int depth = 0;
    try {
        return Evaluator(lookup, openVariables, depth).run(expression);
    } catch (const EvalError &error) {
        fail(expression, error.reason);
    }
}

QString valueToText(const QVariant &value)
{
    // Doubles go through numbers::formatGeneral; texts and other values use QVariant's own
    // conversion to text.
    if (value.typeId() == QMetaType::Double)
        return numbers::formatGeneral(value.toDouble());
    return value.toString();
}

QString expandText(const QString &text, const VariableLookup &lookup, const ValueFormatter &format)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != QLatin1Char('[')) {
            out += text[i++];
            continue;
        }
        // The matching "]": nested brackets and text constants belong to the expression.
        int depth = 1;
        bool inText = false;
        qsizetype j = i + 1;
        for (; j < text.size(); ++j) {
            const QChar c = text[j];
            // An apostrophe toggles the text state, so a doubled '' flips it twice and leaves it
            // unchanged, and a ']' inside quotes does not close the expression.
            if (c == QLatin1Char('\''))
                inText = !inText;
            else if (!inText && c == QLatin1Char('['))
                ++depth;
            else if (!inText && c == QLatin1Char(']') && --depth == 0)
                break;
        }
        // An unmatched '[' fails, and the message quotes the first 20 characters from it to locate
        // the expression. A stray ']' outside brackets is copied as plain text.
        if (j >= text.size())
            throw Error(QStringLiteral("Error en el texto «%1»: falta el «]» que cierra la "
                                       "expresión que empieza en «%2».")
                            .arg(text, text.mid(i, 20)));
        // Each bracket is evaluated on its own, with a fresh variable chain. When format is set it
        // replaces valueToText, so "a[1+2]b" becomes "a", then the text of 3, then "b".
        const QVariant value = evaluate(text.mid(i + 1, j - i - 1), lookup);
        out += format ? format(value) : valueToText(value);
        i = j + 1;
    }
    return out;
}

} // namespace pesavanti::labels
