#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// The parsed form of a template's script (a Pascal program).
namespace pesavanti::labels::script {

// 1-based line and column in the script text.
struct SourcePos {
    int line = 1;
    int column = 1;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum Kind {
        Constant, // `constant`
        Name, // an identifier: `text`
        Bracketed, // <...>: `text` is what stands inside, read by the expression language
        Field, // DS."FIELD" written bare: `text` the whole reference
        Member, // items[0] . `text`
        Index, // items[0] [ items[1..] ]
        Call, // items[0] ( items[1..] ): items[0] a Name or a Member
        Set, // [ items ]: members, ranges as Range
        Range, // items[0] .. items[1], inside a set or a case label
        Unary, // `text` ("not", "-", "+") items[0]
        Binary // items[0] `text` items[1]; word operators in lower case, "in" included;
               // for "is" and "as" items[1] is the Name of a class
    };
    Kind kind = Constant;
    SourcePos pos;
    QString text;
    QVariant constant;
    std::vector<ExprPtr> items;
    int height = 1; // nodes on the longest path down from here, this one included
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

struct CaseArm {
    std::vector<ExprPtr> labels; // values or Range
    StmtPtr statement;
};

struct Stmt {
    enum Kind {
        Empty,
        Assign, // target := value
        Call, // a procedure call or a bare routine name: `value`
        If, // if value then body[0] else body[1] (null when absent)
        Case, // case value of arms else body end
        For, // for target := value to/downto limit do body[0]
        While, // while value do body[0]
        Repeat, // repeat body until value
        Block, // begin body end
        Exit,
        Break,
        Continue,
        Try, // try body except handler end, or try body finally handler end
        With // with objects do body[0]
    };
    Kind kind = Empty;
    SourcePos pos;
    ExprPtr target;
    ExprPtr value;
    ExprPtr limit;
    bool downTo = false;
    std::vector<StmtPtr> body;
    std::vector<CaseArm> arms;
    std::vector<StmtPtr> handler; // Try: the except or finally part
    bool isFinally = false; // Try
    std::vector<ExprPtr> objects; // With
};

struct VarDecl {
    QString name;
    QString type; // as written; empty for an untyped constant
    SourcePos pos;
    ExprPtr initial; // constants and initialised variables
};

struct Parameter {
    QString name;
    QString type;
    bool byReference = false; // var (and out) parameters
    ExprPtr defaultValue;
};

struct Routine {
    QString name;
    SourcePos pos;
    bool isFunction = false;
    QString resultType;
    std::vector<Parameter> parameters;
    std::vector<VarDecl> locals; // variables and constants, in declaration order
    StmtPtr body;
};

struct Program {
    std::vector<VarDecl> globals; // variables and constants, in declaration order
    QHash<QString, std::shared_ptr<Routine>> routines; // by lower-case name
    StmtPtr main; // the program's begin ... end. (null for an empty text)
};

} // namespace pesavanti::labels::script
