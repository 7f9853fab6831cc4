// Window tests run on a bare virtual X display: no window manager, so atoms a window
// manager would create (WM_STATE) are missing and JUCE's queries of them fail. A
// host installs its own X error handler (JUCE installs one only in applications);
// the tests install one that lets such errors pass instead of Xlib's, which exits.

#include <gtest/gtest.h>

#include <cstdlib>

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace {

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class XDisplayEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") != nullptr)
            XSetErrorHandler(&ignoreXError);
    }
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

} // namespace
