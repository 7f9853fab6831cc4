#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>

namespace Render {

// The XML of a VST3 host state in the one form JUCE's hosting writes it: JUCE's binary
// XML ("VC2!", the text's byte count, the text, a zero byte) of a text holding an
// optional declaration, the "VST3PluginState" element and in it the component state's
// text and perhaps the controller's. JUCE's own XML parser recursed per element until
// its stack was gone, looped on a processing instruction in a text, read past its
// buffer after a lead byte and took quadratic time over references in an attribute: this
// reader takes that form and nothing else, in one pass over the bytes, without recursion,
// never reading past them, and holds no more than the texts it hands back.
class HostStateXml
{
public:
    /** What a host state's XML holds: its elements' texts, their references decoded. */
    struct Texts
    {
        std::string component;                 ///< "IComponent": JUCE's base64 form of the component state
        std::optional<std::string> controller; ///< "IEditController", when the host wrote one
    };

    /** What read made of a block of bytes. */
    enum class Outcome
    {
        otherForm, ///< no binary XML at all (it does not start with "VC2!")
        refused,   ///< binary XML that is not the form a host writes; the problem says why and where
        read       ///< the form a host writes; its texts are filled in
    };

    /**
     * Reads a host state. Refused, with why and where (a line and column of the text, a byte
     * of the block), are invalid UTF-8, a zero byte, a processing instruction other than the
     * leading declaration, a comment, character data, a declaration, an entity other than the
     * five predefined ones and character references, an attribute, an element of no host
     * state's form, text outside the texts, text after the document, bytes after its zero
     * byte, a byte count other than the text's and a state without its component's text.
     */
    static Outcome read(const void* data, std::size_t size, Texts& texts, std::string& problem);

    /** JUCE's own binary XML of these texts, as its VST3 hosting writes a host state. */
    static juce::MemoryBlock write(const Texts& texts);
};

} // namespace Render
