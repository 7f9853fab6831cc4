#include "host/adapter/BoundedText.h"
#include "host/adapter/FxbBlock.h"
#include "host/adapter/ZNTVSTPluginInstance.h"
#include "platform/vst2/AudioEffect.h"
#include "platform/vst2/VendorRequests.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace juce {

namespace {

/** Characters of a program name the engine is given. */
constexpr int maxProgramNameCharacters = 24;

// The fingerprint that tells the chunk of a bank the host gave from another one.
size_t chunkHashOf(const void* data, size_t size) noexcept
{
    return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), size));
}

static_assert(Fxb::idWithoutData == ::AudioEffect::unnamedId, "the id of an effect that sets none");

} // namespace

// The current program's name and every parameter value, put back after a walk over
// the programs so the walk leaves no trace in the engine.
struct ZNTVSTPluginInstance::ParameterSnapshot
{
    String programName;
    std::vector<float> values;
};

// Programs ------------------------------------------------------------------------------------

int ZNTVSTPluginInstance::getNumPrograms()
{
    return vstEffect != nullptr ? jmax(0, static_cast<int>(vstEffect->numPrograms)) : 0;
}

int ZNTVSTPluginInstance::getCurrentProgram()
{
    return static_cast<int>(dispatch(effGetProgram, 0, 0, nullptr, 0.0f));
}

void ZNTVSTPluginInstance::setCurrentProgram(int index)
{
    const int numPrograms = getNumPrograms();
    if (numPrograms > 0 && index != getCurrentProgram())
        dispatch(effSetProgram, 0, jlimit(0, numPrograms - 1, index), nullptr, 0.0f);
}

String ZNTVSTPluginInstance::currentProgramName() const
{
    char buffer[256] = {};
    dispatch(effGetProgramName, 0, 0, buffer, 0.0f);
    return textOfBoundedBytes(buffer, sizeof(buffer)).trim();
}

const String ZNTVSTPluginInstance::getProgramName(int index)
{
    if (index < 0)
        return {};
    if (index == getCurrentProgram())
        return currentProgramName();
    if (vstEffect != nullptr)
    {
        char buffer[264] = {};
        if (dispatch(effGetProgramNameIndexed, jmin(index, getNumPrograms() - 1), -1, buffer, 0.0f) != 0)
            return textOfBoundedBytes(buffer, sizeof(buffer)).trim();
    }
    // An effect without indexed names was walked once; its names were kept then.
    return programNames[index];
}

void ZNTVSTPluginInstance::changeProgramName(int index, const String& newName)
{
    if (index < 0 || index != getCurrentProgram() || getNumPrograms() <= 0 || newName == currentProgramName())
        return;
    std::string text = newName.substring(0, maxProgramNameCharacters).toStdString();
    dispatch(effSetProgramName, 0, 0, text.data(), 0.0f);
}

ZNTVSTPluginInstance::ParameterSnapshot ZNTVSTPluginInstance::saveParameterSnapshot()
{
    ParameterSnapshot snapshot;
    snapshot.programName = currentProgramName();
    for (auto* parameter : getParameters())
        snapshot.values.push_back(parameter->getValue());
    return snapshot;
}

void ZNTVSTPluginInstance::restoreParameterSnapshot(const ParameterSnapshot& snapshot)
{
    changeProgramName(getCurrentProgram(), snapshot.programName);
    const auto& parameters = getParameters();
    for (int i = 0; i < parameters.size() && i < static_cast<int>(snapshot.values.size()); ++i)
        parameters[i]->setValue(snapshot.values[static_cast<size_t>(i)]);
}

void ZNTVSTPluginInstance::refreshProgramNames()
{
    programNames.clear();
    const int numPrograms = getNumPrograms();
    if (numPrograms <= 0)
        return;

    char buffer[256] = {};
    if (dispatch(effGetProgramNameIndexed, 0, -1, buffer, 0.0f) != 0)
        return;

    // Only an effect without indexed names is walked: each program is selected to read its name.
    const ScopedHostLoad walk(*this, false);
    const ParameterSnapshot snapshot = saveParameterSnapshot();
    const int current = getCurrentProgram();
    for (int i = 0; i < numPrograms; ++i)
        programNames.add({});
    for (int i = 0; i < numPrograms; ++i)
    {
        if (i == current)
            continue;
        setCurrentProgram(i);
        programNames.set(i, currentProgramName());
    }
    setCurrentProgram(current);
    restoreParameterSnapshot(snapshot);
}

// Chunks ----------------------------------------------------------------------------------------

bool ZNTVSTPluginInstance::hasProgramChunks() const noexcept
{
    return vstEffect != nullptr && (vstEffect->flags & effFlagsProgramChunks) != 0;
}

void ZNTVSTPluginInstance::getChunkData(MemoryBlock& dest, bool isPreset, int maxSizeMB) const
{
    dest.reset();
    // The engine's bytes stay valid only until its next chunk call: the lock keeps
    // every other thread's call out until they are copied (the engine call lock first,
    // in the order every call takes them).
    const ScopedLock engineCall(getEngineCallLock());
    const ScopedLock sl(lock);
    void* data = nullptr;
    const intptr_t size = dispatch(effGetChunk, isPreset ? 1 : 0, 0, &data, 0.0f);
    const int64 limit = static_cast<int64>(maxSizeMB) * 1048576;
    if (data != nullptr && size > 0 && size <= limit)
        dest.replaceAll(data, static_cast<size_t>(size));
}

void ZNTVSTPluginInstance::setChunkData(const void* data, int size, bool isPreset)
{
    if (size <= 0 || !hasProgramChunks())
        return;
    dispatch(effSetChunk, isPreset ? 1 : 0, size, const_cast<void*>(data), 0.0f);
    if (!isPreset)
        refreshProgramNames();
}

// Saving -------------------------------------------------------------------------------------------

void ZNTVSTPluginInstance::getStateInformation(MemoryBlock& destData)
{
    releaseDisplayUpdates();
    saveToFXBFile(destData, true, chunkLimitMB);
}

void ZNTVSTPluginInstance::getCurrentProgramStateInformation(MemoryBlock& destData)
{
    saveToFXBFile(destData, false, chunkLimitMB);
}

void ZNTVSTPluginInstance::writeProgramBlock(MemoryBlock& dest, size_t offset)
{
    const auto& parameters = getParameters();
    FxbBlockWriter writer(dest, offset);
    writer.writeHeader(Fxb::programMagic, effectUniqueId(), vstEffect->version, parameters.size());
    writer.writeName(Fxb::nameOffset, currentProgramName());
    for (int i = 0; i < parameters.size(); ++i)
        writer.writeFloat(Fxb::programValuesOffset + 4 * static_cast<size_t>(i), parameters[i]->getValue());
}

void ZNTVSTPluginInstance::saveToFXBFile(MemoryBlock& dest, bool isBank, int maxSizeMB)
{
    dest.reset();
    if (vstEffect == nullptr)
        return;
    const int numPrograms = getNumPrograms();

    if (hasProgramChunks())
    {
        // Held from the chunk to the bank, so that a state set meanwhile cannot pair with another chunk.
        const ScopedLock engineCall(getEngineCallLock());
        const ScopedLock sl(lock);
        MemoryBlock chunk;
        getChunkData(chunk, !isBank, maxSizeMB);
        const size_t chunkSize = chunk.getSize();
        // A block the host gave that could not be read is what the engine keeps while it
        // stands: it goes back as it came, not wrapped in a block of its own.
        if (refusedBlock.size > 0 && refusedBlock.size == chunkSize &&
            refusedBlock.hash == chunkHashOf(chunk.getData(), chunkSize))
        {
            dest = std::move(chunk);
            return;
        }
        if (isBank && givenBank.header.getSize() > 0)
        {
            if (givenBank.chunkSize == chunkSize && givenBank.chunkHash == chunkHashOf(chunk.getData(), chunkSize))
            {
                dest = givenBank.header;
                dest.append(chunk.getData(), chunkSize);
                return;
            }
            givenBank = {};
        }
        const size_t dataOffset = isBank ? Fxb::bankChunkOffset : Fxb::programChunkOffset;
        dest.setSize(dataOffset + chunkSize, true);
        FxbBlockWriter writer(dest, 0);
        writer.writeHeader(isBank ? Fxb::bankChunkMagic : Fxb::programChunkMagic, effectUniqueId(), vstEffect->version,
                           numPrograms);
        if (!isBank)
            writer.writeName(Fxb::nameOffset, currentProgramName());
        writer.writeInt(isBank ? Fxb::bankChunkSizeOffset : Fxb::programChunkSizeOffset,
                        static_cast<int32_t>(chunkSize));
        writer.writeBytes(dataOffset, chunk.getData(), chunkSize);
        return;
    }

    const auto programBytes = static_cast<size_t>(Fxb::programBlockSize(getParameters().size()));
    if (!isBank)
    {
        dest.setSize(programBytes, true);
        writeProgramBlock(dest, 0);
        return;
    }

    const int slots = jmax(1, numPrograms);
    dest.setSize(Fxb::bankProgramsOffset + static_cast<size_t>(slots) * programBytes, true);
    FxbBlockWriter(dest, 0).writeHeader(Fxb::bankMagic, effectUniqueId(), vstEffect->version, numPrograms);

    const ScopedHostLoad walk(*this, false);
    const ParameterSnapshot snapshot = saveParameterSnapshot();
    const int current = getCurrentProgram();
    const auto offsetOf = [programBytes](int program) {
        return Fxb::bankProgramsOffset + static_cast<size_t>(program) * programBytes;
    };
    if (current >= 0 && current < slots)
        writeProgramBlock(dest, offsetOf(current));
    for (int i = 0; i < numPrograms; ++i)
    {
        if (i == current)
            continue;
        setCurrentProgram(i);
        writeProgramBlock(dest, offsetOf(i));
    }
    if (current >= 0 && numPrograms > 0 && getCurrentProgram() != current)
        setCurrentProgram(current);
    restoreParameterSnapshot(snapshot);
}

// Loading ---------------------------------------------------------------------------------------------

void ZNTVSTPluginInstance::setStateInformation(const void* data, int sizeInBytes)
{
    releaseDisplayUpdates();
    const ScopedHostLoad hostLoad(*this, true);
    if (sizeInBytes > 0 && !loadFromFXBFile(data, static_cast<size_t>(sizeInBytes)))
        refuseBlock(data, static_cast<size_t>(sizeInBytes));
}

void ZNTVSTPluginInstance::setCurrentProgramStateInformation(const void* data, int sizeInBytes)
{
    const ScopedHostLoad hostLoad(*this, true);
    if (sizeInBytes > 0 && !loadFromFXBFile(data, static_cast<size_t>(sizeInBytes)))
        refuseBlock(data, static_cast<size_t>(sizeInBytes));
}

void ZNTVSTPluginInstance::refuseBlock(const void* data, size_t size)
{
    // A session's state that cannot be read is still the host's: an engine with chunks
    // refuses it as it refuses a state of its own it cannot use (told once, the sound
    // kept), and keeps it to give back. Nothing of it reaches the engine as a state.
    if (!hasProgramChunks())
        return;
    using namespace Platform::VendorRequests;
    const ScopedLock engineCall(getEngineCallLock());
    const ScopedLock sl(lock);
    givenBank = {};
    RefusedStateRequest request;
    request.data = data;
    request.size = static_cast<int64_t>(size);
    if (dispatch(effVendorSpecific, requestCode, refusedStateSelector, &request, 0.0f) == answerCode)
        refusedBlock = {size, chunkHashOf(data, size)};
}

bool ZNTVSTPluginInstance::isOwnBlock(const FxbBlockReader& block, size_t size) const noexcept
{
    // Another plug-in's block, or one whose byte count says it is not the block it came
    // in, is not this plug-in's to read.
    return block.getSize() == size && ownerOf(block, effectUniqueId()) == BlockOwner::product;
}

bool ZNTVSTPluginInstance::isProgramBlock(const FxbBlockReader& block, int64_t maxNumParameters) const noexcept
{
    if (!block.isValid() || block.kind() != Fxb::programMagic)
        return false;
    const int64_t count = block.intAt(Fxb::countOffset);
    return count >= 0 && count <= maxNumParameters && block.holds(Fxb::programValuesOffset, 4 * count);
}

// Applies a block that isProgramBlock accepted.
void ZNTVSTPluginInstance::readProgramBlock(const FxbBlockReader& block)
{
    jassert(isProgramBlock(block, std::numeric_limits<int32_t>::max()));
    changeProgramName(getCurrentProgram(), block.nameAt(Fxb::nameOffset));
    const auto& parameters = getParameters();
    const int count = block.intAt(Fxb::countOffset);
    for (int i = 0; i < count && i < parameters.size(); ++i)
    {
        // The block's bytes are the host's (or a damaged file's): a NaN or a value past
        // the ends is no normalised value, and must not reach the engine as one.
        const float value = block.floatAt(Fxb::programValuesOffset + 4 * static_cast<size_t>(i));
        parameters[i]->setValue(std::isnan(value) ? parameters[i]->getDefaultValue() : jlimit(0.0f, 1.0f, value));
    }
}

bool ZNTVSTPluginInstance::loadFromFXBFile(const void* data, size_t dataSize)
{
    const FxbBlockReader block(data, dataSize);
    if (!block.isValid() || block.intAt(Fxb::versionOffset) > Fxb::formatVersion || !isOwnBlock(block, dataSize))
        return false;

    // A chunk fills its block: one that claims more or fewer bytes than the block holds
    // (or none) was cut, padded or damaged, and what it would hand the engine is not the
    // state that was saved.
    const auto fillsBlock = [dataSize](size_t offset, int64_t chunkSize) {
        return chunkSize > 0 && static_cast<uint64_t>(chunkSize) == dataSize - offset;
    };

    const int32_t kind = block.kind();
    if (kind == Fxb::bankChunkMagic)
    {
        if (!block.holds(0, Fxb::bankChunkOffset))
            return false;
        const int64_t chunkSize = block.intAt(Fxb::bankChunkSizeOffset);
        if (!fillsBlock(Fxb::bankChunkOffset, chunkSize))
            return false;
        const ScopedLock engineCall(getEngineCallLock());
        const ScopedLock sl(lock);
        refusedBlock = {};
        const uint8_t* chunk = block.bytesAt(Fxb::bankChunkOffset);
        setChunkData(chunk, static_cast<int>(chunkSize), false);
        givenBank.header.replaceAll(data, Fxb::bankChunkOffset);
        givenBank.chunkSize = static_cast<size_t>(chunkSize);
        givenBank.chunkHash = chunkHashOf(chunk, givenBank.chunkSize);
        return true;
    }

    if (kind == Fxb::programChunkMagic)
    {
        if (!block.holds(0, Fxb::programChunkOffset))
            return false;
        const int64_t chunkSize = block.intAt(Fxb::programChunkSizeOffset);
        if (!fillsBlock(Fxb::programChunkOffset, chunkSize))
            return false;
        if (hasProgramChunks())
            dispatch(effSetChunk, 1, static_cast<intptr_t>(chunkSize),
                     const_cast<uint8_t*>(block.bytesAt(Fxb::programChunkOffset)), 0.0f);
        changeProgramName(getCurrentProgram(), block.nameAt(Fxb::nameOffset));
        return true;
    }

    if (kind == Fxb::programMagic)
    {
        if (!isProgramBlock(block, std::numeric_limits<int32_t>::max()))
            return false;
        readProgramBlock(block);
        return true;
    }

    if (kind != Fxb::bankMagic)
        return false;

    // A bank of parameter lists: every program block is checked before the first one is
    // applied, so a damaged bank leaves the engine as it was.
    const int64_t numPrograms = block.intAt(Fxb::countOffset);
    constexpr size_t firstCountOffset = Fxb::bankProgramsOffset + Fxb::countOffset;
    if (numPrograms < 0 || !block.holds(firstCountOffset, 4))
        return false;
    const int64_t numParameters = block.intAt(firstCountOffset);
    if (numParameters < 0)
        return false;
    const int64_t programBytes = Fxb::programBlockSize(numParameters);
    const auto programBlock = [&](int64_t program) -> std::optional<FxbBlockReader> {
        const auto available = static_cast<int64_t>(block.getSize() - Fxb::bankProgramsOffset);
        if (program < 0 || program >= available / programBytes + 1)
            return std::nullopt;
        const int64_t start = static_cast<int64_t>(Fxb::bankProgramsOffset) + program * programBytes;
        if (!block.holds(start, programBytes))
            return std::nullopt;
        FxbBlockReader reader = block.subBlock(start, programBytes);
        if (!isProgramBlock(reader, numParameters))
            return std::nullopt;
        return reader;
    };

    const int current = getCurrentProgram();
    for (int64_t i = 0; i < numPrograms; ++i)
        if (!programBlock(i))
            return false;
    if (current >= 0 && !programBlock(current))
        return false;

    for (int i = 0; i < numPrograms; ++i)
    {
        if (i == current)
            continue;
        setCurrentProgram(i);
        readProgramBlock(*programBlock(i));
    }
    if (numPrograms > 0 && current >= 0 && getCurrentProgram() != current)
        setCurrentProgram(current);
    if (current >= 0)
        readProgramBlock(*programBlock(current));
    return true;
}

} // namespace juce
