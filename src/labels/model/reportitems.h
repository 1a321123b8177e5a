#pragma once

#include "labels/model/template.h"
#include "labels/model/xmltree.h"

#include <QStringList>

#include <optional>

// Pages, bands and objects of a template as XML elements: reading them into
// the model and writing the model back.
namespace pesavanti::labels::items {

QString reportPageClass();
// A page that prints: the report page, and the dot-matrix page of reports
// made for dot-matrix printers (its objects are texts and lines).
bool isReportPageClass(QStringView className);
// The band kind of an element name; nothing for names that are not bands.
std::optional<BandKind> bandKind(QStringView className);
// Report objects are the children of pages and bands whose class the engine
// names "Tfrx..." and that are not bands.
bool isObjectClass(QStringView className);
ObjectKind objectKind(QStringView className);
QString bandClassFor(BandKind kind);
QString objectClassFor(ObjectKind kind);

// Enumeration and set names as the files write them.
const QStringList &frameLineNames();
const QStringList &fontStyleNames();
const QStringList &hAlignNames();
const QStringList &vAlignNames();
const QStringList &objectAlignNames();
const QStringList &stretchModeNames();
const QStringList &shapeNames();
const QStringList &displayKindNames();

FontSpec ownFont(const XmlElement &e);
// The element's font, or `inherited` when it takes its parent's font.
FontSpec font(const XmlElement &e, const FontSpec &inherited);

// Readers throw FormatError for malformed values. Pages and bands are read
// with their contents; `withContents` false reads their own properties only.
Page readPage(XmlElement &e, bool withContents = true);
Band readBand(XmlElement &e, const FontSpec &pageFont, bool withContents = true);
ReportObject readObject(XmlElement &e, const FontSpec &inherited);

// Brings the root's report pages up to date with the model. `pages` get the
// elements made for new items.
void syncPages(std::vector<Page> &pages, XmlElement &root);

} // namespace pesavanti::labels::items
