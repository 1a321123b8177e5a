// Expressions of templates: any text evaluates or is refused with an Error,
// with variables that are expressions themselves (one names itself).
#include "common/error.h"
#include "labels/expr/expression.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Each input is decoded as UTF-8 and goes through both evaluate and expandText, so one text tests
// the whole-expression path and the path that expands text holding expressions.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace pesavanti::labels;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // The context points at this one budget object, so both calls below draw on it.
    WorkBudget budget {200'000};
    EvaluationContext context;
    context.budget = &budget;
    // A fixed start time, not the clock, lets any date or time an expression reads come out the
    // same on every run.
    context.started = QDateTime(QDate(2026, 12, 13), QTime(12, 0));
    // Names match case-insensitively and give back expression text, so "<BUCLE> + 1" leads into
    // BUCLE again each time it is read.
    context.variables = [](const QString &name) -> std::optional<QString> {
        if (name.compare(QLatin1String("PRECIO"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("'35.50'");
        if (name.compare(QLatin1String("PESO"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("1.234");
        if (name.compare(QLatin1String("BUCLE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("<BUCLE> + 1");
        return std::nullopt;
    };
    // Only Error counts as a refusal; any other exception escapes and is reported by the fuzzer.
    try {
        (void)evaluate(text, context);
    } catch (const pesavanti::Error &) {
    }
    try {
        (void)expandText(text, context);
    } catch (const pesavanti::Error &) {
    }
    return 0;
}
