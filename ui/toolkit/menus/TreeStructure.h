#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tamber {

// The entries of a list of choices, in display order. Separator characters turn an
// entry into a path (Group\Name), so the entries describe a tree of submenus. An
// entry may start with a flag prefix: the byte 0x01, flag letters ("!" disabled,
// "T" section title, "*" checked, "-" separator line) and a space.
class TreeStructure
{
public:
    /** Separator sets: backslash; backslash and slash; none (flat entries); the group separator 0x1D. */
    static constexpr const char* backslashSeparator = "\\";
    static constexpr const char* pathSeparators = "\\/";
    static constexpr const char* noSeparator = "";
    static constexpr const char* groupSeparator = "\x1D";

    /** The one-letter flag prefixes. */
    static constexpr const char* disabledPrefix = "\x01! ";
    static constexpr const char* separatorPrefix = "\x01- ";
    static constexpr const char* checkedPrefix = "\x01* ";
    static constexpr const char* titlePrefix = "\x01T ";

    /** An empty list whose separators are the characters of separators (kept by reference). */
    explicit TreeStructure(const char* separators = noSeparator, size_t count = 0);
    /** The entries of a null-terminated list. */
    TreeStructure(const char* const* list, const char* separators);
    TreeStructure(const TreeStructure&) = default;
    TreeStructure(TreeStructure&&) noexcept = default;
    TreeStructure& operator=(const TreeStructure&) = default;
    TreeStructure& operator=(TreeStructure&&) noexcept = default;
    virtual ~TreeStructure() = default;

    /** Removes every entry; tells no one. */
    virtual void clear();
    /** Sorts the entries from index on by their bytes, then reports each as changed. */
    virtual void sortFrom(int index);
    /** An entry changed (hook). */
    virtual void entryChanged(int index) { (void)index; }
    /** The list changed (hook). */
    virtual void entriesChanged() {}

    /** Appends a non-empty label; an empty one is ignored. */
    void addEntry(const std::string& label);
    /** Appends prefix + label (a flag prefix). */
    void addEntry(const std::string& label, const char* prefix);
    /** Appends every text, empty ones too. */
    void addEntries(const std::vector<std::string>& labels);
    /** Replaces the entry at index with a non-empty label; false otherwise. */
    bool setEntry(int index, const std::string& label);
    void swapEntries(int i, int j);
    /** Removes every entry and gives their storage back. */
    void reset();

    int getCount() const noexcept { return static_cast<int>(entries_.size()); }
    /** The index of the first entry equal to text, or -1. */
    int indexOf(const std::string& text) const;
    /** The entry as stored, with its flag prefix. */
    const std::string& getRawEntry(int index) const { return entries_.at(static_cast<size_t>(index)); }
    /** The entry without its flag prefix (from 0x01 through the first space after it). */
    std::string getEntry(int index) const;
    /** The last path component of the entry (without flag prefix). */
    std::string getLeafName(int index) const;
    /** Appends the components of text between separator characters. */
    void split(const std::string& text, std::vector<std::string>& out) const;
    std::string_view getSeparators() const noexcept { return separators_; }
    /** New separator characters (kept by reference, as at construction). */
    void setSeparators(const char* separators) noexcept { separators_ = separators; }

    /**
     * The flag bits of a prefix at cursor (0x01, letters up to a space, the space);
     * the cursor moves past the space (or to the end). 0 and no move without a prefix.
     */
    static int32_t parseFlags(const char*& cursor);

protected:
    std::vector<std::string> entries_;
    const char* separators_;
};

} // namespace Tamber
