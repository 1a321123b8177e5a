#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace pesavanti::labels::script {

// A template object as a script value: what `Memo1`, `Sender` or `Report`
// stand for. Properties are reached through the ScriptHost by the name.
struct ObjectRef {
    QString name;
};

// What a script sees of the report being prepared. The interpreter knows
// nothing of the template model: every object, property and method goes
// through this interface.
//
// Values are those of template expressions (QString, double, bool,
// DateTimeValue, empty QVariant) plus:
// - colours: numbers, the Delphi TColor (0x00BBGGRR; clNone 0x1FFFFFFF);
// - enumerations: their names as texts, as template files store them
//   ("haCenter", "vaTop", "fsBold", "ftLeft");
// - sets: a QVariantList of member names (Font.Style [fsBold, fsItalic] is
//   {"fsBold", "fsItalic"}, Frame.Typ [] is an empty list);
// - objects: ObjectRef.
// Methods that refuse their arguments or values throw expr::EvalError with a
// Spanish reason in lower case; the interpreter adds the script line.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // Whether an object of that name exists (letter case ignored): the
    // template's objects, bands and pages, and "Report".
    virtual bool hasObject(const QString &name) const = 0;
    // The value of a property path of an object: "Text", "Memo.Text",
    // "Visible", "Font.Color", "Frame.Typ", ... Nothing when the object has
    // no such property.
    virtual std::optional<QVariant> property(const QString &object, const QString &path) = 0;
    // Changes a property; false when the object has no such property or it
    // cannot be changed.
    virtual bool setProperty(const QString &object, const QString &path, const QVariant &value) = 0;
    // Calls a method such as "Memo.Add" or "Memo.Clear": its result (an
    // empty QVariant for a procedure), or nothing when there is no such
    // method.
    virtual std::optional<QVariant> callMethod(const QString &object, const QString &path,
                                               const QVariantList &arguments)
        = 0;
    // Whether the object is of that class or derives from it
    // ("TfrxMemoView", "TfrxView", "TfrxBand", "TfrxComponent"; letter case
    // ignored): what `Sender is TfrxMemoView` asks.
    virtual bool isKindOf(const QString &object, const QString &className) const = 0;
    // Sets a report variable to an expression text, as the template stores
    // its variables (a text constant is written in apostrophes), adding the
    // variable when absent. Later evaluations of <NAME> must read it.
    virtual void setVariable(const QString &name, const QString &expression) = 0;
};

} // namespace pesavanti::labels::script

Q_DECLARE_METATYPE(pesavanti::labels::script::ObjectRef)
