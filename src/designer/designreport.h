#pragma once
#include <QString>
class QWidget;
namespace pesavanti::designer {
// Opens the designer modally on a template file (an empty path: a new report,
// whose first save asks for a file name, default extension "fr3", offered in
// `templateFolder`). Returns the path the report was last saved to (empty
// when it was never saved).
QString DesignReport(QWidget *parent, const QString &templatePath,
                     const QString &templateFolder = QString());
} // namespace pesavanti::designer
