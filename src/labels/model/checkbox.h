#pragma once

#include "labels/model/template.h"

namespace pesavanti::labels {

class XmlElement;

namespace checkbox {

// Reads a check box's state, styles and colour into `object`.
void read(const XmlElement &e, ReportObject &object);

} // namespace checkbox
} // namespace pesavanti::labels
