// Patch texts from host chunks and preset files go through the library's XML parser:
// any text, with or without a length, must be read within its bounds, and what is read
// must be written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dsplib/patch/xml/Q7XmlNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Fenn::Q7M;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto bounded = parseXml(text.data(), static_cast<std::int64_t>(size));
    auto terminated = parseXml(text.c_str(), 0);
    for (Q7XmlNode* root : {bounded.get(), terminated.get()})
    {
        if (root == nullptr)
            continue;
        for (Q7XmlNode* n = root->getFirstChild(); n; n = n->getNext())
        {
            (void)Q7XmlNode::getFloat(n, 0.0f);
            (void)Q7XmlNode::getHex(n, 0);
            (void)Q7XmlNode::getInt(n, 0);
            std::int32_t bytes = 0;
            (void)Q7XmlNode::getHexData(n, &bytes);
        }
        std::int32_t length = 0;
        auto written = writeXml(root, &length, "fuzz", "UTF-8", size % 2 == 0);
        if (root->getName() != nullptr && !written)
            std::abort();
        if (written)
            (void)parseXml(written.get(), length);
    }
    return 0;
}
