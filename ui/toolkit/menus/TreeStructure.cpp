/*
 * Keeps a flat list of strings and reads structure out of them only on request: split() cuts an
 * entry into path parts, and parseFlags() turns a flag prefix into menu item bits. Entries are
 * stored raw, prefix included, so sorting and searching see the prefix too. Most edits report
 * through the hooks entryChanged and entriesChanged, after the list already holds the new state.
 */
#include "ui/toolkit/menus/TreeStructure.h"

#include "platform/gui/CMenuItem.h"

#include <algorithm>

namespace Tamber {

TreeStructure::TreeStructure(const char* separators, size_t count) : separators_(separators)
{
    entries_.reserve(count);
}

// A null list gives no entries. The hooks called here are this class's own, since a derived
// class's overrides are not active during base construction.
TreeStructure::TreeStructure(const char* const* list, const char* separators) : separators_(separators)
{
    for (; list != nullptr && *list != nullptr; ++list)
    {
        entries_.emplace_back(*list);
        entryChanged(getCount() - 1);
    }
    entriesChanged();
}

void TreeStructure::clear()
{
    entries_.clear();
}

void TreeStructure::sortFrom(int index)
{
    // An index equal to the count is refused too, so an empty list reports nothing.
    if (index < 0 || index >= getCount())
        return;
    std::sort(entries_.begin() + index, entries_.end());
    for (int i = index; i < getCount(); ++i)
        entryChanged(i);
}

void TreeStructure::addEntry(const std::string& label)
{
    if (label.empty())
        return;
    entries_.push_back(label);
    entryChanged(getCount() - 1);
    entriesChanged();
}

void TreeStructure::addEntry(const std::string& label, const char* prefix)
{
    // The joined text is what must be non-empty: separatorPrefix with an empty label is still
    // appended.
    addEntry(std::string(prefix != nullptr ? prefix : "") + label);
}

void TreeStructure::addEntries(const std::vector<std::string>& labels)
{
    for (const std::string& label : labels)
    {
        entries_.push_back(label);
        entryChanged(getCount() - 1);
    }
    // One list report covers the whole batch, after the report of each entry.
    entriesChanged();
}

bool TreeStructure::setEntry(int index, const std::string& label)
{
    if (index < 0 || index >= getCount() || label.empty())
        return false;
    entries_[static_cast<size_t>(index)] = label;
    entryChanged(index);
    return true;
}

void TreeStructure::swapEntries(int i, int j)
{
    if (i == j || i < 0 || j < 0 || i >= getCount() || j >= getCount())
        return;
    std::swap(entries_[static_cast<size_t>(i)], entries_[static_cast<size_t>(j)]);
    entryChanged(i);
    entryChanged(j);
}

void TreeStructure::reset()
{
    // Swapping with a temporary frees the storage, which clear() on the vector would keep.
    std::vector<std::string>().swap(entries_);
    entriesChanged();
}

int TreeStructure::indexOf(const std::string& text) const
{
    const auto found = std::find(entries_.begin(), entries_.end(), text);
    return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
}

std::string TreeStructure::getEntry(int index) const
{
    // An index out of range, negative ones included, throws std::out_of_range from at().
    std::string entry = getRawEntry(index);
    // The prefix is looked for anywhere, as it may follow a path: in "Group\", 0x01, "! Name" it
    // starts at 6 and its space is at 8, so three characters go and "Group\Name" stays.
    const size_t start = entry.find('\x01');
    if (start == std::string::npos)
        return entry;
    // The whole prefix goes, however many letters it has.
    const size_t space = entry.find(' ', start);
    entry.erase(start, space == std::string::npos ? std::string::npos : space + 1 - start);
    return entry;
}

std::string TreeStructure::getLeafName(int index) const
{
    std::vector<std::string> parts;
    split(getEntry(index), parts);
    return parts.empty() ? std::string() : parts.back();
}

void TreeStructure::split(const std::string& text, std::vector<std::string>& out) const
{
    const std::string_view separators(separators_ != nullptr ? separators_ : "");
    if (separators.empty())
    {
        out.push_back(text);
        return;
    }
    size_t start = 0;
    for (;;)
    {
        // Each separator character cuts by itself, so two in a row give an empty part, and a
        // trailing one gives an empty last part.
        const size_t end = text.find_first_of(separators, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return;
        start = end + 1;
    }
}

// Letters combine: 0x01 followed by "!* Name" gives kDisabled | kChecked and leaves the cursor on
// N. Unknown letters are skipped.
int32_t TreeStructure::parseFlags(const char*& cursor)
{
    if (cursor == nullptr || *cursor != '\x01')
        return 0;
    int32_t flags = 0;
    const char* c = cursor + 1;
    for (; *c != '\0' && *c != ' '; ++c)
    {
        switch (*c)
        {
        case '!': flags |= VSTGUI::CMenuItem::kDisabled; break;
        case 'T': flags |= VSTGUI::CMenuItem::kTitle; break;
        case '*': flags |= VSTGUI::CMenuItem::kChecked; break;
        case '-': flags |= VSTGUI::CMenuItem::kSeparator; break;
        default: break;
        }
    }
    // Without a space the cursor stops on the terminator, not beyond it, and the remaining label
    // is empty.
    cursor = *c == ' ' ? c + 1 : c;
    return flags;
}

} // namespace Tamber
