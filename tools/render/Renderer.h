#pragma once

#include "tools/render/RenderOptions.h"

#include <iosfwd>

namespace Render {

// One run of vantor-render: checks every file it was given before it loads the
// plug-in, so that a missing or broken file is named in one clear message; loads the
// bundle with the data folder, applies the preset or saved state, renders the input
// with its tempo and automation, and writes the WAV file and its picture.
//
// Threads: the caller's, which must be JUCE's message thread.
class Renderer
{
public:
    /** What run answers: 0 done, 1 a file or the plug-in failed. */
    enum ExitCode
    {
        done = 0,
        failed = 1
    };

    /** Renders as the options say; progress and the result go to out, problems to errors. */
    static int run(const RenderOptions& options, std::ostream& out, std::ostream& errors);
};

} // namespace Render
