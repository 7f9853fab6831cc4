/*
 * Keeps the folder text of an empty file empty and otherwise takes the parent directory's full
 * path once, at construction.
 */
#include "host/adapter/ModuleHandle.h"

namespace juce {

ModuleHandle::ModuleHandle(const File& moduleFile, VstMainEntry entry)
    : file(moduleFile), moduleMain(entry),
      parentDirectory(moduleFile == File() ? std::string()
                                           : moduleFile.getParentDirectory().getFullPathName().toStdString())
{
}

} // namespace juce
