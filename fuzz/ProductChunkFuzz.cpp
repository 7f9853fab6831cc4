// A host hands the product's engine a saved state through effSetChunk: whatever the
// bytes, plain or in the state's zlib form, the engine must apply them or keep what
// it had, play the instrument the state built, and save a state that loads again to
// the same state. A text that is no JSON at all changes nothing.
//
// The first input byte picks the form (odd: the rest in the state's zlib form).
#include "fuzz/FuzzProduct.h"
#include "framework/json/Serializable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// True when the chunk may be read as a JSON text: plain, or inflated any number of
// times (more than the engine allows, so this never says no where the engine reads), each
// stream the whole of its text.
bool isJsonText(const std::string& chunk)
{
    std::string text = chunk;
    for (int depth = 0; depth < 64 && text.size() > 2 && text.front() == 'x'; ++depth)
    {
        auto inflated = Tamber::Zlib::inflate(text);
        if (!inflated)
            return false;
        text = std::move(*inflated);
    }
    picojson::value value;
    return Tamber::parseJson(value, text).empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Host chunks of a few kilobytes are the norm; 64 KiB leaves room for deep nesting.
    if (size == 0 || size > 64 * 1024)
        return 0;
    // One engine for the whole run, as a host keeps a plug-in and sets chunk after chunk.
    static FuzzProduct::Engine* const engine = [] {
        auto* made = new FuzzProduct::Engine();
        if (made->engine->getInstrument() == nullptr)
            std::abort(); // the demo product did not load: every input would meet an empty engine
        return made;
    }();

    std::string chunk = FuzzProduct::chunkFromInput(data, size);
    const std::string before = engine->chunk();
    engine->setChunk(chunk);
    // Short texts and the placeholder load the initial template, by design.
    if (chunk.size() >= 3 && !isJsonText(chunk) && engine->chunk() != before)
        std::abort(); // garbage replaced the state the host had
    engine->automate(0.7f);
    engine->play(4);

    std::string saved = engine->chunk();
    engine->setChunk(saved);
    if (engine->chunk() != saved)
        std::abort(); // a saved state does not load back to itself
    engine->play(1);
    return 0;
}
