/*
 * Turns script text into a Program tree in two passes. The Lexer scans the whole text into tokens,
 * each with its line and column. The Parser then walks those tokens by recursive descent into
 * global declarations, routines keyed by lower-case name, and the main block. Any lexical or
 * syntax error throws ScriptFault with the position and reason, and faultMessage formats it as
 * "Script, línea L, columna C: reason." A shared depth counter bounds the parser's recursion, so
 * deep nesting fails with a message instead of overflowing the stack.
 */
#include "labels/script/scriptparser.h"

#include "labels/expr/textconstant.h"

#include <QSet>

namespace pesavanti::labels::script {

namespace {

// Statements, expressions and parentheses nest through the parser's
// recursion; the limit keeps a hostile script from exhausting the stack.
constexpr int maxNesting = 200;

// One lexical unit. `number` holds the value only for Number tokens, and `text` holds it for every
// other kind. The final End token marks where scanning stopped, and the parser never reads past
// it.
struct Token {
    enum Kind { Name, Number, Text, Bracketed, QuotedName, Symbol, End };
    Kind kind = End;
    QString text; // names as written, symbols, the text of a constant, what <...> holds
    double number = 0;
    SourcePos pos;
};

// Holds lower-case words only, so every caller lower-cases a name before the lookup, which makes
// matching case-insensitive. "exit", "break", "continue" and "set" are not in the set, so they can
// still be read as names and are handled by the parser where they occur.
const QSet<QString> &reservedWords()
{
    static const QSet<QString> words
        = {QStringLiteral("and"),       QStringLiteral("array"),
           QStringLiteral("begin"),     QStringLiteral("case"),
           QStringLiteral("class"),     QStringLiteral("const"),
           QStringLiteral("div"),       QStringLiteral("do"),
           QStringLiteral("downto"),    QStringLiteral("else"),
           QStringLiteral("end"),       QStringLiteral("except"),
           QStringLiteral("finally"),   QStringLiteral("for"),
           QStringLiteral("function"),  QStringLiteral("goto"),
           QStringLiteral("if"),        QStringLiteral("in"),
           QStringLiteral("label"),     QStringLiteral("mod"),
           QStringLiteral("not"),       QStringLiteral("of"),
           QStringLiteral("or"),        QStringLiteral("procedure"),
           QStringLiteral("program"),   QStringLiteral("record"),
           QStringLiteral("repeat"),    QStringLiteral("then"),
           QStringLiteral("to"),        QStringLiteral("try"),
           QStringLiteral("type"),      QStringLiteral("until"),
           QStringLiteral("uses"),      QStringLiteral("var"),
           QStringLiteral("while"),     QStringLiteral("with"),
           QStringLiteral("xor"),       QStringLiteral("is"),
           QStringLiteral("as"),        QStringLiteral("shl"),
           QStringLiteral("shr"),       QStringLiteral("raise"),
           QStringLiteral("out"),       QStringLiteral("unit"),
           QStringLiteral("interface"), QStringLiteral("implementation")};
    return words;
}

// ASCII digits only, so digits of other scripts never start or continue a number.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads the whole text up front into a token vector. It tracks the current line and the offset of
// that line's start so each token gets a 1-based column.
class Lexer {
public:
    explicit Lexer(const QString &text) : m_text(text) { }

    // Stops at the end of the text, or at an "end" followed by "." outside any parentheses. In
    // both cases exactly one End token is appended last.
    std::vector<Token> tokens()
    {
        std::vector<Token> result;
        for (;;) {
            skipBlanks();
            if (m_pos >= m_text.size())
                break;
            // Decides what "<" means. After a value it is a comparison, otherwise it opens <...>.
            // In "if a <b then", "a" is a non-reserved name, so "<" is a Symbol. In "x := <Page>",
            // the token before "<" is ":=", which is not ")" or "]", so "<Page>" becomes one
            // Bracketed token.
            const bool afterValue = !result.empty() && isValueEnd(result.back());
            result.push_back(next(afterValue));
            // Whatever follows the program's final "end." is not read.
            if (result.size() >= 2 && result.back().kind == Token::Symbol
                && result.back().text == QLatin1String(".")
                && result[result.size() - 2].kind == Token::Name
                && result[result.size() - 2].text.compare(QLatin1String("end"), Qt::CaseInsensitive)
                    == 0
                && m_depth == 0)
                break;
        }
        // Positioned where scanning stopped, which is after the final "end." or at the end of the
        // text, so "missing token" errors point there.
        Token end;
        end.pos = here();
        result.push_back(end);
        return result;
    }

private:
    // Reserved words such as "and" or "then" are not values, so "a and <X>" still reads <X> as a
    // bracketed name.
    static bool isValueEnd(const Token &token)
    {
        switch (token.kind) {
        case Token::Number:
        case Token::Text:
        case Token::Bracketed:
        case Token::QuotedName:
            return true;
        case Token::Name:
            return !reservedWords().contains(token.text.toLower());
        case Token::Symbol:
            return token.text == QLatin1String(")") || token.text == QLatin1String("]");
        case Token::End:
            return false;
        }
        return false;
    }

    // The column counts characters from the line's start, 1-based. With m_pos 10 and m_lineStart 7
    // the column is 4.
    SourcePos here() const { return {m_line, int(m_pos - m_lineStart) + 1}; }

    [[noreturn]] void fail(const SourcePos &pos, const QString &reason) const
    {
        throw ScriptFault {pos, reason};
    }

    // Only this step updates the line count. The other places that move m_pos directly skip text
    // that holds no line break, such as a "//" comment up to its newline or a quoted name checked
    // to close on its line.
    void advance()
    {
        if (m_text[m_pos] == QLatin1Char('\n')) {
            ++m_line;
            m_lineStart = m_pos + 1;
        }
        ++m_pos;
    }

    bool at(const char *s) const
    {
        return QStringView(m_text).mid(m_pos).startsWith(QLatin1String(s));
    }

    // Skips whitespace and three comment forms: "//" to the end of the line, "{...}" and
    // "(*...*)". Block comments do not nest, so the first closing mark ends them. An unclosed
    // block comment fails at the position where it opened.
    void skipBlanks()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.isSpace()) {
                advance();
            } else if (at("//")) {
                while (m_pos < m_text.size() && m_text[m_pos] != QLatin1Char('\n'))
                    ++m_pos;
            } else if (c == QLatin1Char('{') || at("(*")) {
                const SourcePos start = here();
                const bool brace = c == QLatin1Char('{');
                m_pos += brace ? 1 : 2;
                for (;;) {
                    if (m_pos >= m_text.size())
                        fail(start, QStringLiteral("falta el cierre del comentario"));
                    // Both closing marks contain no newline, so jumping over them with += keeps
                    // the line count right.
                    if (brace ? m_text[m_pos] == QLatin1Char('}') : at("*)")) {
                        m_pos += brace ? 1 : 2;
                        break;
                    }
                    advance();
                }
            } else {
                break;
            }
        }
    }

    // The first character picks the kind. Quote or '#' starts a text constant, a digit or '$' a
    // number, a letter or '_' a name, '"' a quoted name, and "<" a bracketed item when not after a
    // value. Anything else is a symbol.
    Token next(bool afterValue)
    {
        Token token;
        token.pos = here();
        const QChar c = m_text[m_pos];
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            token.kind = Token::Text;
            token.text = text();
        } else if (isDigit(c) || c == QLatin1Char('$')) {
            token.kind = Token::Number;
            token.number = number();
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size()
                   && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == QLatin1Char('_')))
                ++m_pos;
            token.kind = Token::Name;
            token.text = m_text.mid(start, m_pos - start);
        } else if (c == QLatin1Char('"')) {
            // A quoted name must close on the same line. If the next newline comes before the
            // closing quote, the token is refused.
            const qsizetype close = m_text.indexOf(QLatin1Char('"'), m_pos + 1);
            const qsizetype lineEnd = m_text.indexOf(QLatin1Char('\n'), m_pos + 1);
            if (close < 0 || (lineEnd >= 0 && lineEnd < close))
                fail(token.pos, QStringLiteral("falta la comilla que cierra un nombre"));
            token.kind = Token::QuotedName;
            token.text = m_text.mid(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
        } else if (c == QLatin1Char('<') && !afterValue) {
            token.kind = Token::Bracketed;
            token.text = bracketed(token.pos);
        } else {
            token.kind = Token::Symbol;
            // Two-character symbols are tried before single ones, so ":=" does not split into ":"
            // and "=". For "1..5", number() reads only "1", because a "." is taken only before a
            // digit, and ".." then matches here.
            static const char *const twoChar[] = {":=", "<>", "<=", ">=", ".."};
            for (const char *symbol : twoChar) {
                if (at(symbol)) {
                    token.text = QString::fromLatin1(symbol);
                    m_pos += 2;
                    return token;
                }
            }
            // Any other character fails at its own position, for example "&" or "!".
            if (!QStringLiteral("+-*/=<>()[],;:.^@").contains(c))
                fail(token.pos, QStringLiteral("el carácter «%1» no se esperaba").arg(c));
            // Counts open parentheses for the "end." check in tokens(). An unmatched ")" leaves
            // the count at zero rather than going negative.
            if (c == QLatin1Char('('))
                ++m_depth;
            else if (c == QLatin1Char(')') && m_depth > 0)
                --m_depth;
            token.text = c;
            ++m_pos;
        }
        return token;
    }

    QString text()
    {
        try {
            // The error offset is absolute, so it is turned into a column on the current line.
            // That works because the constant cannot cross a line break.
            return readTextConstant(m_text, m_pos, true);
        } catch (const TextConstantError &error) {
            // A text constant ends on its own line.
            fail({m_line, int(error.position - m_lineStart) + 1}, error.reason);
        }
    }

    // "$" reads hexadecimal up to 32 bits unsigned, for example "$FF" gives 255. A bare "$" or a
    // value above 0xFFFFFFFF fails. Otherwise it reads digits, then a fraction only if a digit
    // follows the ".", then an exponent only if a digit follows "e" and its optional sign. So
    // "12." yields 12 and a "." symbol, and "1e" yields 1 and a name "e".
    double number()
    {
        const SourcePos start = here();
        if (m_text[m_pos] == QLatin1Char('$')) {
            const qsizetype digits = ++m_pos;
            while (m_pos < m_text.size() && isxdigit(m_text[m_pos].unicode()) != 0
                   && m_text[m_pos].unicode() < 128)
                ++m_pos;
            bool ok = false;
            const qulonglong value = m_text.mid(digits, m_pos - digits).toULongLong(&ok, 16);
            if (!ok || value > 0xFFFFFFFFull)
                fail(start, QStringLiteral("número hexadecimal no válido"));
            return double(value);
        }
        const qsizetype begin = m_pos;
        while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
            ++m_pos;
        if (m_pos + 1 < m_text.size() && m_text[m_pos] == QLatin1Char('.')
            && isDigit(m_text[m_pos + 1])) {
            ++m_pos;
            while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
                ++m_pos;
        }
        if (m_pos < m_text.size() && m_text[m_pos].toLower() == QLatin1Char('e')) {
            qsizetype e = m_pos + 1;
            if (e < m_text.size()
                && (m_text[e] == QLatin1Char('+') || m_text[e] == QLatin1Char('-')))
                ++e;
            if (e < m_text.size() && isDigit(m_text[e])) {
                m_pos = e;
                while (m_pos < m_text.size() && isDigit(m_text[m_pos]))
                    ++m_pos;
            }
        }
        bool ok = false;
        const double value = m_text.mid(begin, m_pos - begin).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            fail(start, QStringLiteral("el número está fuera de rango"));
        return value;
    }

    // <NAME>, <DS."FIELD"> or <expression>, on one line.
    QString bracketed(const SourcePos &start)
    {
        try {
            return readAngleBracketed(m_text, m_pos, true);
        } catch (const TextConstantError &error) {
            // Unlike text(), the error is reported at the start of the <...> token, not at the
            // offset where reading failed.
            fail(start, error.reason);
        }
    }

    // A reference: the Lexer must not outlive the text. The Parser uses it only as a temporary
    // inside its constructor.
    const QString &m_text;
    qsizetype m_pos = 0;
    qsizetype m_lineStart = 0;
    int m_line = 1;
    int m_depth = 0; // open parentheses: "end." inside them ends nothing
};

// Recursive descent over the complete token vector. m_next indexes the next token, and m_depth
// counts the active nested statements, blocks, expressions, factors and argument lists.
class Parser {
public:
    // Tokenising finishes before any parsing, so a lexical error anywhere up to "end." is reported
    // before any syntax error.
    explicit Parser(const QString &text) : m_tokens(Lexer(text).tokens()) { }

    // An empty token list gives an empty Program. Otherwise the order is an optional "program
    // Name;", then any mix of var, const, procedure and function sections, then the main
    // begin...end. A non-empty script with no main block ends in the generic error at the end of
    // the script.
    Program run()
    {
        Program program;
        if (peek().kind == Token::End)
            return program;
        if (isWord("program")) {
            take();
            name("el nombre del programa");
            expect(";");
        }
        for (;;) {
            if (isWord("var")) {
                take();
                variables(program.globals);
            } else if (isWord("const")) {
                take();
                constants(program.globals);
            } else if (isWord("procedure") || isWord("function")) {
                std::shared_ptr<Routine> routine = this->routine();
                const QString key = routine->name.toLower();
                // Routine names are compared in lower case, so "Foo" and "FOO" clash. The error
                // points at the second declaration.
                if (program.routines.contains(key))
                    fail(routine->pos, QStringLiteral("«%1» ya está declarado").arg(routine->name));
                program.routines.insert(key, std::move(routine));
            } else if (isWord("begin")) {
                program.main = block();
                // The last token was "end" with no "." after it, so a specific message is given
                // instead of the generic one from expect.
                if (peek().kind == Token::End)
                    fail(peek().pos, QStringLiteral("falta el punto final del programa («end.»)"));
                expect(".");
                return program;
            } else {
                unsupportedOrUnexpected(QStringLiteral("se esperaba «var», «procedure», "
                                                       "«function» o el bloque principal"));
            }
        }
    }

private:
    // RAII guard: the constructor raises the shared depth and throws once it passes maxNesting.
    // The destructor lowers it again when each recursive call leaves.
    struct Nesting {
        int &depth;
        Nesting(int &d, const SourcePos &pos) : depth(d)
        {
            if (++depth > maxNesting)
                throw ScriptFault {pos, QStringLiteral("el script está anidado demasiado")};
        }
        ~Nesting() { --depth; }
    };

    // Looking past the end clamps to the last token, which is End, so peek never indexes out of
    // range.
    const Token &peek(std::size_t ahead = 0) const
    {
        return m_tokens[std::min(m_next + ahead, m_tokens.size() - 1)];
    }
    // Never moves past End, so repeated takes at the end keep returning End. The returned
    // reference stays valid because m_tokens is never modified after construction.
    const Token &take()
    {
        const Token &token = m_tokens[m_next];
        if (m_next + 1 < m_tokens.size())
            ++m_next;
        return token;
    }

    [[noreturn]] static void fail(const SourcePos &pos, const QString &reason)
    {
        throw ScriptFault {pos, reason};
    }

    // Texts, bracketed items and quoted names are cut to 40 characters in messages.
    static QString describe(const Token &token)
    {
        switch (token.kind) {
        case Token::End:
            return QStringLiteral("el final del script");
        case Token::Text:
            return QStringLiteral("el texto '%1'").arg(token.text.left(40));
        case Token::Bracketed:
            return QStringLiteral("«<%1>»").arg(token.text.left(40));
        case Token::QuotedName:
            return QStringLiteral("«\"%1\"»").arg(token.text.left(40));
        default:
            return QStringLiteral("«%1»").arg(token.text);
        }
    }

    // Case-insensitive, so "BEGIN", "Begin" and "begin" all match.
    bool isWord(const char *word, std::size_t ahead = 0) const
    {
        const Token &token = peek(ahead);
        return token.kind == Token::Name
            && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char *symbol) const
    {
        return peek().kind == Token::Symbol && peek().text == QLatin1String(symbol);
    }

    void expect(const char *symbol)
    {
        if (!isSymbol(symbol))
            fail(peek().pos,
                 QStringLiteral("se esperaba «%1» y hay %2")
                     .arg(QLatin1String(symbol), describe(peek())));
        take();
    }
    void expectWord(const char *word)
    {
        if (!isWord(word))
            fail(peek().pos,
                 QStringLiteral("se esperaba «%1» y hay %2")
                     .arg(QLatin1String(word), describe(peek())));
        take();
    }

    // What the subset leaves out gets its own message.
    [[noreturn]] void unsupportedOrUnexpected(const QString &expected)
    {
        const Token &token = peek();
        if (token.kind == Token::Name) {
            const QString word = token.text.toLower();
            if (word == QLatin1String("uses"))
                fail(token.pos, QStringLiteral("la cláusula «uses» no está admitida"));
            if (word == QLatin1String("type") || word == QLatin1String("class")
                || word == QLatin1String("record") || word == QLatin1String("unit")
                || word == QLatin1String("interface"))
                fail(token.pos,
                     QStringLiteral("las declaraciones de tipos y clases no están admitidas"));
            if (word == QLatin1String("with") || word == QLatin1String("try")
                || word == QLatin1String("goto") || word == QLatin1String("label")
                || word == QLatin1String("raise") || word == QLatin1String("array")
                || word == QLatin1String("except") || word == QLatin1String("finally"))
                fail(token.pos,
                     QStringLiteral("«%1» no está admitido en los scripts de etiqueta").arg(word));
        }
        // Any other token, or a name that is not one of the refused words, gets the caller's
        // expectation plus a description of what was found.
        fail(token.pos, QStringLiteral("%1 y hay %2").arg(expected, describe(token)));
    }

    // Rejects reserved words, so "end" cannot be a variable name. "exit" or "set" can be, since
    // they are not reserved.
    QString name(const QString &what)
    {
        const Token &token = peek();
        if (token.kind != Token::Name || reservedWords().contains(token.text.toLower()))
            unsupportedOrUnexpected(QStringLiteral("se esperaba %1").arg(what));
        return take().text;
    }

    // A type name; arrays, records and the like are refused.
    QString typeName()
    {
        // "set" is not reserved, so it is refused here explicitly. A type is kept only as text,
        // and dotted parts are joined with ".".
        if (isWord("array") || isWord("record") || isWord("class") || isWord("set"))
            fail(peek().pos,
                 QStringLiteral("el tipo «%1» no está admitido en los scripts de etiqueta")
                     .arg(peek().text));
        QString type = name(QStringLiteral("un tipo"));
        while (isSymbol(".")) { // Unit.Type
            take();
            type += QLatin1Char('.') + name(QStringLiteral("un tipo"));
        }
        return type;
    }

    // name, name: Type [= value];
    void variables(std::vector<VarDecl> &into)
    {
        // Names before ":" share one type and initial value. Each gets its own deep copy of the
        // initializer, because an ExprPtr has a single owner. "a, b: Integer = 0;" yields two
        // declarations, each with its own constant 0. The section continues while the next token
        // is a non-reserved name, so "begin", "procedure" or "const" ends it.
        do {
            std::vector<VarDecl> group;
            for (;;) {
                VarDecl declaration;
                declaration.pos = peek().pos;
                declaration.name = name(QStringLiteral("el nombre de una variable"));
                group.push_back(std::move(declaration));
                if (!isSymbol(","))
                    break;
                take();
            }
            expect(":");
            const QString type = typeName();
            ExprPtr initial;
            if (isSymbol("=")) {
                take();
                initial = expression();
            }
            expect(";");
            for (VarDecl &declaration : group) {
                declaration.type = type;
                if (initial)
                    declaration.initial = clone(*initial);
                into.push_back(std::move(declaration));
            }
        } while (peek().kind == Token::Name && !reservedWords().contains(peek().text.toLower()));
    }

    // name [: Type] = value;
    void constants(std::vector<VarDecl> &into)
    {
        // The type is optional. A "const " prefix on the type text marks the declaration as a
        // constant. "Max = 10;" gets type "const ", and "Max: Integer = 10;" gets "const Integer".
        do {
            VarDecl declaration;
            declaration.pos = peek().pos;
            declaration.name = name(QStringLiteral("el nombre de una constante"));
            if (isSymbol(":")) {
                take();
                declaration.type = typeName();
            }
            expect("=");
            declaration.initial = expression();
            declaration.type.prepend(QStringLiteral("const "));
            expect(";");
            into.push_back(std::move(declaration));
        } while (peek().kind == Token::Name && !reservedWords().contains(peek().text.toLower()));
    }

    // Deep copy of kind, position, text, constant and every child, recursively.
    static ExprPtr clone(const Expr &e)
    {
        auto copy = std::make_unique<Expr>();
        copy->kind = e.kind;
        copy->pos = e.pos;
        copy->text = e.text;
        copy->constant = e.constant;
        for (const ExprPtr &item : e.items)
            copy->items.push_back(clone(*item));
        return copy;
    }

    // Reads the routine header, its parameters, its local var and const sections, then a body
    // followed by ";". Parameter groups are separated by ";" and names within a group by ",".
    // "var" and "out" mark parameters by reference, and "const" is accepted but does not change
    // that. The type and default are optional, and each name in a group gets its own copy of the
    // default. "procedure P();" is allowed with an empty list. A function must declare ": Type".
    // Nested routines and "Class.Method" names are refused.
    std::shared_ptr<Routine> routine()
    {
        auto routine = std::make_shared<Routine>();
        routine->isFunction = isWord("function");
        routine->pos = take().pos;
        routine->name = name(QStringLiteral("el nombre de la rutina"));
        if (isSymbol(".")) // Class.Method
            fail(peek().pos, QStringLiteral("los métodos de clases no están admitidos"));
        if (isSymbol("(")) {
            take();
            if (!isSymbol(")")) {
                for (;;) {
                    bool byReference = false;
                    if (isWord("var") || isWord("out")) {
                        take();
                        byReference = true;
                    } else if (isWord("const")) {
                        take();
                    }
                    std::vector<QString> names {name(QStringLiteral("el nombre de un parámetro"))};
                    while (isSymbol(",")) {
                        take();
                        names.push_back(name(QStringLiteral("el nombre de un parámetro")));
                    }
                    QString type;
                    if (isSymbol(":")) {
                        take();
                        type = typeName();
                    }
                    ExprPtr defaultValue;
                    if (isSymbol("=")) {
                        take();
                        defaultValue = expression();
                    }
                    for (const QString &parameterName : names) {
                        Parameter parameter;
                        parameter.name = parameterName;
                        parameter.type = type;
                        parameter.byReference = byReference;
                        if (defaultValue)
                            parameter.defaultValue = clone(*defaultValue);
                        routine->parameters.push_back(std::move(parameter));
                    }
                    if (!isSymbol(";"))
                        break;
                    take();
                }
            }
            expect(")");
        }
        if (routine->isFunction) {
            expect(":");
            routine->resultType = typeName();
        }
        expect(";");
        for (;;) {
            if (isWord("var")) {
                take();
                variables(routine->locals);
            } else if (isWord("const")) {
                take();
                constants(routine->locals);
            } else if (isWord("begin")) {
                break;
            } else if (isWord("procedure") || isWord("function")) {
                fail(peek().pos, QStringLiteral("las rutinas anidadas no están admitidas"));
            } else {
                unsupportedOrUnexpected(QStringLiteral("se esperaba «var» o «begin»"));
            }
        }
        routine->body = block();
        expect(";");
        return routine;
    }

    // Does not consume a ";" after "end". The caller decides what may follow.
    StmtPtr block()
    {
        const Nesting nesting(m_depth, peek().pos);
        auto stmt = std::make_unique<Stmt>();
        stmt->kind = Stmt::Block;
        stmt->pos = peek().pos;
        expectWord("begin");
        statements(stmt->body, "end");
        expectWord("end");
        return stmt;
    }

    // Statements separated by ";" up to the closing word.
    void statements(std::vector<StmtPtr> &into, const char *closing)
    {
        // Each statement must be followed by ";" or the closing word. "begin a := 1 b := 2 end"
        // fails at "b" with the missing ";" message. Repeated ";" produce Empty statements.
        for (;;) {
            if (isWord(closing))
                return;
            into.push_back(statement());
            if (isSymbol(";")) {
                take();
                continue;
            }
            if (!isWord(closing))
                fail(peek().pos, QStringLiteral("falta «;» antes de %1").arg(describe(peek())));
        }
    }

    // Dispatches on the first token: keyword statements first, then an assignment or call that
    // starts with a designator.
    StmtPtr statement()
    {
        const Nesting nesting(m_depth, peek().pos);
        auto stmt = std::make_unique<Stmt>();
        stmt->pos = peek().pos;
        // Consumes nothing, so "if c then else x" gets an Empty then-branch and "begin end" ends
        // immediately.
        if (isSymbol(";") || isWord("end") || isWord("until") || isWord("else")) {
            stmt->kind = Stmt::Empty;
            return stmt;
        }
        if (isWord("begin"))
            return block();
        // body[0] is the then-branch and body[1] the optional else. The inner statement() meets an
        // "else" first, so it binds to the nearest "if".
        if (isWord("if")) {
            take();
            stmt->kind = Stmt::If;
            stmt->value = expression();
            expectWord("then");
            stmt->body.push_back(statement());
            if (isWord("else")) {
                take();
                stmt->body.push_back(statement());
            }
            return stmt;
        }
        if (isWord("while")) {
            take();
            stmt->kind = Stmt::While;
            stmt->value = expression();
            expectWord("do");
            stmt->body.push_back(statement());
            return stmt;
        }
        if (isWord("repeat")) {
            take();
            stmt->kind = Stmt::Repeat;
            statements(stmt->body, "until");
            expectWord("until");
            stmt->value = expression();
            return stmt;
        }
        // The loop variable must be a plain Name, so "a.b" or "a[1]" is refused. take() consumes
        // the "to" or "downto" just checked.
        if (isWord("for")) {
            take();
            stmt->kind = Stmt::For;
            stmt->target = designator();
            if (stmt->target->kind != Expr::Name)
                fail(stmt->target->pos,
                     QStringLiteral("la variable de un «for» debe ser una variable simple"));
            expect(":=");
            stmt->value = expression();
            if (isWord("downto"))
                stmt->downTo = true;
            else if (!isWord("to"))
                fail(peek().pos,
                     QStringLiteral("se esperaba «to» o «downto» y hay %1").arg(describe(peek())));
            take();
            stmt->limit = expression();
            expectWord("do");
            stmt->body.push_back(statement());
            return stmt;
        }
        // Each arm has one or more labels, and a label may be a range such as "1..5", stored as a
        // Range with two items. The ";" before "else" or "end" is optional. Statements after
        // "else" go into body up to "end".
        if (isWord("case")) {
            take();
            stmt->kind = Stmt::Case;
            stmt->value = expression();
            expectWord("of");
            while (!isWord("else") && !isWord("end")) {
                CaseArm arm;
                for (;;) {
                    ExprPtr label = expression();
                    if (isSymbol("..")) {
                        auto range = std::make_unique<Expr>();
                        range->kind = Expr::Range;
                        range->pos = label->pos;
                        take();
                        range->items.push_back(std::move(label));
                        range->items.push_back(expression());
                        label = std::move(range);
                    }
                    arm.labels.push_back(std::move(label));
                    if (!isSymbol(","))
                        break;
                    take();
                }
                expect(":");
                arm.statement = statement();
                stmt->arms.push_back(std::move(arm));
                if (isSymbol(";"))
                    take();
                else if (!isWord("else") && !isWord("end"))
                    fail(peek().pos, QStringLiteral("falta «;» antes de %1").arg(describe(peek())));
            }
            if (isWord("else")) {
                take();
                statements(stmt->body, "end");
            }
            expectWord("end");
            return stmt;
        }
        // These words are not reserved, so they are matched here by name. "Exit()" is accepted
        // with no value, and "Exit(x)" stores x in value.
        if (isWord("exit") || isWord("break") || isWord("continue")) {
            const QString word = take().text.toLower();
            stmt->kind = word == QLatin1String("exit") ? Stmt::Exit
                : word == QLatin1String("break")       ? Stmt::Break
                                                       : Stmt::Continue;
            if (stmt->kind == Stmt::Exit && isSymbol("(")) { // Exit(value) sets Result
                take();
                if (!isSymbol(")"))
                    stmt->value = expression();
                expect(")");
            }
            return stmt;
        }
        // A reserved word that starts no statement, such as "then" or "try", gets the specific or
        // generic refusal.
        if (peek().kind == Token::Name && reservedWords().contains(peek().text.toLower()))
            unsupportedOrUnexpected(QStringLiteral("se esperaba una instrucción"));
        // Both assignments and call statements start with a designator. A bare name such as
        // "DoThing;" becomes a Call statement. A lone index, field or <...> item is refused as a
        // statement.
        ExprPtr target = designator();
        if (isSymbol(":=")) {
            take();
            if (target->kind == Expr::Call)
                fail(target->pos, QStringLiteral("no se puede asignar a una llamada"));
            stmt->kind = Stmt::Assign;
            stmt->target = std::move(target);
            stmt->value = expression();
            return stmt;
        }
        if (isSymbol("="))
            fail(peek().pos, QStringLiteral("para asignar se escribe «:=», no «=»"));
        if (target->kind != Expr::Name && target->kind != Expr::Member
            && target->kind != Expr::Call)
            fail(target->pos, QStringLiteral("se esperaba una instrucción"));
        stmt->kind = Stmt::Call;
        stmt->value = std::move(target);
        return stmt;
    }

    // name, name.member, name[index], name(arguments), chained.
    ExprPtr designator()
    {
        const Token &first = peek();
        ExprPtr node;
        // A statement or value may start with <...>, a parenthesised expression, or a plain name.
        // Postfix parts then chain onto any of them.
        if (first.kind == Token::Bracketed) {
            node = leaf(Expr::Bracketed, take());
        } else if (isSymbol("(")) { // (Sender as TfrxMemoView).Text
            take();
            node = expression();
            expect(")");
        } else {
            if (first.kind != Token::Name || reservedWords().contains(first.text.toLower()))
                unsupportedOrUnexpected(QStringLiteral("se esperaba un nombre"));
            node = leaf(Expr::Name, take());
        }
        return postfix(std::move(node));
    }

    static ExprPtr leaf(Expr::Kind kind, const Token &token)
    {
        auto node = std::make_unique<Expr>();
        node->kind = kind;
        node->pos = token.pos;
        node->text = token.text;
        return node;
    }

    // Each postfix wraps the node built so far as items[0]. A "." followed by a quoted name after
    // a plain name becomes a Field, so Orders."Total" becomes one node with that text. Other cases
    // are Member, Index with its indexes after the base, and Call, which takes the callee's
    // position. A quoted name after any other node fails in name().
    ExprPtr postfix(ExprPtr node)
    {
        for (;;) {
            if (isSymbol(".")) {
                const SourcePos pos = take().pos;
                if (peek().kind == Token::QuotedName && node->kind == Expr::Name) {
                    // DS."FIELD": a dataset's field, read as <DS."FIELD">
                    node->kind = Expr::Field;
                    node->text = QStringLiteral("%1.\"%2\"").arg(node->text, take().text);
                    continue;
                }
                auto member = std::make_unique<Expr>();
                member->kind = Expr::Member;
                member->pos = pos;
                member->text = name(QStringLiteral("el nombre de una propiedad"));
                member->items.push_back(std::move(node));
                node = std::move(member);
            } else if (isSymbol("[")) {
                auto index = std::make_unique<Expr>();
                index->kind = Expr::Index;
                index->pos = take().pos;
                index->items.push_back(std::move(node));
                arguments(*index, "]");
                node = std::move(index);
            } else if (isSymbol("(")) {
                auto call = std::make_unique<Expr>();
                call->kind = Expr::Call;
                call->pos = node->pos;
                take();
                call->items.push_back(std::move(node));
                arguments(*call, ")");
                node = std::move(call);
            } else if (isSymbol("^") || isSymbol("@")) {
                fail(peek().pos, QStringLiteral("los punteros no están admitidos"));
            } else {
                return node;
            }
        }
    }

    // Appends after any items already present, such as the callee or base at items[0]. An empty
    // list is allowed.
    void arguments(Expr &node, const char *close)
    {
        const Nesting nesting(m_depth, peek().pos);
        if (!isSymbol(close)) {
            for (;;) {
                node.items.push_back(expression());
                if (!isSymbol(","))
                    break;
                take();
            }
        }
        expect(close);
    }

    //   expression := simple (("=" | "<>" | "<" | ">" | "<=" | ">=" | "in") simple)?
    //   simple     := term (("+" | "-" | "or" | "xor") term)*
    //   term       := factor (("*" | "/" | "div" | "mod" | "and") factor)*
    //   factor     := ("not" | "-" | "+") factor | primary
    ExprPtr expression()
    {
        // Comparisons loop, so "a < b < c" parses as "(a < b) < c". "in" is a comparison-level
        // operator.
        const Nesting nesting(m_depth, peek().pos);
        ExprPtr left = simple();
        while (isSymbol("=") || isSymbol("<>") || isSymbol("<") || isSymbol(">") || isSymbol("<=")
               || isSymbol(">=") || isWord("in")) {
            left = binary(std::move(left), &Parser::simple);
        }
        return left;
    }

    // Word operators are stored lower-case, so "AND" becomes "and". The right operand comes from
    // the next-higher level, which gives left associativity: "1 - 2 - 3" is "(1 - 2) - 3".
    ExprPtr binary(ExprPtr left, ExprPtr (Parser::*operand)())
    {
        auto node = std::make_unique<Expr>();
        node->kind = Expr::Binary;
        const Token &op = take();
        node->pos = op.pos;
        node->text = op.kind == Token::Name ? op.text.toLower() : op.text;
        node->items.push_back(std::move(left));
        node->items.push_back((this->*operand)());
        return node;
    }

    ExprPtr simple()
    {
        ExprPtr left = term();
        while (isSymbol("+") || isSymbol("-") || isWord("or") || isWord("xor"))
            left = binary(std::move(left), &Parser::term);
        return left;
    }

    // "as" reads and drops its type, so the expression on its left is returned unchanged. "shl"
    // and "shr" are refused. Reserved words themselves never reach a Name leaf.
    ExprPtr term()
    {
        ExprPtr left = factor();
        for (;;) {
            // "Sender as TfrxMemoView": a cast, which changes nothing here.
            if (isWord("as")) {
                take();
                typeName();
                continue;
            }
            if (isWord("shl") || isWord("shr"))
                fail(peek().pos, QStringLiteral("«%1» no está admitido").arg(peek().text));
            if (!(isSymbol("*") || isSymbol("/") || isWord("div") || isWord("mod")
                  || isWord("and")))
                return left;
            left = binary(std::move(left), &Parser::factor);
        }
    }

    // Unary operators bind tighter than any binary one: "-a * b" is "(-a) * b" and "not a = b" is
    // "(not a) = b". They may repeat: "- - 5" nests two Unary nodes.
    ExprPtr factor()
    {
        const Nesting nesting(m_depth, peek().pos);
        if (isWord("not") || isSymbol("-") || isSymbol("+")) {
            auto node = std::make_unique<Expr>();
            node->kind = Expr::Unary;
            const Token &op = take();
            node->pos = op.pos;
            node->text = op.kind == Token::Name ? op.text.toLower() : op.text;
            node->items.push_back(factor());
            return node;
        }
        return primary();
    }

    ExprPtr primary()
    {
        const Token &token = peek();
        switch (token.kind) {
        case Token::Number: {
            // `token` still refers to the same element after take(), because the vector never
            // changes.
            ExprPtr node = leaf(Expr::Constant, take());
            node->constant = token.number + 0.0;
            return node;
        }
        case Token::Text: {
            ExprPtr node = leaf(Expr::Constant, take());
            node->constant = token.text;
            // A text constant may take postfix parts, for example an index.
            return postfix(std::move(node)); // 'abc'[2]
        }
        case Token::Bracketed:
        case Token::Name:
            return designator();
        case Token::Symbol:
            // A parenthesised expression may take postfix parts, as in "(a).b".
            if (token.text == QLatin1String("(")) {
                take();
                ExprPtr inner = expression();
                expect(")");
                return postfix(std::move(inner));
            }
            // A set literal such as "[1, 3..5]" holds plain items and Range items. "[]" gives an
            // empty Set.
            if (token.text == QLatin1String("[")) {
                auto set = std::make_unique<Expr>();
                set->kind = Expr::Set;
                set->pos = take().pos;
                if (!isSymbol("]")) {
                    for (;;) {
                        ExprPtr item = expression();
                        if (isSymbol("..")) {
                            auto range = std::make_unique<Expr>();
                            range->kind = Expr::Range;
                            range->pos = take().pos;
                            range->items.push_back(std::move(item));
                            range->items.push_back(expression());
                            item = std::move(range);
                        }
                        set->items.push_back(std::move(item));
                        if (!isSymbol(","))
                            break;
                        take();
                    }
                }
                expect("]");
                return set;
            }
            break;
        default:
            break;
        }
        // Any other token fails here, for example ")" or a reserved word such as "then".
        fail(token.pos, QStringLiteral("se esperaba un valor y hay %1").arg(describe(token)));
    }

    std::vector<Token> m_tokens;
    std::size_t m_next = 0;
    // Shared by every Nesting guard, so the depth limit counts statements and expressions
    // together.
    int m_depth = 0;
};

} // namespace

QString faultMessage(const ScriptFault &fault)
{
    return QStringLiteral("Script, línea %1, columna %2: %3.")
        .arg(fault.pos.line)
        .arg(fault.pos.column)
        .arg(fault.reason);
}

// Each call tokenises and parses the text anew. A ScriptFault leaves this function uncaught.
Program parseScript(const QString &text)
{
    return Parser(text).run();
}

} // namespace pesavanti::labels::script
