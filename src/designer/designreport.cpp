#include "designer/designreport.h"

#include "common/error.h"
#include "designer/designerwindow.h"
#include "platform/prompts.h"

#include <QEventLoop>

namespace pesavanti::designer {

QString DesignReport(QWidget *parent, const QString &templatePath, const QString &templateFolder)
{
    DesignerWindow window(parent);
    window.setTemplateFolder(templateFolder);
    try {
        window.openTemplate(templatePath);
    } catch (const Error &error) {
        // A file that cannot be read is not opened: saving over it would lose it.
        Prompts::error(parent, error.message());
        return QString();
    }
    window.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(&window, &DesignerWindow::closed, &loop, &QEventLoop::quit);
    window.show();
    loop.exec();
    return window.lastSavedPath();
}

} // namespace pesavanti::designer
