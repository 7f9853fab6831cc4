#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {
class CFrame;
class CNewFileSelector;
} // namespace VSTGUI

namespace Tamber {

// Asks the user for files to open, a file to save or a folder through the system's
// dialog, and keeps the chosen paths that match the file types. Made for one
// question, run (again if need be) and destroyed.
class FileSelector
{
public:
    /** The dialog kinds. */
    enum Kind : int32_t
    {
        openFile = 0,
        saveFile = 1,
        chooseFolder = 2,
    };

    /** The selector with the caller's file types (kept alive by the caller); the first is the default. */
    FileSelector(VSTGUI::CFrame* frame, int32_t kind, const std::vector<const VstFileType*>& types, bool multiple);
    /** The selector with one file type made from an extension (".wav") and a description. */
    FileSelector(VSTGUI::CFrame* frame, int32_t kind, const std::string& extension, const std::string& description,
                 bool multiple);
    ~FileSelector();

    FileSelector(const FileSelector&) = delete;
    FileSelector& operator=(const FileSelector&) = delete;

    /** Appends one more type made from an extension and a description. */
    void addFileType(const std::string& extension, const std::string& description);
    /** Ends a press the frame still holds, so the click that opened the dialog does not stay down. */
    void releaseMouse();

    /**
     * Shows the dialog with title, starting at startPath (a file: its folder, with its
     * name proposed; else the folder itself; empty: none). True when the dialog came
     * back with a path, even when none passed the types.
     */
    bool run(const std::string& title, const std::string& startPath = std::string());
    /** The accepted paths of the last run. */
    const std::vector<std::string>& getResults() const noexcept { return results_; }
    /** True when path's extension (after its last ".") is a type's DOS type, ignoring case. */
    bool hasKnownExtension(const std::string& path) const;

    /** A file type from an extension with its dot (".wav") and a description, each cut to its field. */
    static VstFileType makeFileType(const std::string& extension, const std::string& description);

private:
    /** The extension added to a save name: the first type's Unix type when it is a plain extension. */
    std::string saveExtension() const;

    VSTGUI::CFrame* frame_;
    int32_t kind_;
    bool multiple_;
    std::vector<const VstFileType*> types_;
    std::vector<std::unique_ptr<VstFileType>> ownedTypes_;
    VSTGUI::CNewFileSelector* platformSelector_ = nullptr;
    std::vector<std::string> results_;
};

} // namespace Tamber
