#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace Fenn::Q7M {

/**
    The texts of parameter names and labels an instrument makes while it builds its
    descriptor table ("Macro 3", "Ratio1", "FM24", or plain numbers). Descriptors hold
    bare text pointers, so every text is its own allocation and stays where it is while
    the pool lives, however many texts come after it. No single text is removed;
    clear empties the whole pool before a table is built again.

    Built on the constructing thread of its instrument, read through the descriptors
    from any thread afterwards. An allocation failure propagates to the caller with
    nothing half-added.
*/
class StringPool
{
public:
    StringPool() = default;
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    /** The pool's own NUL-terminated copy of text (any length, also empty). */
    const char* add(std::string_view text);

    /** add(prefix + decimal n): ("Ratio", 1) gives "Ratio1", ("Macro ", 3) "Macro 3". */
    const char* addNumbered(std::string_view prefix, std::uint64_t n);

    /** add(prefix + decimal a + decimal b), no separator: ("FM", 2, 4) gives "FM24". */
    const char* addNumberedPair(std::string_view prefix, std::uint64_t a, std::uint64_t b);

    /** add(prefix + decimal n + suffix): ("LFO", 1, " Speed") gives "LFO1 Speed". */
    const char* addNumberedWithSuffix(std::string_view prefix, std::uint64_t n, std::string_view suffix);

    /** Frees every text; pointers handed out before are no longer valid. */
    void clear() noexcept { texts.clear(); }

    /** Texts held. */
    std::size_t size() const noexcept { return texts.size(); }

private:
    /** Appends the concatenation of the parts as one new text. */
    const char* addJoined(std::initializer_list<std::string_view> parts);

    std::vector<std::unique_ptr<char[]>> texts;
};

} // namespace Fenn::Q7M
