#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Znt {

// A keyed byte scrambler: the key builds a permutation of the 256 byte values, and
// each byte is substituted after adding its index. It keeps texts from being read at
// a glance (it is obfuscation, not encryption) and a text scrambled with one key
// unscrambles only with the same key. Only the first four key characters count.
class Crypt
{
public:
    /** Builds the substitution table of key and its inverse. */
    explicit Crypt(std::string_view key);
    virtual ~Crypt() = default;

    /** Byte i becomes table[(byte + i) mod 256]. */
    void scramble(std::string& text) const;

    /** Undoes scramble: byte i becomes (inverse[byte] - i) mod 256. */
    void unscramble(std::string& text) const;

    /** A scrambled copy of text as base64. */
    std::string scrambleToBase64(std::string_view text) const;

    /** The text of a base64 form made by scrambleToBase64 with the same key. */
    std::string unscrambleFromBase64(std::string_view text) const;

private:
    std::uint32_t draw();

    std::array<std::uint8_t, 256> table_{};
    std::array<std::uint8_t, 256> inverse_{};
    std::uint32_t state_[4]{};
    std::uint64_t carry_ = 0;
};

// The process-wide scrambler with the engine's fixed key word. It also carries the
// small table of fixed strings that the engine fetches by index (entry 4 is the name
// of the top instrument, "@ZnInstrument").
class GlobalCrypt : public Crypt
{
public:
    /** Made by getInstance; public only for the teardown registry's lazy creation. */
    GlobalCrypt();

    /**
     * The singleton, created on first use (on the UI thread) and deleted by the
     * teardown registry when the last engine instance goes. Its tables never change
     * after construction, so scrambling may run on any thread.
     */
    static GlobalCrypt* getInstance();

    /** Entry index (0 to 5) of the fixed string table; an empty string for any other index. */
    static const std::string& getString(int index);
};

} // namespace Znt
