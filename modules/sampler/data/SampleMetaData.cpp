/*
 * Fills a sample's description from its file's header and tracks edits to it. readFromFile takes
 * the values from a SampleFileReader without decoding through readFrames, and passes them through
 * the setters. Each setter raises the changed flag, even when the value is the same, and it stays
 * up until clearChanged() is called.
 */
#include "modules/sampler/data/SampleMetaData.h"

#include "modules/sampler/data/FlacReader.h"
#include "modules/sampler/data/SampleFileReader.h"
#include "engine/project/loading/ZntProject.h"

#include <utility>

namespace Znt {

SampleMetaData::SampleMetaData(std::string registeredName) : name(std::move(registeredName)) {}

bool SampleMetaData::readFromFile(const FileSystem& files, const std::string& path)
{
    // The reader is checked before any setter runs, so a failed read leaves every field and the
    // changed flag alone.
    const auto reader = SampleFileReader::open(files, path);
    if (reader == nullptr)
        return false;
    setNumChannels(reader->getNumChannels());
    setNumFrames(reader->getNumFrames());
    setSampleRate(reader->getSampleRate());
    setBitsPerSample(reader->getBitsPerSample());
    // A reader answers -1 when the file names no note; the current root note, 60 by default, then
    // stays.
    if (reader->getRootNote() >= 0)
        setRootNote(reader->getRootNote());
    setFormat(dynamic_cast<const FlacReader*>(reader.get()) != nullptr ? Format::flac : Format::wav);
    setAudioFilePath(path);
    return true;
}

ZntExpansion* SampleMetaData::findExpansion(ZntProject* project) const
{
    if (project == nullptr)
        return nullptr;
    // Names are compared exactly and the first match wins; the returned pointer does not own the
    // expansion.
    for (const auto& expansion : project->getExpansions())
        if (expansion->getName() == expansionName)
            return expansion.get();
    return nullptr;
}

void SampleMetaData::setNumChannels(std::int32_t value)
{
    numChannels = value;
    changed = true;
}

void SampleMetaData::setNumFrames(std::int64_t value)
{
    numFrames = value;
    changed = true;
}

void SampleMetaData::setSampleRate(double value)
{
    sampleRate = value;
    changed = true;
}

void SampleMetaData::setBitsPerSample(std::int32_t value)
{
    bitsPerSample = value;
    changed = true;
}

void SampleMetaData::setRootNote(std::int32_t value)
{
    rootNote = value;
    changed = true;
}

void SampleMetaData::setScale(float value)
{
    scale = value;
    changed = true;
}

void SampleMetaData::setAudioFilePath(const std::string& value)
{
    audioFilePath = value;
    changed = true;
}

void SampleMetaData::setExpansionName(const std::string& value)
{
    expansionName = value;
    changed = true;
}

void SampleMetaData::setFormat(Format value)
{
    format = value;
    changed = true;
}

} // namespace Znt
