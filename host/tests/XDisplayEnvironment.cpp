// Window tests run on a bare virtual X display: no window manager, so atoms a window
// manager would create (WM_STATE) are missing and JUCE's queries of them fail with
// BadAtom. A host installs its own X error handler (JUCE installs one only in
// applications); the tests install one that lets those pass instead of Xlib's, which
// ends the process, and report every other error as a failure of the running test:
// a host keeping Xlib's handler would not survive it.

#include <gtest/gtest.h>

#include <cstdlib>

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace {

int reportXError(Display*, XErrorEvent* error)
{
    if (error->error_code != BadAtom)
        ADD_FAILURE() << "X error " << static_cast<int>(error->error_code) << " on request "
                      << static_cast<int>(error->request_code) << " for resource 0x" << std::hex << error->resourceid;
    return 0;
}

class XDisplayEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") != nullptr)
            XSetErrorHandler(&reportXError);
    }
};

[[maybe_unused]] testing::Environment* const xDisplayEnvironment =
    testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

} // namespace
