#pragma once

#include "labels/model/template.h"

namespace pesavanti::labels {

class XmlElement;

namespace gradient {

// Reads the begin colour (into `fill`), end colour and style into `object`.
void read(const XmlElement &e, ReportObject &object);

} // namespace gradient
} // namespace pesavanti::labels
