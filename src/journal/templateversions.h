#pragma once

#include "journal/journalentry.h"

#include <QString>

#include <functional>

namespace pesavanti::journal {

// The templates a template file inherits from (its root <inherited
// ParentReport="...">), read as they are now: the parent first, then the
// parent's parent. A parent is found as the engine finds it: an absolute
// path, or a path beside the file that names it. Empty for a template that
// inherits from none; stops at a parent that cannot be read (the engine
// refuses such a template before it prints).
std::vector<TemplateVersion> inheritedTemplates(const QString &templatePath);

// Writes a template and the templates it inherits from, with the bytes
// given, into `folder` so that the engine reads them as they were: the
// template as `folder/name`, each parent where the one before names it. A
// parent named by an absolute path is not written: it is used only while the
// file there still has the bytes it had. Gives the template's path. Throws
// pesavanti::Error (Spanish) when they cannot be written so.
QString writeTemplateVersions(const QString &folder, const QString &name, const QByteArray &bytes,
                              const std::vector<TemplateVersion> &parents);

} // namespace pesavanti::journal
