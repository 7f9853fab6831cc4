#include "platform/gui/XDisplay.h"

#include <cstdlib>
#include <dlfcn.h>

namespace Platform::Gui {

namespace {

// Xlib's own names, declared here rather than through its header, whose macros (None,
// Bool, Status) would reach the sources a unity build puts after this one.
struct XDisplayHandle;
using XAtom = unsigned long;
using XWindow = unsigned long;
constexpr XAtom windowType = 33; // XA_WINDOW
constexpr int success = 0;

// Xlib, loaded when asked as JUCE loads it, so that a host without X still loads the bundle.
struct Xlib
{
    XDisplayHandle* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(XDisplayHandle*) = nullptr;
    XAtom (*internAtom)(XDisplayHandle*, const char*, int) = nullptr;
    XWindow (*defaultRootWindow)(XDisplayHandle*) = nullptr;
    int (*getWindowProperty)(XDisplayHandle*, XWindow, XAtom, long, long, int, XAtom, XAtom*, int*, unsigned long*,
                             unsigned long*, unsigned char**) = nullptr;
    int (*free)(void*) = nullptr;

    static const Xlib* get()
    {
        static const Xlib loaded = [] {
            Xlib x;
            void* library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
            if (library == nullptr)
                return x;
            x.openDisplay = reinterpret_cast<decltype(x.openDisplay)>(::dlsym(library, "XOpenDisplay"));
            x.closeDisplay = reinterpret_cast<decltype(x.closeDisplay)>(::dlsym(library, "XCloseDisplay"));
            x.internAtom = reinterpret_cast<decltype(x.internAtom)>(::dlsym(library, "XInternAtom"));
            x.defaultRootWindow =
                reinterpret_cast<decltype(x.defaultRootWindow)>(::dlsym(library, "XDefaultRootWindow"));
            x.getWindowProperty =
                reinterpret_cast<decltype(x.getWindowProperty)>(::dlsym(library, "XGetWindowProperty"));
            x.free = reinterpret_cast<decltype(x.free)>(::dlsym(library, "XFree"));
            return x;
        }();
        const bool complete = loaded.openDisplay && loaded.closeDisplay && loaded.internAtom &&
                              loaded.defaultRootWindow && loaded.getWindowProperty && loaded.free;
        return complete ? &loaded : nullptr;
    }
};

} // namespace

bool hasXDisplay() noexcept
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != 0;
}

bool hasWindowManager() noexcept
{
    const Xlib* x = hasXDisplay() ? Xlib::get() : nullptr;
    XDisplayHandle* display = x != nullptr ? x->openDisplay(nullptr) : nullptr;
    if (display == nullptr)
        return false;
    // Asking for an atom only if it exists, and reading the root window's property,
    // cannot raise an X error.
    bool found = false;
    if (const XAtom check = x->internAtom(display, "_NET_SUPPORTING_WM_CHECK", 1); check != 0)
    {
        XAtom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (x->getWindowProperty(display, x->defaultRootWindow(display), check, 0, 1, 0, windowType, &type, &format,
                                 &count, &after, &data) == success)
            found = type == windowType && count == 1;
        if (data != nullptr)
            x->free(data);
    }
    x->closeDisplay(display);
    return found;
}

} // namespace Platform::Gui
