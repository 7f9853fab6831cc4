#pragma once

// One file of the product's data replaced by the input, then the engine built over
// that data as the host would open the plug-in: it must come up (or report and come
// up with what it read), play with notes and automation without a crash or a
// non-finite sample, and save a state that loads back to itself.

#include "fuzz/FuzzProduct.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace FuzzProduct {

inline int runWithProductFile(const std::string& file, const std::uint8_t* data, std::size_t size)
{
    // The product's files are a few kilobytes; 64 KiB leaves room for deep nesting.
    if (size > 64 * 1024)
        return 0;
    scratchData().write(file, data, size);
    Engine engine;
    engine.automate(0.3f);
    engine.play(2);
    engine.automate(0.9f);
    engine.play(2);
    std::string saved = engine.chunk();
    engine.setChunk(saved);
    if (engine.chunk() != saved)
        std::abort(); // a saved state does not load back to itself
    return 0;
}

} // namespace FuzzProduct
