// The product's host parameters ("parameters.json") from a data archive of any origin,
// as the engine reads them at start-up: the parameter list, its module targets, macros
// and links. Any text must give an engine that opens, plays and takes automation.
#include "fuzz/ProductFilesFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzProduct::runWithProductFile("parameters.json", data, size);
}
