#pragma once

#include "platform/gui/IDataPackage.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace Znt {

// Sorts the files dropped on a view: folders, WAV and FLAC samples (by their exact
// extension, either case), and any other file, each to a hook of its own.
template <class Base>
class SampleDropTarget : public Base
{
public:
    using Base::Base;

    virtual void onDropFolder(const char* path) = 0;
    virtual void onDropFile(const char* path) = 0;
    virtual void onDropWavFile(const char* path) = 0;
    virtual void onDropFlacFile(const char* path) = 0;

    /** Hands every file path of the package to dropFile, in order; false for an empty package. */
    bool dropData(VSTGUI::IDataPackage* package, const VSTGUI::CPoint& where)
    {
        if (package == nullptr || package->getCount() == 0)
            return false;
        for (uint32_t i = 0; i < package->getCount(); ++i)
        {
            const void* buffer = nullptr;
            VSTGUI::IDataPackage::Type type = VSTGUI::IDataPackage::kText;
            const uint32_t size = package->getData(i, buffer, type);
            if (type == VSTGUI::IDataPackage::kFilePath && buffer != nullptr)
                dropFile(std::string(static_cast<const char*>(buffer), size), where);
        }
        return true;
    }

    /** One dropped path to its hook. A path whose kind cannot be told counts as a file. */
    void dropFile(const std::string& path, const VSTGUI::CPoint&)
    {
        std::error_code error;
        if (std::filesystem::is_directory(path, error) && !error)
        {
            onDropFolder(path.c_str());
            return;
        }
        const std::string extension = extensionOf(path);
        if (extension == ".wav" || extension == ".WAV")
            onDropWavFile(path.c_str());
        else if (extension == ".flac" || extension == ".FLAC")
            onDropFlacFile(path.c_str());
        else
            onDropFile(path.c_str());
    }

private:
    // The last dot of the file name and what follows; empty without one.
    static std::string extensionOf(const std::string& path)
    {
        const std::size_t slash = path.find_last_of('/');
        const std::size_t dot = path.find_last_of('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            return {};
        return path.substr(dot);
    }
};

} // namespace Znt
