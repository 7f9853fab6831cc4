// The product's description ("pluginDescription.json") from a data archive of any
// origin: channel counts, polyphony, gains, the initial preset and the rest shape the
// engine the host opens, so any text must give an engine that opens and plays.
#include "fuzz/ProductFilesFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzProduct::runWithProductFile("pluginDescription.json", data, size);
}
