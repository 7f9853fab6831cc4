#include "ui/toolkit/files/FileSelector.h"

#include "platform/Alert.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CNewFileSelector.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Tamber {

namespace {

/** Copies text into a field of size bytes, cut to fit, zero-terminated. */
template <size_t size>
void copyField(char (&field)[size], const std::string& text)
{
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/** The text after the last ".", or none. */
bool extensionOf(const std::string& path, std::string& extension)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    extension = path.substr(dot + 1);
    return true;
}

/** A plain extension: letters and digits only, so adding it cannot lead the path elsewhere. */
bool isPlainExtension(const std::string& extension)
{
    return !extension.empty() &&
           std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

} // namespace

VstFileType FileSelector::makeFileType(const std::string& extension, const std::string& description)
{
    VstFileType type{};
    const std::string withoutDot = extension.empty() ? std::string() : extension.substr(1);
    copyField(type.name, description);
    copyField(type.macType, extension);
    copyField(type.dosType, withoutDot);
    copyField(type.unixType, withoutDot);
    copyField(type.mimeType1, withoutDot);
    copyField(type.mimeType2, withoutDot);
    return type;
}

FileSelector::FileSelector(VSTGUI::CFrame* frame, int32_t kind, const std::vector<const VstFileType*>& types,
                           bool multiple)
    : frame_(frame), kind_(kind), multiple_(multiple), types_(types)
{
    types_.erase(std::remove(types_.begin(), types_.end(), nullptr), types_.end());
    releaseMouse();
}

FileSelector::FileSelector(VSTGUI::CFrame* frame, int32_t kind, const std::string& extension,
                           const std::string& description, bool multiple)
    : frame_(frame), kind_(kind), multiple_(multiple)
{
    addFileType(extension, description);
    releaseMouse();
}

FileSelector::~FileSelector()
{
    if (platformSelector_ != nullptr)
        platformSelector_->forget();
}

void FileSelector::addFileType(const std::string& extension, const std::string& description)
{
    ownedTypes_.push_back(std::make_unique<VstFileType>(makeFileType(extension, description)));
    types_.push_back(ownedTypes_.back().get());
}

void FileSelector::releaseMouse()
{
    if (frame_ == nullptr)
        return;
    const VSTGUI::CButtonState buttons = frame_->getCurrentMouseButtons();
    if ((buttons.getButtonState() & (VSTGUI::kLButton | VSTGUI::kMButton | VSTGUI::kRButton)) == 0)
        return;
    VSTGUI::CPoint where = frame_->getCurrentMouseLocation();
    frame_->onMouseUp(where, buttons);
}

bool FileSelector::hasKnownExtension(const std::string& path) const
{
    std::string extension;
    if (!extensionOf(path, extension))
        return false;
    extension = lowered(extension);
    return std::any_of(types_.begin(), types_.end(),
                       [&](const VstFileType* type) { return lowered(type->dosType) == extension; });
}

std::string FileSelector::saveExtension() const
{
    if (types_.empty())
        return {};
    const std::string extension = types_.front()->unixType;
    return isPlainExtension(extension) ? extension : std::string();
}

bool FileSelector::run(const std::string& title, const std::string& startPath)
{
    results_.clear();
    if (platformSelector_ != nullptr)
        std::exchange(platformSelector_, nullptr)->forget();
    const VSTGUI::SharedPointer<VSTGUI::CFrame> frameGuard(frame_);
    platformSelector_ = VSTGUI::CNewFileSelector::create(frame_, static_cast<VSTGUI::CNewFileSelector::Style>(kind_));
    if (platformSelector_ == nullptr)
        return false;
    const VSTGUI::SharedPointer<VSTGUI::CNewFileSelector> selector(platformSelector_);
    selector->setAllowMultiFileSelection(multiple_);

    VSTGUI::CNewFileSelector::RunResult result;
    for (;;)
    {
        // A fresh list of types for each attempt.
        selector->clearFileExtensions();
        for (size_t i = 0; i < types_.size(); ++i)
        {
            const VstFileType& type = *types_[i];
            VSTGUI::CFileExtension extension{type.name, type.dosType, type.mimeType1, 0, type.unixType};
            if (i == 0)
                selector->setDefaultExtension(extension);
            else
                selector->addFileExtension(extension);
        }
        if (!startPath.empty())
        {
            const bool isFolder = startPath.back() == '/' || startPath.back() == '\\';
            const size_t slash = startPath.find_last_of("/\\");
            if (!isFolder && slash != std::string::npos)
            {
                selector->setInitialDirectory(startPath.substr(0, slash));
                selector->setDefaultSaveName(startPath.substr(slash + 1));
            }
            else
            {
                selector->setInitialDirectory(startPath);
                selector->setDefaultSaveName(std::string());
            }
        }
        selector->setTitle(title);
        result = selector->runModal();
        if (result != VSTGUI::CNewFileSelector::RunResult::failed)
            break;
        if (alert("Error opening file selector", "An error occured while opening a file selector. Retry ?", 2, true))
            break;
    }
    if (result != VSTGUI::CNewFileSelector::RunResult::chosen)
        return false;

    const std::string addedExtension = saveExtension();
    for (uint32_t i = 0; i < selector->getNumSelectedFiles(); ++i)
    {
        std::string path = selector->getSelectedFile(i);
        // Without types the dialog offers every file, so there is nothing to keep out.
        if (kind_ == chooseFolder || types_.empty() || hasKnownExtension(path))
            results_.push_back(path);
        else if (kind_ == saveFile && !addedExtension.empty())
            results_.push_back(path + "." + addedExtension);
    }
    return true;
}

} // namespace Tamber
