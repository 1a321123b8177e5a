/*
 * Evaluates the template expression language. The Lexer cuts a text into Tokens, and the Parser
 * builds a tree of Nodes that keeps each precedence level's operators in one flat Chain. The
 * Evaluator walks that tree against an EvaluationContext, resolving names to row columns, template
 * variables, system values and functions. A State shared by nested Evaluators carries the nesting
 * depth, the variables being evaluated, the work budget and the row an aggregate is on. evaluateIn
 * turns EvalError into pesavanti::Error; expandText replaces each [...] of a text, and
 * aggregateCallsIn lists aggregate calls without evaluating.
 */
#include "labels/expr/expression.h"

#include "common/error.h"
#include "common/numberformat.h"
#include "labels/expr/displayformat.h"
#include "labels/expr/expressionfunctions.h"
#include "labels/expr/textconstant.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <memory>
#include <vector>

namespace pesavanti::labels {

using expr::EvalError;

namespace {

// Variables nest through their values, parentheses and signs through the
// parser's recursion; the nesting counts across variables, so no template can
// exhaust the stack.
constexpr int maxVariableDepth = 32;
// Counted by Nesting in factor, in argument and list parsing, in calls and in bracketed
// expressions, all on the same State::depth.
constexpr int maxNesting = 256;

// One lexical unit; start and end are offsets into the expression, so the parser can copy an
// argument's exact text.
struct Token {
    enum Kind {
        Number,
        Text,
        Name,
        Variable, // <...>: its text inside the brackets
        Field, // DS."FIELD" written bare
        Operator, // + - * / = <> < > <= >= and or xor not div mod (in lower case)
        Open,
        Close,
        Comma,
        ListOpen,
        ListClose,
        End
    };
    Kind kind = End;
    QString text;
    // Field only: the field's name, while text holds the dataset's.
    QString field;
    // Number only: the value readNumber read.
    double number = 0;
    qsizetype start = 0, end = 0; // where the token is in the expression
};

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// ASCII digits only, so number() hands readNumber nothing but 0-9, ".", "e" or "E" and a sign.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Called with the name already lower-cased, so "AND" and "Mod" are operators too.
bool isWordOperator(const QString &lower)
{
    return lower == QLatin1String("and") || lower == QLatin1String("or")
        || lower == QLatin1String("xor") || lower == QLatin1String("not")
        || lower == QLatin1String("div") || lower == QLatin1String("mod");
}

// "DS."FIELD"": a dataset's field, the dataset's name possibly with blanks.
std::optional<std::pair<QString, QString>> fieldReference(const QString &text)
{
    // The length cap and bounded repeats keep matching cheap on long texts. Example: ` My DS .
    // "NAME" ` gives ("My DS", "NAME").
    if (!text.endsWith(QLatin1Char('"')) || text.size() > 600)
        return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral(
            R"re(^\s{0,50}([^"'<>()\[\],]{1,200}?)\s{0,50}\.\s{0,50}"([^"]{0,200})"\s{0,50}$)re"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair {match.captured(1), match.captured(2)};
}

class Lexer {
public:
    explicit Lexer(const QString &text) : m_text(text) { }

    // Skips blanks, reads tokens until the text ends, then appends End. afterValue records whether
    // the previous token ends a value, which decides how the next "<" reads: in "a < b" it
    // compares, while in "1 + <Price>" it opens a variable.
    std::vector<Token> tokens()
    {
        std::vector<Token> result;
        bool afterValue = false;
        for (;;) {
            while (m_pos < m_text.size() && m_text[m_pos].isSpace())
                ++m_pos;
            if (m_pos >= m_text.size())
                break;
            const qsizetype start = m_pos;
            result.push_back(next(afterValue));
            result.back().start = start;
            result.back().end = m_pos;
            const Token::Kind kind = result.back().kind;
            afterValue = kind == Token::Number || kind == Token::Text || kind == Token::Name
                || kind == Token::Variable || kind == Token::Field || kind == Token::Close
                || kind == Token::ListClose;
        }
        // The parser peeks at this token instead of checking bounds.
        result.push_back(Token {Token::End, {}, {}, 0});
        return result;
    }

private:
    static Token op(const char *text)
    {
        return {Token::Operator, QString::fromLatin1(text), {}, 0};
    }

    // "<" after a value compares; where a value is expected it opens a
    // variable's name.
    Token next(bool afterValue)
    {
        const QChar c = m_text[m_pos];
        // A quote or "#" starts a text constant; readTextConstant reads its whole syntax and
        // leaves m_pos after it.
        if (c == QLatin1Char('\'') || c == QLatin1Char('#'))
            return text();
        if (isDigit(c))
            return number();
        if (isNameStart(c))
            return name();
        if (c == QLatin1Char('<') && !afterValue)
            return variable();
        // From here on c is consumed, and after is the character following it, or a null QChar at
        // the end.
        ++m_pos;
        const QChar after = m_pos < m_text.size() ? m_text[m_pos] : QChar();
        switch (c.unicode()) {
        case u'+':
            return op("+");
        case u'-':
            return op("-");
        case u'*':
            return op("*");
        case u'/':
            return op("/");
        case u'=':
            return op("=");
        case u'<':
            // "<>" and "<=" take the next character too.
            if (after == QLatin1Char('>') || after == QLatin1Char('=')) {
                ++m_pos;
                return after == QLatin1Char('>') ? op("<>") : op("<=");
            }
            return op("<");
        case u'>':
            if (after == QLatin1Char('=')) {
                ++m_pos;
                return op(">=");
            }
            return op(">");
        case u'(':
            return {Token::Open, QStringLiteral("("), {}, 0};
        case u')':
            return {Token::Close, QStringLiteral(")"), {}, 0};
        case u',':
            return {Token::Comma, QStringLiteral(","), {}, 0};
        case u'[':
            return {Token::ListOpen, QStringLiteral("["), {}, 0};
        case u']':
            return {Token::ListClose, QStringLiteral("]"), {}, 0};
        // Any other character, such as ";" or "@", ends lexing with an error.
        default:
            throw EvalError {
                QStringLiteral("el carácter «%1» no se esperaba (posición %2)").arg(c).arg(m_pos)};
        }
    }

    Token text()
    {
        QString value;
        try {
            value = readTextConstant(m_text, m_pos, false);
        } catch (const TextConstantError &error) {
            throw EvalError {error.reason};
        }
        return {Token::Text, value, {}, 0};
    }

    Token number()
    {
        const qsizetype start = m_pos;
        const auto digits = [this] {
            while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
                ++m_pos;
        };
        digits();
        // A fraction is read only when a digit follows the dot, and an exponent only when digits
        // follow "e" and its sign. So "1.5e-3" is one number, while in "2e" the "e" is left to be
        // read as a name.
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
            if (at < m_text.size() && isDigit(m_text[at])) {
                m_pos = at;
                digits();
            }
        }
        const QString text = m_text.mid(start, m_pos - start);
        try {
            // readNumber's pesavanti::Error for an out-of-range value becomes an EvalError.
            return {Token::Number, text, {}, numbers::readNumber(text)};
        } catch (const Error &) {
            throw EvalError {QStringLiteral("el número %1 está fuera de rango").arg(text)};
        }
    }

    // Names may end in "#", like the engine's Page# and Line#. A name
    // followed by ."FIELD" names a dataset's field; such a dataset name may
    // hold blanks.
    Token name()
    {
        static const QRegularExpression field(
            QStringLiteral(R"re(([\w ]{0,200}?)\s{0,50}\.\s{0,50}"([^"]{0,200})")re"),
            QRegularExpression::UseUnicodePropertiesOption);
        // The next '"' is looked up again only once m_pos has passed the last one found, so a long
        // run of names does not rescan the text; once none is found, the value stays -1.
        if (m_nextQuote >= 0 && m_nextQuote < m_pos)
            m_nextQuote = m_text.indexOf(QLatin1Char('"'), m_pos);
        // The field pattern is tried only when a '"' lies within 500 characters, and it must match
        // right at m_pos. Example: `Order Lines."TOTAL"` gives a Field token with text "Order
        // Lines" and field "TOTAL".
        const QRegularExpressionMatch match = m_nextQuote < 0 || m_nextQuote - m_pos > 500
            ? QRegularExpressionMatch()
            : field.match(m_text, m_pos, QRegularExpression::NormalMatch,
                          QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch()) {
            m_pos = match.capturedEnd();
            return {Token::Field, match.captured(1), match.captured(2), 0};
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isNamePart(m_text[m_pos]))
            ++m_pos;
        // One trailing "#" belongs to the name, as in "Page#".
        if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('#'))
            ++m_pos;
        const QString name = m_text.mid(start, m_pos - start);
        const QString lower = name.toLower();
        if (isWordOperator(lower))
            return {Token::Operator, lower, {}, 0};
        return {Token::Name, name, {}, 0};
    }

    // <NAME>, <DS."FIELD"> or <expression>: up to the ">" that matches, past
    // nested <...> and quoted texts.
    Token variable()
    {
        try {
            // readAngleBracketed gives the text between the brackets and moves m_pos past the
            // closing ">".
            return {Token::Variable, readAngleBracketed(m_text, m_pos, false), {}, 0};
        } catch (const TextConstantError &error) {
            throw EvalError {error.reason};
        }
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    qsizetype m_nextQuote = 0; // the next '"' at or after m_pos once looked up; -1: none
};

struct Node {
    // A Chain holds operators.size() + 1 items, evaluated left to right; a Unary holds one item; a
    // Call or List holds its arguments or elements.
    enum Kind { Constant, Variable, Name, Field, Call, List, Unary, Chain };
    Kind kind = Constant;
    QString text; // names, the unary operator
    QString field; // Field: the field, `text` the dataset
    QVariant constant;
    std::vector<std::unique_ptr<Node>> items; // arguments, list items, operands
    QStringList operators; // Chain: between consecutive items
    // Filled only for the arguments of aggregate calls.
    QString source; // an aggregate's argument: its text in the expression
};

// Declared ahead so the parser can mark aggregate calls, which keep their argument texts.
bool isAggregate(const QString &name);

using NodePtr = std::unique_ptr<Node>;

// Shared by an evaluation and the variables, aggregates and nested
// expressions it evaluates.
struct State {
    // The variables under evaluation, outermost first, used to spot a variable that reaches
    // itself.
    QStringList openVariables;
    // Shared by parsing and evaluation, so nesting inside a variable's expression counts toward
    // its caller's limit.
    int depth = 0;
    // Never null during evaluation: evaluateIn points it at the context's budget or at a local
    // one.
    WorkBudget *budget = nullptr;
    std::optional<int> line; // the row an aggregate is evaluating, over the context's
};

// Counts one nesting level for its lifetime; past maxNesting it throws instead.
struct Nesting {
    int &depth;
    explicit Nesting(int &d) : depth(d)
    {
        if (++depth > maxNesting)
            throw EvalError {QStringLiteral("la expresión está anidada demasiado")};
    }
    ~Nesting() { --depth; }
};

// Builds the expression's tree (operators in chains, so a long sum is no
// deep tree):
//   relation := simple (("=" | "<>" | "<" | ">" | "<=" | ">=") simple)*
//   simple   := term (("+" | "-" | "or" | "xor") term)*
//   term     := factor (("*" | "/" | "div" | "mod" | "and") factor)*
//   factor   := ("not" | "-" | "+") factor | primary
//   primary  := number | text | <...> | DS."F" | name ["(" [relation ("," relation)*] ")"]
//             | "(" relation ")" | "[" [relation ("," relation)*] "]"
class Parser {
public:
    // The whole text is lexed here, before any parsing, so a bad character fails even when it
    // comes after a syntax error.
    Parser(const QString &expression, int &depth) : m_expression(expression), m_depth(depth)
    {
        m_tokens = Lexer(expression).tokens();
    }

    // The whole token list must form one relation; a stray ")" or any leftover token is an error.
    NodePtr run()
    {
        NodePtr node = relation();
        if (peek().kind == Token::Close)
            throw EvalError {QStringLiteral("sobra un paréntesis de cierre")};
        if (peek().kind != Token::End)
            throw EvalError {QStringLiteral("«%1» no se esperaba después de un valor completo")
                                 .arg(peek().text)};
        return node;
    }

    // The token count, End included, which the evaluator charges to the budget.
    std::size_t size() const { return m_tokens.size(); }

private:
    const Token &peek() const { return m_tokens[m_next]; }
    const Token &take() { return m_tokens[m_next++]; }

    bool nextIs(std::initializer_list<const char *> operators) const
    {
        if (peek().kind != Token::Operator)
            return false;
        for (const char *op : operators) {
            if (peek().text == QLatin1String(op))
                return true;
        }
        return false;
    }

    // A single operand is returned as it is, with no Chain node. "1 - 2 - 3" becomes one Chain
    // with items 1, 2, 3 and operators "-", "-", which the evaluator folds as (1 - 2) - 3 = -4.
    NodePtr chain(NodePtr (Parser::*operand)(), std::initializer_list<const char *> operators)
    {
        NodePtr first = (this->*operand)();
        if (!nextIs(operators))
            return first;
        auto node = std::make_unique<Node>();
        node->kind = Node::Chain;
        node->items.push_back(std::move(first));
        while (nextIs(operators)) {
            node->operators += take().text;
            node->items.push_back((this->*operand)());
        }
        return node;
    }

    NodePtr relation() { return chain(&Parser::simple, {"=", "<>", "<", ">", "<=", ">="}); }
    NodePtr simple() { return chain(&Parser::term, {"+", "-", "or", "xor"}); }
    NodePtr term() { return chain(&Parser::factor, {"*", "/", "div", "mod", "and"}); }

    // Each sign or "not" recurses once and counts one nesting level: "- - 1" is a Unary holding a
    // Unary.
    NodePtr factor()
    {
        const Nesting nesting(m_depth);
        if (nextIs({"not", "-", "+"})) {
            auto node = std::make_unique<Node>();
            node->kind = Node::Unary;
            node->text = take().text;
            node->items.push_back(factor());
            return node;
        }
        return primary();
    }

    NodePtr primary()
    {
        // For "(" the node made here is dropped and the inner node is returned, so parentheses
        // leave no node in the tree.
        const Token &token = take();
        auto node = std::make_unique<Node>();
        switch (token.kind) {
        case Token::Number:
            node->constant = token.number;
            return node;
        case Token::Text:
            node->constant = token.text;
            return node;
        case Token::Variable:
            node->kind = Node::Variable;
            node->text = token.text;
            return node;
        case Token::Field:
            node->kind = Node::Field;
            node->text = token.text;
            node->field = token.field;
            return node;
        case Token::Name:
            node->text = token.text;
            // A name with "(" right after it is a call; without one it is a bare name, such as a
            // column, a variable or Page.
            if (peek().kind == Token::Open) {
                take();
                node->kind = Node::Call;
                list(*node, Token::Close,
                     QStringLiteral("falta el paréntesis que cierra los argumentos de %1")
                         .arg(token.text),
                     isAggregate(token.text));
            } else {
                node->kind = Node::Name;
            }
            return node;
        case Token::Open: {
            NodePtr inner = relation();
            if (take().kind != Token::Close)
                throw EvalError {QStringLiteral("falta un paréntesis de cierre")};
            return inner;
        }
        case Token::ListOpen:
            node->kind = Node::List;
            list(*node, Token::ListClose, QStringLiteral("falta el «]» que cierra una lista"));
            return node;
        case Token::End:
            throw EvalError {QStringLiteral("la expresión termina donde se esperaba un valor")};
        case Token::Close:
            throw EvalError {QStringLiteral("sobra un paréntesis de cierre")};
        default:
            throw EvalError {
                QStringLiteral("«%1» no se esperaba donde va un valor").arg(token.text)};
        }
    }

    // Reads comma-separated relations up to `close`; an empty "()" or "[]" gives no items. With
    // keepSource each argument also keeps its text from its first to its last token: in
    // "SUM(<Price> * 2, Data1)" the first argument's source is "<Price> * 2".
    void list(Node &node, Token::Kind close, const QString &missing, bool keepSource = false)
    {
        const Nesting nesting(m_depth);
        if (peek().kind != close) {
            for (;;) {
                const qsizetype start = peek().start;
                node.items.push_back(relation());
                if (keepSource)
                    node.items.back()->source
                        = m_expression.mid(start, m_tokens[m_next - 1].end - start);
                if (peek().kind != Token::Comma)
                    break;
                take();
            }
        }
        if (take().kind != close)
            throw EvalError {missing};
    }

    QString m_expression;
    std::vector<Token> m_tokens;
    std::size_t m_next = 0;
    int &m_depth;
};

// Matches aggregate names in any case; MIN and MAX may still turn out to be the arithmetic
// functions when evaluated.
bool isAggregate(const QString &name)
{
    for (const char *aggregate : {"SUM", "AVG", "MIN", "MAX", "COUNT"}) {
        if (name.compare(QLatin1String(aggregate), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The message for operands an arithmetic operator cannot take; "+" adds a hint on converting.
QString typeError(const QString &op)
{
    if (op == QLatin1String("+"))
        return QStringLiteral("no se puede sumar un texto y un número con «+» "
                              "(use IntToStr, FloatToStr o StrToFloat)");
    return QStringLiteral("«%1» solo se aplica a números").arg(op);
}

class Evaluator {
public:
    Evaluator(const EvaluationContext &context, State &state) : m_context(context), m_state(state)
    {
    }

    // The Parser's constructor lexes the text. Its tokens and the text's cost are charged before
    // parsing, so an oversized text fails before any tree is built.
    QVariant run(const QString &expression)
    {
        if (expression.trimmed().isEmpty())
            throw EvalError {QStringLiteral("la expresión está vacía")};
        Parser parser(expression, m_state.depth);
        // Reading the text costs by its characters, a long constant too.
        spend(qint64(parser.size()) + expr::textWork(expression));
        const NodePtr tree = parser.run();
        return eval(*tree);
    }

    // The operators as expressions apply them, for the script interpreter.
    static QVariant applyBinary(const QString &op, const QVariant &left, const QVariant &right)
    {
        return binary(op, left, right);
    }
    static QVariant applyUnary(const QString &op, const QVariant &value)
    {
        return unary(op, value);
    }

private:
    // The budget is shared by nested evaluators and, through the context, by several evaluations,
    // so a loop of variables exhausts it wherever it is spent.
    void spend(qint64 steps)
    {
        m_state.budget->remaining -= steps;
        if (m_state.budget->remaining < 0)
            throw EvalError {QStringLiteral("la expresión necesita demasiado trabajo; revise las "
                                            "variables que se refieren unas a otras")};
    }

    QVariant eval(const Node &node)
    {
        // Each node visited costs one step.
        spend(1);
        switch (node.kind) {
        case Node::Constant:
            return node.constant;
        case Node::Variable:
            return bracketed(node.text);
        case Node::Name:
            return bare(node.text);
        case Node::Field:
            return field(node.text, node.field);
        case Node::Call:
            return call(node);
        case Node::List: {
            QVariantList items;
            for (const NodePtr &item : node.items)
                items += eval(*item);
            return items;
        }
        case Node::Unary:
            return unary(node.text, eval(*node.items.front()));
        case Node::Chain:
            return chain(node);
        }
        return {};
    }

    QVariant chain(const Node &node)
    {
        QVariant left = eval(*node.items.front());
        for (qsizetype i = 0; i < node.operators.size(); ++i) {
            const QString &op = node.operators[i];
            const Node &rightNode = *node.items[std::size_t(i + 1)];
            // Conditions stop as soon as their value is known.
            if ((op == QLatin1String("and") || op == QLatin1String("or")) && expr::isBool(left)) {
                // Only when the left side is a truth value: "False and <X>" never evaluates <X>
                // and stays False, and "True or <X>" stays True. With numbers both sides are
                // evaluated for the bitwise operation.
                const bool known = left.toBool() == (op == QLatin1String("or"));
                if (known)
                    continue;
            }
            left = binary(op, left, eval(rightNode));
        }
        return left;
    }

    // Adding 0.0 turns -0.0 into 0.0, so a result never reads as a negative zero.
    static QVariant number(double value) { return value + 0.0; }

    static qint64 integer(const QString &op, double value)
    {
        // Beyond 9.0e15 a double no longer holds every whole number exactly, so such operands are
        // refused.
        if (!std::isfinite(value) || std::fabs(value) > 9.0e15)
            throw EvalError {QStringLiteral("«%1» necesita números enteros").arg(op)};
        return qint64(expr::bankersRound(value));
    }

    static std::optional<double> numeric(const QVariant &value)
    {
        // Truth values and lists never count as numbers in arithmetic, whatever toNumber would
        // make of them.
        if (expr::isBool(value) || expr::isList(value))
            return std::nullopt;
        return expr::toNumber(value);
    }

    static QVariant binary(const QString &op, const QVariant &left, const QVariant &right)
    {
        using namespace expr;
        if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<")
            || op == QLatin1String(">") || op == QLatin1String("<=") || op == QLatin1String(">="))
            return compare(op, left, right);
        if (op == QLatin1String("and") || op == QLatin1String("or") || op == QLatin1String("xor"))
            return logical(op, left, right);
        if (op == QLatin1String("+")) {
            // Null + x gives x unchanged, and x + Null gives x. Two texts are joined, their
            // combined length capped by MaxExpressionText.
            if (isNull(left))
                return right;
            if (isNull(right))
                return left;
            if (isText(left) && isText(right)) {
                if (left.toString().size() + right.toString().size() > MaxExpressionText)
                    throw EvalError {
                        QStringLiteral("el texto pasa de %1 caracteres").arg(MaxExpressionText)};
                return left.toString() + right.toString();
            }
        }
        const std::optional<double> a = numeric(left);
        const std::optional<double> b = numeric(right);
        if (!a || !b)
            throw EvalError {typeError(op)};
        if (op == QLatin1String("+")) {
            // A date plus a number stays a date (Date + 7). A date minus a number is a date, while
            // a date minus a date is a plain count of days.
            if (isDate(left) || isDate(right))
                return QVariant::fromValue(DateTimeValue {*a + *b});
            return number(*a + *b);
        }
        if (op == QLatin1String("-")) {
            if (isDate(left) && !isDate(right))
                return QVariant::fromValue(DateTimeValue {*a - *b});
            return number(*a - *b);
        }
        if (op == QLatin1String("*"))
            return number(*a * *b);
        if (op == QLatin1String("/")) {
            if (*b == 0)
                throw EvalError {QStringLiteral("división entre cero")};
            return number(*a / *b);
        }
        // div and mod: whole numbers, the quotient cut toward zero, the
        // remainder with the dividend's sign.
        const qint64 x = integer(op, *a);
        const qint64 y = integer(op, *b);
        if (y == 0)
            throw EvalError {QStringLiteral("división entre cero")};
        // As C++ integer division gives them: -7 div 2 = -3 and -7 mod 2 = -1.
        return number(double(op == QLatin1String("div") ? x / y : x % y));
    }

    static QVariant logical(const QString &op, const QVariant &left, const QVariant &right)
    {
        using namespace expr;
        // Two numbers combine bit by bit as whole numbers: 6 and 3 = 2, 6 or 3 = 7, 6 xor 3 = 5.
        if (isNumber(left) && isNumber(right)) {
            const qint64 x = integer(op, left.toDouble());
            const qint64 y = integer(op, right.toDouble());
            return number(double(op == QLatin1String("and")      ? (x & y)
                                     : op == QLatin1String("or") ? (x | y)
                                                                 : (x ^ y)));
        }
        const std::optional<bool> a = toBool(left);
        const std::optional<bool> b = toBool(right);
        if (!a || !b)
            throw EvalError {
                QStringLiteral("«%1» necesita condiciones (verdadero o falso)").arg(op)};
        if (op == QLatin1String("and"))
            return *a && *b;
        if (op == QLatin1String("or"))
            return *a || *b;
        // xor of two truth values is true when they differ.
        return *a != *b;
    }

    // Texts compare as texts, letter case counting; a text beside a number
    // or a date compares as the number it reads as.
    static QVariant compare(const QString &op, const QVariant &left, const QVariant &right)
    {
        using namespace expr;
        int order = 0;
        const bool textual = (isText(left) || isNull(left)) && (isText(right) || isNull(right));
        // A truth value on either side makes both compare as truth values, False below True; a
        // side that does not convert is an error.
        if (isBool(left) || isBool(right)) {
            const std::optional<bool> a = toBool(left);
            const std::optional<bool> b = toBool(right);
            if (!a || !b)
                throw EvalError {QStringLiteral("no se puede comparar «%1» con «%2»")
                                     .arg(valueToText(left), valueToText(right))};
            order = int(*a) - int(*b);
        } else if (textual) {
            // Texts, and Null beside a text, compare by their characters through valueToText.
            order = valueToText(left).compare(valueToText(right));
        } else {
            const std::optional<double> a = numeric(left);
            const std::optional<double> b = numeric(right);
            // When both sides convert to numbers they compare as numbers, including dates and
            // texts beside them. Otherwise their texts are compared, unless a list is involved.
            if (a && b)
                order = *a < *b ? -1 : *a > *b ? 1 : 0;
            else if (!isList(left) && !isList(right))
                order = valueToText(left).compare(valueToText(right));
            else
                throw EvalError {QStringLiteral("una lista no se puede comparar")};
        }
        if (op == QLatin1String("="))
            return order == 0;
        if (op == QLatin1String("<>"))
            return order != 0;
        if (op == QLatin1String("<"))
            return order < 0;
        if (op == QLatin1String(">"))
            return order > 0;
        if (op == QLatin1String("<="))
            return order <= 0;
        return order >= 0;
    }

    static QVariant unary(const QString &op, const QVariant &value)
    {
        using namespace expr;
        if (op == QLatin1String("not")) {
            // On a number, "not" flips every bit of the whole number: not 0 = -1, not 5 = -6.
            if (isNumber(value))
                return number(double(~integer(op, value.toDouble())));
            const std::optional<bool> b = toBool(value);
            if (!b)
                throw EvalError {
                    QStringLiteral("«not» necesita una condición (verdadero o falso)")};
            return !*b;
        }
        const std::optional<double> x = numeric(value);
        if (!x)
            throw EvalError {QStringLiteral("un signo solo se aplica a números")};
        // A sign on a date keeps the result a date.
        if (isDate(value))
            return QVariant::fromValue(DateTimeValue {op == QLatin1String("-") ? -*x : *x});
        return op == QLatin1String("-") ? number(-*x) : number(*x);
    }

    QVariant call(const Node &node)
    {
        // Each call counts one nesting level, and ordinary functions are charged for their texts
        // after they run.
        const Nesting nesting(m_state.depth);
        const QString &name = node.text;
        if (name.compare(QLatin1String("IIF"), Qt::CaseInsensitive) == 0)
            return iif(node);
        // An aggregate that declines, such as the two-argument Min or Max, falls through to the
        // ordinary function of that name.
        if (isAggregate(name)) {
            if (std::optional<QVariant> value = aggregate(node))
                return *value;
        }
        if (!expr::isFunction(name))
            throw EvalError {QStringLiteral("la función %1 no existe").arg(name)};
        QVariantList arguments;
        // Arguments are evaluated left to right before the call; only IIF and the aggregates get
        // their arguments unevaluated.
        for (const NodePtr &item : node.items)
            arguments += eval(*item);
        QVariant result = expr::call(name, arguments, m_context.started);
        spend(expr::textWork(arguments, result));
        return result;
    }

    // Only the branch chosen is evaluated.
    QVariant iif(const Node &node)
    {
        if (node.items.size() != 3)
            throw EvalError {
                QStringLiteral("IIF necesita 3 argumentos, no %1").arg(node.items.size())};
        const QVariant condition = eval(*node.items[0]);
        // A condition that toBool cannot convert is an error rather than a choice.
        const std::optional<bool> chosen = expr::toBool(condition);
        if (!chosen)
            throw EvalError {
                QStringLiteral("la condición de IIF debe ser verdadera o falsa, no «%1»")
                    .arg(valueToText(condition))};
        return eval(*node.items[*chosen ? 1 : 2]);
    }

    // SUM(expression, Band[, flags]), AVG, MIN, MAX and COUNT(Band[, flags])
    // over the rows of a data band; nothing when the call is the arithmetic
    // Min or Max.
    std::optional<QVariant> aggregate(const Node &node)
    {
        const bool count = node.text.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0;
        const std::size_t bandAt = count ? 0 : 1;
        const Node *band = node.items.size() > bandAt ? node.items[bandAt].get() : nullptr;
        // A bare band name first goes to the sourcedAggregate callback, with the upper-cased name,
        // the band and the argument's text. When the callback answers nothing, the rows are walked
        // here. Its pesavanti::Error becomes an EvalError.
        if (band && band->kind == Node::Name && m_context.sourcedAggregate) {
            const AggregateCall call {node.text.toUpper(), band->text,
                                      count ? QString() : node.items[0]->source.trimmed()};
            try {
                if (std::optional<QVariant> value = m_context.sourcedAggregate(call))
                    return value;
            } catch (const Error &error) {
                throw EvalError {error.message()};
            }
        }
        const std::optional<int> rows = band && band->kind == Node::Name && m_context.bandRows
            ? m_context.bandRows(band->text)
            : std::nullopt;
        const bool minOrMax = node.text.compare(QLatin1String("MIN"), Qt::CaseInsensitive) == 0
            || node.text.compare(QLatin1String("MAX"), Qt::CaseInsensitive) == 0;
        // MIN or MAX with two arguments and no known band is the arithmetic Min(a, b).
        if (minOrMax && !rows && node.items.size() == 2)
            return std::nullopt; // Min(a, b)
        const QString upper = node.text.toUpper();
        // COUNT takes 1 or 2 arguments and the others 1 to 3; a third argument is not evaluated
        // here.
        if (node.items.size() < (count ? 1 : 1) || node.items.size() > bandAt + 2)
            throw EvalError {QStringLiteral("%1 necesita %2")
                                 .arg(upper,
                                      count
                                          ? QStringLiteral("una banda de datos")
                                          : QStringLiteral("una expresión y una banda de datos"))};
        // A band argument that is a name but no known band is an error. A band that is not a name
        // is an error only for COUNT; otherwise it counts as no band.
        if (band && !rows) {
            if (band->kind == Node::Name)
                throw EvalError {
                    QStringLiteral("%1: la banda de datos «%2» no existe").arg(upper, band->text)};
            if (count)
                throw EvalError {QStringLiteral("COUNT necesita el nombre de una banda de datos")};
        }
        // Without a band the aggregate runs over the band of the text,
        // which prints no data rows.
        const int n = rows.value_or(0);
        // Counting evaluates no rows; n is 0 when no band is known.
        if (count)
            return number(n);
        if (n == 0)
            return number(0);
        double sum = 0, low = 0, high = 0;
        const std::optional<int> outerLine = m_state.line;
        // Rows are numbered from 1. Each row gets a fresh Evaluator, so variable values are not
        // cached across rows, and State::line makes Line read the row being summed. Example:
        // values 2, 5 and 4 give SUM 11, AVG 11/3, MIN 2 and MAX 5.
        for (int row = 1; row <= n; ++row) {
            m_state.line = row;
            Evaluator inner(m_context, m_state); // variables may read the row
            const QVariant value = inner.eval(*node.items[0]);
            const std::optional<double> x = numeric(value);
            if (!x)
                throw EvalError {
                    QStringLiteral("%1 solo suma números, no «%2»").arg(upper, valueToText(value))};
            sum += *x;
            // The first row seeds low and high, so a band of negative values gives a negative MAX,
            // not 0.
            low = row == 1 ? *x : std::min(low, *x);
            high = row == 1 ? *x : std::max(high, *x);
        }
        // Restores the row an outer aggregate was on.
        m_state.line = outerLine;
        if (upper == QLatin1String("SUM"))
            return number(sum);
        if (upper == QLatin1String("AVG"))
            return number(sum / n);
        return number(upper == QLatin1String("MIN") ? low : high);
    }

    QVariant field(const QString &dataset, const QString &name)
    {
        // A dataset with supplied rows is read. A dataset without them gives Null, unless the
        // namesDataset callback reports that no such dataset exists.
        const bool sourced = m_context.rows && m_context.rows->hasSource(dataset);
        if (!sourced && m_context.namesDataset && !m_context.namesDataset(dataset))
            throw EvalError {QStringLiteral("el conjunto de datos «%1» no existe").arg(dataset)};
        if (!sourced)
            return QVariant(); // no data is supplied
        std::optional<QVariant> value = m_context.rows->field(dataset, name);
        if (!value)
            throw EvalError {QStringLiteral("el conjunto de datos «%1» no tiene el campo «%2»")
                                 .arg(dataset, name)};
        return *value;
    }

    // A column of the row being printed, read by its bare name.
    std::optional<QVariant> column(const QString &name)
    {
        return m_context.rows ? m_context.rows->column(name) : std::nullopt;
    }

    std::optional<QVariant> system(const QString &name)
    {
        const auto is = [&name](const char *system) {
            return name.compare(QLatin1String(system), Qt::CaseInsensitive) == 0;
        };
        // System names ignore case; CopyName# is recognised only with its "#".
        if (is("Page") || is("Page#"))
            return number(m_context.page);
        if (is("TotalPages") || is("TotalPages#")) {
            // Tells the caller, through the context's flag, that this output depends on the page
            // total.
            if (m_context.readsTotalPages)
                *m_context.readsTotalPages = true;
            return number(m_context.totalPages);
        }
        if (is("Line") || is("Line#"))
            return number(m_state.line.value_or(m_context.line));
        if (is("CopyName#"))
            return m_context.copyName;
        // Date, Time and Now all read the context's start moment, so every read agrees. Time is
        // day 0 with the clock as its fraction.
        if (is("Date"))
            return QVariant::fromValue(DateTimeValue::fromDate(m_context.started.date()));
        if (is("Time"))
            return QVariant::fromValue(DateTimeValue {
                double(m_context.started.time().msecsSinceStartOfDay()) / 86400000.0});
        if (is("Now"))
            return QVariant::fromValue(DateTimeValue::fromDateTime(m_context.started));
        // expandText sets this to the previous bracket's value.
        if (is("Value"))
            return m_context.value;
        return std::nullopt;
    }

    // <...>: a dataset's field, a variable, a system variable or, failing
    // those, an expression of its own (<SUM(...)>).
    QVariant bracketed(const QString &inside)
    {
        // Tried in this order: field reference, column, variable, then system value, so a column
        // shadows a variable of the same name.
        if (const auto reference = fieldReference(inside))
            return field(reference->first, reference->second);
        if (std::optional<QVariant> value = column(inside))
            return *value;
        if (std::optional<QVariant> value = variable(inside))
            return *value;
        if (std::optional<QVariant> value = system(inside))
            return *value;
        static const QRegularExpression plainName(QStringLiteral(R"(^[\w #.]*$)"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
        // A text with characters other than letters, digits, "_", blanks, "#" and "." is evaluated
        // as an expression of its own, sharing this State. So "<SUM(<Price>, Data1)>" is
        // evaluated, while "<Unit Price>" that nothing answers to is a missing variable.
        if (!plainName.match(inside).hasMatch()) {
            const Nesting nesting(m_state.depth);
            return Evaluator(m_context, m_state).run(inside);
        }
        throw EvalError {QStringLiteral("la variable %1 no existe").arg(inside)};
    }

    // Uses the same lookups as bracketed, then the constants True, False and Null, then a function
    // called without parentheses.
    QVariant bare(const QString &name)
    {
        if (std::optional<QVariant> value = column(name))
            return *value;
        if (std::optional<QVariant> value = variable(name))
            return *value;
        if (std::optional<QVariant> value = system(name))
            return *value;
        // A column or variable named True, False or Null wins over the constant.
        if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return false;
        if (name.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
            return QVariant();
        if (expr::isFunction(name))
            return expr::call(name, {}, m_context.started);
        throw EvalError {QStringLiteral("la variable %1 no existe").arg(name)};
    }

    // A template variable's value is an expression of its own; each variable
    // is evaluated once per evaluation.
    std::optional<QVariant> variable(const QString &name)
    {
        // Only names the context's variables callback knows are template variables; anything else
        // is left to the other lookups.
        const std::optional<QString> stored
            = m_context.variables ? m_context.variables(name) : std::nullopt;
        if (!stored)
            return std::nullopt;
        // Cached by lower-cased name, so <Total> and <TOTAL> share one evaluation.
        const QString key = name.toLower();
        if (const auto cached = m_cache.constFind(key); cached != m_cache.constEnd())
            return *cached;
        QStringList &open = m_state.openVariables;
        // A variable already under evaluation is a cycle, and the error shows the chain: "A → B →
        // A".
        for (const QString &openName : open) {
            if (openName.compare(name, Qt::CaseInsensitive) == 0)
                throw EvalError {QStringLiteral("la variable %1 se refiere a sí misma (%2 → %1)")
                                     .arg(name, open.join(QStringLiteral(" → ")))};
        }
        if (open.size() >= maxVariableDepth)
            throw EvalError {
                QStringLiteral("las variables se refieren unas a otras demasiadas veces")};
        // A blank definition gives an empty text without being evaluated or cached.
        if (stored->trimmed().isEmpty())
            return QVariant(QString());
        open.append(name);
        try {
            Evaluator inner(m_context, m_state);
            // The cache moves into the inner evaluator and back, so variables evaluated deep in
            // the chain are not evaluated again by their callers.
            inner.m_cache = std::move(m_cache);
            QVariant value = inner.run(*stored);
            m_cache = std::move(inner.m_cache);
            open.removeLast();
            m_cache.insert(key, value);
            return value;
        } catch (const EvalError &error) {
            open.removeLast();
            // The innermost variable names the fault; outer ones add nothing.
            if (error.reason.startsWith(QLatin1String("en la variable ")))
                throw;
            throw EvalError {
                QStringLiteral("en la variable %1 («%2»): %3").arg(name, *stored, error.reason)};
        }
    }

    const EvaluationContext &m_context;
    State &m_state;
    // Kept per Evaluator; the nested evaluators for <...> expressions and for aggregate rows start
    // empty.
    QHash<QString, QVariant> m_cache;
};

[[noreturn]] void fail(const QString &expression, const QString &reason)
{
    throw Error(QStringLiteral("Error en la expresión «%1»: %2.").arg(expression, reason));
}

// Without a budget in the context, each call gets its own DefaultWork budget, which lives only for
// this call.
QVariant evaluateIn(const QString &expression, const EvaluationContext &context)
{
    WorkBudget own {EvaluationContext::DefaultWork};
    State state;
    state.budget = context.budget ? context.budget : &own;
    try {
        return Evaluator(context, state).run(expression);
    } catch (const EvalError &error) {
        // Any EvalError from lexing, parsing or evaluating leaves as a pesavanti::Error that
        // quotes the expression.
        fail(expression, error.reason);
    }
}

// Only the variables lookup is set; every other field keeps its default.
EvaluationContext contextOf(const VariableLookup &lookup)
{
    EvaluationContext context;
    context.variables = lookup;
    return context;
}

// "expression #n%2.2f": the expression and its own display format, if any.
std::pair<QString, std::optional<std::pair<DisplayKind, QString>>>
splitInlineFormat(const QString &inside)
{
    // Looks outside quoted texts for a "#" followed by n, d or b in any case, and splits at the
    // first one: "<Price> #n%2.2f" gives "<Price> " and (Numeric, "%2.2f"). Any other "#", as in
    // "Page#", stays part of the expression.
    QChar quote;
    // i stops one short of the end, so a "#" as the last character is never a marker.
    for (qsizetype i = 0; i + 1 < inside.size(); ++i) {
        const QChar c = inside[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c != QLatin1Char('#'))
            continue;
        const QChar kind = inside[i + 1].toLower();
        DisplayKind displayKind;
        if (kind == QLatin1Char('n'))
            displayKind = DisplayKind::Numeric;
        else if (kind == QLatin1Char('d'))
            displayKind = DisplayKind::DateTime;
        else if (kind == QLatin1Char('b'))
            displayKind = DisplayKind::Boolean;
        else
            continue;
        return {inside.left(i), std::pair {displayKind, inside.mid(i + 2)}};
    }
    return {inside, std::nullopt};
}

// The "]" that closes the expression opened at `open`, or the text's size:
// nested brackets and text constants belong to the expression.
qsizetype closingBracket(const QString &text, qsizetype open)
{
    // Counts "[" and "]" outside single-quoted texts: in "[IIF(<A>, [1], '[')]" only the last "]"
    // closes. Returns text.size() when nothing closes.
    int depth = 1;
    bool inText = false;
    qsizetype j = open + 1;
    for (; j < text.size(); ++j) {
        const QChar c = text[j];
        if (c == QLatin1Char('\''))
            inText = !inText;
        else if (!inText && c == QLatin1Char('['))
            ++depth;
        else if (!inText && c == QLatin1Char(']') && --depth == 0)
            break;
    }
    return j;
}

void collectAggregates(const QString &expression, QList<AggregateCall> &calls, int depth);

void collectAggregates(const Node &node, QList<AggregateCall> &calls, int depth)
{
    // Records only calls whose band is a bare name, with the same fields aggregate() passes to
    // sourcedAggregate.
    if (node.kind == Node::Call && isAggregate(node.text)) {
        const bool count = node.text.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0;
        const std::size_t bandAt = count ? 0 : 1;
        if (node.items.size() > bandAt && node.items[bandAt]->kind == Node::Name)
            calls << AggregateCall {node.text.toUpper(), node.items[bandAt]->text,
                                    count ? QString() : node.items[0]->source.trimmed()};
    }
    // A bracketed expression is parsed and searched too, one level deeper; field references are
    // skipped.
    if (node.kind == Node::Variable && !fieldReference(node.text))
        collectAggregates(node.text, calls, depth + 1);
    for (const NodePtr &item : node.items)
        collectAggregates(*item, calls, depth);
}

void collectAggregates(const QString &expression, QList<AggregateCall> &calls, int depth)
{
    // A text with no "(" can hold no call, so it is not parsed; maxVariableDepth bounds how deep
    // bracketed expressions are followed.
    if (depth > maxVariableDepth || !expression.contains(QLatin1Char('(')))
        return;
    try {
        int nesting = 0;
        // A fresh nesting counter, since nothing is being evaluated.
        Parser parser(expression, nesting);
        collectAggregates(*parser.run(), calls, depth);
    } catch (const EvalError &) {
        // Told when the expression is evaluated.
    } catch (const Error &) {
    }
}

} // namespace

// With whole, the text is a single expression. Otherwise it is a text object's text: each [...] is
// searched with its inline format removed, stopping at the first "[" that never closes.
QList<AggregateCall> aggregateCallsIn(const QString &text, bool whole)
{
    QList<AggregateCall> calls;
    if (whole) {
        collectAggregates(text, calls, 0);
        return calls;
    }
    for (qsizetype i = text.indexOf(QLatin1Char('[')); i >= 0 && i < text.size();
         i = text.indexOf(QLatin1Char('['), i + 1)) {
        const qsizetype j = closingBracket(text, i);
        if (j >= text.size())
            break;
        collectAggregates(splitInlineFormat(text.mid(i + 1, j - i - 1)).first, calls, 0);
        i = j;
    }
    return calls;
}

QVariant evaluate(const QString &expression, const EvaluationContext &context)
{
    return evaluateIn(expression, context);
}

QVariant evaluate(const QString &expression, const VariableLookup &lookup)
{
    return evaluateIn(expression, contextOf(lookup));
}

QString valueToText(const QVariant &value)
{
    // Numbers go through formatGeneral, truth values become "True" or "False", dates go through
    // dates::toText, and lists are their items' texts joined by ", ". Anything else, Null
    // included, uses QVariant::toString.
    if (expr::isNumber(value))
        return numbers::formatGeneral(value.toDouble());
    if (expr::isBool(value))
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (expr::isDate(value))
        return dates::toText(value.value<DateTimeValue>());
    if (expr::isList(value)) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items += valueToText(item);
        return items.join(QStringLiteral(", "));
    }
    return value.toString();
}

QString expandText(const QString &text, const EvaluationContext &context,
                   const ValueFormatter &format)
{
    QString out;
    // A copy, so Value can carry each bracket's result into the next without touching the caller's
    // context.
    EvaluationContext local = context;
    qsizetype i = 0;
    while (i < text.size()) {
        // Text outside brackets is copied as it is; a "]" there is copied too.
        if (text[i] != QLatin1Char('[')) {
            out += text[i++];
            continue;
        }
        const qsizetype j = closingBracket(text, i);
        if (j >= text.size())
            throw Error(QStringLiteral("Error en el texto «%1»: falta el «]» que cierra la "
                                       "expresión que empieza en «%2».")
                            .arg(text.left(200), text.mid(i, 20)));
        // An inline format wins over the formatter, and the formatter wins over valueToText.
        const auto [expression, ownFormat] = splitInlineFormat(text.mid(i + 1, j - i - 1));
        // Each bracket is a separate evaluation, with its own variable cache and, unless the
        // context carries a budget, its own work budget.
        const QVariant value = evaluateIn(expression, local);
        local.value = value;
        if (ownFormat)
            out += applyDisplayFormat(ownFormat->first, ownFormat->second, value);
        else
            out += format ? format(value) : valueToText(value);
        // Checked after each bracket, so the text stops growing once the limit is passed.
        if (out.size() > MaxExpressionText)
            throw Error(QStringLiteral("Error en el texto «%1»: el resultado pasa de %2 "
                                       "caracteres.")
                            .arg(text.left(200))
                            .arg(MaxExpressionText));
        i = j + 1;
    }
    return out;
}

QString expandText(const QString &text, const VariableLookup &lookup, const ValueFormatter &format)
{
    return expandText(text, contextOf(lookup), format);
}

namespace expr {

// The interpreter's operators follow the same rules as expressions, with no context involved.
QVariant applyBinary(const QString &op, const QVariant &left, const QVariant &right)
{
    return Evaluator::applyBinary(op, left, right);
}

QVariant applyUnary(const QString &op, const QVariant &value)
{
    return Evaluator::applyUnary(op, value);
}

} // namespace expr

} // namespace pesavanti::labels
