#pragma once

namespace Fenn::Q7M {

/** The host's observer of a content manager; called on the manager's thread. */
class Q7ContentListener
{
public:
    /** Kinds of contentEvent. */
    enum Kind : int
    {
        itemRegistered = 0, ///< an item was registered (or first requested after a quiet load, or renamed to path)
        itemUnloaded = 1,   ///< an item was unloaded (or path was its name before a rename)
        fileMissing = 2,    ///< a file failed to open
        fileUnreadable = 3, ///< a file opened but failed to read as a sample
        managerClosing = 4  ///< the manager is being destroyed (no path)
    };

    virtual ~Q7ContentListener() = default;
    virtual void contentEvent(int kind, const char* path) = 0;
};

} // namespace Fenn::Q7M
