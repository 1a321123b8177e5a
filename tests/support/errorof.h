#pragma once

#include "common/error.h"

#include <QString>

#include <functional>

namespace pesavanti::test {

// The message of the error that a call throws; empty when it throws none.
inline QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.message();
    }
    return {};
}

} // namespace pesavanti::test
