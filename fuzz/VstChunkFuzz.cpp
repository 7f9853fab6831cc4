// A host hands the engine's saved state back through effSetChunk: whatever the bytes,
// plain or in the state's zlib form, the face must refuse or apply them without
// crashing, without exhausting the stack (deep nesting) and without a huge
// allocation; a state it applied must save and load again.
//
// The first input byte picks the form: odd sends the rest compressed as the engine
// writes it, even sends it as it is (a hand-made stream starting with 'x' still
// reaches the inflater that way).
#include "engine/project/description/JsonParametersDescription.h"
#include "engine/project/description/JsonPluginDescription.h"
#include "engine/face/vst/VstPlugin.h"
#include "framework/events/LocalEvents.h"
#include "framework/json/Serializable.h"
#include "framework/json/ZlibStream.h"
#include "framework/plugin/InternalPlugin.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// An engine whose state is the framework's own: uid, program and instance names and
// the parameter array, the part every engine object shares.
class ChunkEngine : public Tamber::InternalPlugin
{
public:
    explicit ChunkEngine(Tamber::LocalEvents* hub) : InternalPlugin(hub, nullptr, "engine") { setNumParameters(4); }

    std::string getPath() override { return "@ChunkEngine"; }
    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    std::string getPluginName() override { return "Chunk engine"; }
    int getNumParameters() override { return 4; }
    std::string getParameterName(int index) override { return "P" + std::to_string(index); }
    void parameterChanged(int, float) override {}
    void renderReplacing(float**, float**, int, int) noexcept override {}
    void renderAccumulating(float**, float**, int, int) noexcept override {}
};

// What exists before the face: descriptions, hub and engine (the face owns the hub).
struct EngineParts
{
    explicit EngineParts(const std::string& dataFolder)
        : description(R"({"name":"Fuzz","vstid":"Fz01","numInputs":2,"numOutputs":2,"useCompression":true})"),
          hub(new Tamber::LocalEvents()), ownedEngine(std::make_unique<ChunkEngine>(hub))
    {
        description.setDataFolder(dataFolder);
        picojson::value list;
        Tamber::parseJson(list, R"([{"n":"Gain"},{"n":"Tone"},{"n":"Mode"},{"n":"Mix"}])");
        parameters.setJson(list);
    }

    Tamber::JsonPluginDescription description;
    Tamber::JsonParametersDescription parameters;
    Tamber::LocalEvents* hub;
    std::unique_ptr<ChunkEngine> ownedEngine;
};

class ChunkFace : private EngineParts, public Tamber::VstPlugin
{
public:
    ChunkFace(audioMasterCallback host, const std::string& dataFolder)
        : EngineParts(dataFolder), VstPlugin(host, hub, &description, &parameters, ownedEngine.get())
    {
    }
    bool loadDefaultState() override { return true; }
};

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

intptr_t dispatch(AEffect* record, int32_t opcode, intptr_t value = 0, void* ptr = nullptr)
{
    return record->dispatcher(record, opcode, 0, value, ptr, 0.0f);
}

std::string chunkOf(AEffect* record)
{
    void* data = nullptr;
    const auto size = dispatch(record, effGetChunk, 0, &data);
    return data != nullptr && size > 0 ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                                       : std::string();
}

void setChunk(AEffect* record, std::string& text)
{
    dispatch(record, effSetChunk, static_cast<intptr_t>(text.size()), text.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Host chunks of a few kilobytes are the norm; 64 KiB leaves room for deep nesting.
    if (size == 0 || size > 64 * 1024)
        return 0;
    static const std::string folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("vantor-chunk-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();

    std::string chunk(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) != 0)
        if (auto compressed = Tamber::Zlib::compress(chunk))
            chunk = std::move(*compressed);

    // One instance for the whole run, as a host keeps a plug-in and sets chunk after
    // chunk; making the face costs far more than a chunk.
    static AEffect* const record = (new ChunkFace(&hostCallback, folder))->getAeffect();
    setChunk(record, chunk);
    // What the engine holds now, applied or kept, must be a state it can load again.
    std::string saved = chunkOf(record);
    setChunk(record, saved);
    if (chunkOf(record) != saved)
        std::abort();
    return 0;
}
