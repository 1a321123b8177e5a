#pragma once

#include <QString>

namespace pesavanti {

// System error codes the settings store reports, as Windows numbers them.
namespace syserr {
inline constexpr int FileNotFound = 2;
inline constexpr int AccessDenied = 5;
inline constexpr int CantRead = 1012;
inline constexpr int CantWrite = 1013;
inline constexpr int KeyDeleted = 1018;
} // namespace syserr

// The operating system's text for a system error code.
QString systemErrorText(int code);

// Throws pesavanti::Error carrying systemErrorText(code).
[[noreturn]] void throwSystemError(int code);

} // namespace pesavanti
