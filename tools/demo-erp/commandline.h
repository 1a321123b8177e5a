#pragma once

#include "demoerpbuilder.h"

#include <QStringList>

namespace pesavanti::demoerp {

struct CommandLine {
    bool showHelp = false;
    BuildRequest request;
};

// Reads the arguments (without the program name). Options may be written
// "--name value" or "--name=value". Throws pesavanti::Error with a Spanish
// message on a missing, unknown or malformed argument.
CommandLine parseCommandLine(const QStringList &arguments);

QString helpText();

} // namespace pesavanti::demoerp
