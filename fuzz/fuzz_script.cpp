// Template scripts: any text is read, checked and run, or refused with an
// Error; the run on a small step budget against a report of a few objects.
#include "common/error.h"
#include "labels/model/template.h"
#include "labels/script/scriptinterpreter.h"
#include "labels/script/templatescript.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// One page with a master band holding the memo Precio (text [PRECIO]), a plain memo Titulo and the
// EAN-13 barcode Codigo, so scripts have named objects and a band to act on.
const QByteArray Label = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptLanguage="PascalScript">
  <TfrxReportPage Name="Page1" PaperWidth="60" PaperHeight="40">
    <TfrxMasterData Name="MasterData1" Height="120" Width="226" RowCount="1">
      <TfrxMemoView Name="Precio" Width="200" Height="20" Text="[PRECIO]"/>
      <TfrxMemoView Name="Titulo" Top="30" Width="200" Height="20" Text="Queso"/>
      <TfrxBarCodeView Name="Codigo" Top="60" Width="100" Height="40" BarType="bcCodeEAN13" Text="2010010035501"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace pesavanti::labels;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // Parsed once per process; its pages are copied into a fresh vector for every input, so what
    // one script does to them never carries into the next.
    static const Template label = Template::fromXml(Label, QStringLiteral("fuzz.fr3"));
    std::vector<Page> pages = label.pages();
    // PRECIO is the only variable, matched case-insensitively, and its value is quoted text.
    TemplateScriptHost host(pages, [](const QString &name) -> std::optional<QString> {
        if (name.compare(QLatin1String("PRECIO"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("'35.50'");
        return std::nullopt;
    });
    EvaluationContext context;
    context.started = QDateTime(QDate(2026, 12, 13), QTime(12, 0));
    // The step budget is set before any script is loaded or run.
    script::ScriptInterpreter interpreter(host, context);
    interpreter.setStepBudget(20'000);
    // Load, check, the main block, then the handlers, in that order; an Error at any stage skips
    // the stages after it.
    try {
        interpreter.load(text);
        (void)interpreter.check();
        interpreter.runMain();
        // A handler is called only when the script defines it, and both are handed the name
        // Precio.
        for (const char *event : {"PrecioOnBeforePrint", "MasterData1OnBeforePrint"}) {
            if (interpreter.hasProcedure(QLatin1String(event)))
                interpreter.callProcedure(QLatin1String(event), QStringLiteral("Precio"));
        }
    } catch (const pesavanti::Error &) {
    }
    return 0;
}
