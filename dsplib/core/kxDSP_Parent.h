#pragma once

#include <cstddef>
#include <cstdint>

namespace Fenn::Q7M {

class kxDSP;

/** A four-character code as one 32-bit key, first character most significant:
    kxFourCC("Clck") is 0x436C636B. */
constexpr std::uint32_t kxFourCC(const char (&code)[5]) noexcept
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

/**
    How a DSP reaches whoever hosts it: a bridge module, a patch, a part, a composite
    effect. Keyed data blocks travel through setData, isDataReady and getData; a key
    that a side does not know is answered with false or no data, never an error.
*/
class kxDSP_Parent
{
public:
    kxDSP_Parent() = default;
    virtual ~kxDSP_Parent() = default;

    /** Offers a keyed block; answers whether it was taken. The default takes nothing. */
    virtual bool setData(std::uint32_t key, const void* data, std::size_t size);

    /** Whether the keyed block can be read now. The default answers true. */
    virtual bool isDataReady(std::uint32_t key);

    /** Asks for a keyed block; stores its byte count in size (when given). The default
        answers no data and size 0. */
    virtual void* getData(std::uint32_t key, std::size_t* size);

    /** Reserved query; answers 0. */
    virtual std::int64_t queryReserved();

    /** A child asks its parent to change one of the child's own parameters. Ignored here. */
    virtual void requestParameterChange(kxDSP* child, std::int64_t index, float value);

    /** A notification from a child, with arguments shaped like an observer event.
        Ignored here; nothing in the library sends it yet. */
    virtual void notifyFromChild(kxDSP* child, std::int32_t kind, std::int64_t index, const void* data,
                                 std::size_t size, float value);
};

} // namespace Fenn::Q7M
