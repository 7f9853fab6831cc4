#pragma once

// Shared by the fuzz targets that run the product's own engine: a scratch copy of the
// demo product's data folder (the engine reads a data folder as it reads its archive),
// a host callback, and the engine driven through its AEffect record as a host drives
// it. What comes out of a block must be finite: a state, a description or a parameter
// file that makes the product play NaN or infinity is a finding.

#include "shell/product/EngineVstWrapper.h"
#include "framework/json/ZlibStream.h"
#include "platform/Alert.h"
#include "platform/UiThread.h"
#include "platform/vst2/Vst2Abi.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace FuzzProduct {

/** The product folder's name inside the data folder (in place of "data.zntz"). */
inline constexpr const char* productName = "product";

// The engine's message boxes go nowhere: a fuzzed product reports a lot.
class SilentAlerts final : public Platform::AlertSink
{
public:
    int show(const Platform::AlertRequest&) override { return 0; }
};

// The scratch data folder of this process, removed when it exits.
class ScratchData
{
public:
    ScratchData()
    {
        const std::filesystem::path shm = "/dev/shm";
        std::error_code error;
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
        root = base / ("vantor-fuzz-product-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / productName);
        std::filesystem::copy(
            VANTOR_DEMO_DATA, root / productName,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    ~ScratchData()
    {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    /** The data folder ("/"-terminated path of the folder holding the product). */
    std::string folder() const { return root.string() + "/"; }

    /** Replaces one file of the product. */
    void write(const std::string& relative, const std::uint8_t* data, std::size_t size) const
    {
        std::FILE* file = std::fopen((root / productName / relative).c_str(), "wb");
        if (file == nullptr)
            std::abort();
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }

    /** Puts one file of the product back as the demo has it. */
    void restore(const std::string& relative) const
    {
        std::filesystem::copy_file(std::filesystem::path(VANTOR_DEMO_DATA) / relative, root / productName / relative,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    std::filesystem::path root;
};

/** The scratch data of the process, made on first use. */
inline const ScratchData& scratchData()
{
    static const ScratchData data;
    return data;
}

/** A host that plays at 44.1 kHz in blocks of 256 frames. */
inline intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float)
{
    switch (opcode)
    {
    case audioMasterVersion: return kVstVersion;
    case audioMasterGetSampleRate: return 44100;
    case audioMasterGetBlockSize: return 256;
    case audioMasterGetVendorString:
    case audioMasterGetProductString: std::strcpy(static_cast<char*>(ptr), "Fuzz Host"); return 1;
    default: return 0;
    }
}

/** A chunk from fuzz input: the first byte picks the form (odd: the rest in the state's zlib form). */
inline std::string chunkFromInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return {};
    std::string chunk(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) != 0)
        if (auto compressed = Tamber::Zlib::compress(chunk))
            chunk = std::move(*compressed);
    return chunk;
}

// The engine over the scratch data folder, opened and playing, driven through its
// record on the calling thread, which becomes the UI thread.
class Engine
{
public:
    Engine()
    {
        Platform::setAlertSink(&alerts);
        Platform::UiThread::setCurrent();
        engine = new Znt::EngineVstWrapper(&hostCallback, scratchData().folder(), productName);
        record = engine->getAeffect();
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch(effSetBlockSize, 0, blockSize);
        dispatch(effMainsChanged, 0, 1);
    }

    ~Engine()
    {
        dispatch(effMainsChanged, 0, 0);
        dispatch(effClose);
        Platform::setAlertSink(nullptr);
    }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }

    /** The engine's state chunk. */
    std::string chunk()
    {
        void* data = nullptr;
        const auto size = dispatch(effGetChunk, 0, 0, &data);
        return data != nullptr && size > 0 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                                           : std::string();
    }

    void setChunk(std::string& text) { dispatch(effSetChunk, 0, static_cast<intptr_t>(text.size()), text.data()); }

    /** Moves every host parameter, as automation would. */
    void automate(float value)
    {
        for (int32_t i = 0; i < record->numParams; ++i)
            record->setParameter(record, i, value);
    }

    /**
     * Plays blocks of a sine into every input the record announces, with a note in
     * each; aborts when an output is not finite. An engine announcing more channels
     * than a host gives (maxChannels) is not played.
     */
    void play(int blocks)
    {
        const int numInputs = record->numInputs;
        const int numOutputs = record->numOutputs;
        if (numInputs > maxChannels || numOutputs > maxChannels)
            return;
        inputs.assign(static_cast<std::size_t>(numInputs) * blockSize, 0.0f);
        outputs.assign(static_cast<std::size_t>(numOutputs) * blockSize, 0.0f);
        std::vector<float*> inputChannels, outputChannels;
        for (int c = 0; c < numInputs; ++c)
            inputChannels.push_back(inputs.data() + c * blockSize);
        for (int c = 0; c < numOutputs; ++c)
            outputChannels.push_back(outputs.data() + c * blockSize);
        for (int block = 0; block < blocks; ++block)
        {
            notes.send(*this, 48 + block % 24);
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < numInputs; ++c)
                    inputs[static_cast<std::size_t>(c * blockSize + i)] =
                        0.5f * std::sin(0.05f * static_cast<float>(block * blockSize + i) + static_cast<float>(c));
            record->processReplacing(record, inputChannels.data(), outputChannels.data(), blockSize);
            for (const float sample : outputs)
                if (!std::isfinite(sample))
                    std::abort();
        }
    }

    /** The most channels a host hands the engine (the hosting instance's limit). */
    static constexpr int maxChannels = 128;
    static constexpr int blockSize = 64;

    Znt::EngineVst* engine = nullptr;
    AEffect* record = nullptr;

private:
    // A note on at the start of a block and its note off near the end.
    struct Notes
    {
        VstMidiEvent on{};
        VstMidiEvent off{};
        alignas(VstEvents) unsigned char storage[sizeof(VstEvents)] = {};

        void send(Engine& engine, int note)
        {
            for (VstMidiEvent* event : {&on, &off})
            {
                event->type = kVstMidiType;
                event->byteSize = sizeof(VstMidiEvent);
                event->midiData[1] = static_cast<char>(note);
            }
            on.midiData[0] = static_cast<char>(0x90);
            on.midiData[2] = 100;
            off.midiData[0] = static_cast<char>(0x80);
            off.deltaFrames = blockSize - 1;
            auto* list = reinterpret_cast<VstEvents*>(storage);
            list->numEvents = 2;
            list->events[0] = reinterpret_cast<VstEvent*>(&on);
            list->events[1] = reinterpret_cast<VstEvent*>(&off);
            engine.dispatch(effProcessEvents, 0, 0, list);
        }
    };

    SilentAlerts alerts;
    Notes notes;
    std::vector<float> inputs;
    std::vector<float> outputs;
};

} // namespace FuzzProduct
