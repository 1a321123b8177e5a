#pragma once

// Driving the designer's window as a user does: clicks on the page at a
// place given in mm, and prompts answered by the test.

#include "designer/designerwindow.h"
#include "designer/labeldocument.h"
#include "designer/pagesetup.h"
#include "designer/pageview.h"
#include "platform/prompts.h"

#include <QAbstractScrollArea>
#include <QFile>
#include <QtTest>

namespace pesavanti::test {

inline const QString UnknownParts
    = QStringLiteral(PESAVANTI_DESIGNER_FIXTURES "/unknown-parts.fr3");

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The object of that name on the document's current page (a null reference
// when there is none).
inline designer::ObjectRef findObject(const designer::LabelDocument &document, const QString &name)
{
    for (const designer::ObjectRef &ref : document.objectsOf(document.currentPage())) {
        if (document.object(ref).name == name)
            return ref;
    }
    return {};
}

// A new 60 x 40 label without margins, as the roll preset makes it.
inline void makeLabel(designer::LabelDocument &document)
{
    document.startNew();
    document.setPageSetup(
        0, designer::withLabelSize(designer::pageSetupOf(document.page(0)), QSizeF(60, 40)));
}

// The viewport point of a place on the sheet (mm from its corner).
inline QPoint pagePoint(designer::PageView &view, QPointF paperMm)
{
    return view.transform().toPx(paperMm).toPoint();
}

inline void clickPage(designer::PageView &view, QPointF paperMm)
{
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pagePoint(view, paperMm));
}

// Inserts an object with the window's action and a click on the page.
inline designer::ObjectRef insertByClick(designer::DesignerWindow &window, labels::ObjectKind kind,
                                         QPointF paperMm)
{
    window.insertAction(kind)->trigger();
    clickPage(*window.pageView(), paperMm);
    return window.document().selection();
}

// The EAN-13 of twelve digits: the digits and their check digit.

// Records prompts and answers them: confirmations and three-way questions
// with `answer`.
class PromptRecorder {
public:
    PromptRecorder()
    {
        Prompts::setResponder([this](Prompts::Kind kind, const QString &text) {
            prompts.append({int(kind), text});
            return true;
        });
        Prompts::setChoiceResponder([this](const QString &text) {
            questions << text;
            return answer;
        });
    }
    ~PromptRecorder()
    {
        Prompts::setResponder({});
        Prompts::setChoiceResponder({});
    }
    PromptRecorder(const PromptRecorder &) = delete;
    PromptRecorder &operator=(const PromptRecorder &) = delete;

    Prompts::Answer answer = Prompts::Answer::Cancel;
    QList<std::pair<int, QString>> prompts;
    QStringList questions;
};

} // namespace pesavanti::test
