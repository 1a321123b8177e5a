#pragma once

// Driving the designer's window as a user does: clicks on the page at a
// place given in mm, and prompts answered by the test.

#include "designer/designerwindow.h"
#include "designer/pageview.h"
#include "platform/prompts.h"

#include <QAbstractScrollArea>
#include <QtTest>

namespace pesavanti::test {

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
inline QString ean13(const QString &twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelveDigits.at(i).unicode() - '0') * (i % 2 ? 3 : 1);
    return twelveDigits + QString::number((10 - sum % 10) % 10);
}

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
