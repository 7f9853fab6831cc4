#pragma once

#include "tools/validate/ValidationChecks.h"

#include <string>

namespace Validate {

/** The name vantor-validate knows the scan-and-open check by. */
inline constexpr const char* scanAndOpenCheckName = "scan and open";

/**
 * What a host's scanner and a session that loads do to the bundle, with the data
 * folder as it is (holding the archive, or empty, missing, or holding a damaged one):
 * the bundle scanned (its factory and class info, an instance made and dropped, as a
 * scanner does), an instance made, prepared, played, its state saved and restored,
 * its editor opened and closed (when an X display is named), the instance destroyed.
 * Nothing may crash, and a step that does not return within a bounded time ends the
 * program with a message naming it. No window may open while the bundle is scanned
 * or the instance made, nor beside the host's own window while the editor is open.
 * What the plug-in tells on standard error (copied through; its messages are
 * "[title] message" lines) must not repeat a message, and must name the archive when
 * the folder holds none that reads whole.
 *
 * Threads: JUCE's message thread (the host's UI thread), which is held for the whole run.
 */
Findings checkScanAndOpen(const std::string& bundlePath, const std::string& dataFolder, const CheckOptions& options);

} // namespace Validate
