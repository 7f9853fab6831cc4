#pragma once

#include "platform/gui/CBaseObject.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CFrame;

/** One file type a file dialog offers: a description and an extension without its dot. */
struct CFileExtension
{
    std::string description;
    std::string extension;
    std::string mimeType;
    int32_t macType = 0;
    std::string uti;
};

// The system's file dialog: open one or more files, save a file, or choose a folder.
// The frame's window makes it (create answers null without one); the caller sets it
// up, runs it modally and reads the chosen paths.
//
// Threads: the UI thread.
class CNewFileSelector : public CBaseObject
{
public:
    /** What the dialog asks for. */
    enum Style : int32_t
    {
        kSelectFile = 0,
        kSelectSaveFile = 1,
        kSelectDirectory = 2,
    };

    /** How a modal run ended. */
    enum class RunResult
    {
        chosen,    ///< at least one path was chosen
        cancelled, ///< the user closed the dialog without a choice
        failed,    ///< the dialog could not be shown
    };

    /** The dialog of frame's window, or null when the frame has none. */
    static CNewFileSelector* create(CFrame* frame, Style style);

    VANTOR_GUI_CLASS(CNewFileSelector, CBaseObject)

    Style getStyle() const noexcept { return style_; }
    void setTitle(const std::string& title) { title_ = title; }
    const std::string& getTitle() const noexcept { return title_; }
    void setInitialDirectory(const std::string& path) { initialDirectory_ = path; }
    const std::string& getInitialDirectory() const noexcept { return initialDirectory_; }
    void setDefaultSaveName(const std::string& name) { defaultSaveName_ = name; }
    const std::string& getDefaultSaveName() const noexcept { return defaultSaveName_; }
    /** The type selected first; it also joins the list of types. */
    void setDefaultExtension(const CFileExtension& extension);
    const CFileExtension* getDefaultExtension() const;
    void addFileExtension(const CFileExtension& extension) { extensions_.push_back(extension); }
    /** Forgets every type. */
    void clearFileExtensions() noexcept
    {
        extensions_.clear();
        defaultExtension_ = -1;
    }
    const std::vector<CFileExtension>& getFileExtensions() const noexcept { return extensions_; }
    void setAllowMultiFileSelection(bool state) noexcept { multiple_ = state; }
    bool getAllowMultiFileSelection() const noexcept { return multiple_; }

    /** Shows the dialog and waits; the chosen paths replace the previous ones. The selector is held meanwhile. */
    RunResult runModal();
    uint32_t getNumSelectedFiles() const noexcept { return static_cast<uint32_t>(result_.size()); }
    /** The chosen path at index (UTF-8), empty past the end. */
    std::string getSelectedFile(uint32_t index) const;

protected:
    CNewFileSelector(CFrame* frame, Style style);
    /** Runs the platform's dialog, filling result_. */
    virtual RunResult runModalInternal() = 0;

    CFrame* frame_;
    Style style_;
    std::string title_;
    std::string initialDirectory_;
    std::string defaultSaveName_;
    std::vector<CFileExtension> extensions_;
    int defaultExtension_ = -1;
    bool multiple_ = false;
    std::vector<std::string> result_;
};

} // namespace VSTGUI
