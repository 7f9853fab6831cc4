#pragma once

#include <cstdint>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

/** Log categories in use. Category 0 is always printed; others only when enabled by the mask. */
constexpr int kxLogAlways = 0;   ///< failures that are always shown
constexpr int kxLogObjects = 1;  ///< creation and destruction of objects
constexpr int kxLogContent = 32; ///< content loading and unloading

/** Receives one finished log text (without the "[Q7] " prefix). */
using kxLogCallback = void (*)(const char* text);

/** Longest text of one log line; longer ones are cut. */
constexpr int kxLogMaxLength = 1023;

/** Replaces the process-wide mask of printed categories (0 at start). */
void setLogMask(int mask) noexcept;
int getLogMask() noexcept;

/** Replaces the output function; an absent one restores printLogLine. */
void setLogCallback(kxLogCallback callback) noexcept;

/** The default output: "[Q7] " + text + line feed on standard output. */
void printLogLine(const char* text);

/** Whether a message of this category would be printed. */
bool isLogEnabled(int category) noexcept;

/** Hands an already formatted text to the output function. */
void emitLogText(const char* text);

/**
    Formats a printf-style message (independent of the C locale) and hands it to the
    log output when the category is 0 or shares a bit with the mask; otherwise no
    formatting is done. Loading and idle code log; the audio path does not.
*/
template <typename... Args>
void logMessage(int category, const char* format, const Args&... args)
{
    if (!isLogEnabled(category))
        return;
    char text[kxLogMaxLength + 1];
    kxFormat(text, sizeof text, format, args...);
    emitLogText(text);
}

} // namespace Fenn::Q7M
