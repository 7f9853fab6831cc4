#pragma once

#include <istream>
#include <string>
#include <unordered_map>

namespace Tamber {

// Entries of property files ("key = value" lines, as Java's properties files have
// them, read byte by byte): "#" and "!" start comment lines, ":" or "=" ends a key
// (which may hold blanks), a backslash escapes the next character and continues a
// value over a line end; keys and values are trimmed. A later entry of a key
// replaces the earlier one.
//
// Threads: the UI thread.
class PropertiesLoader
{
public:
    using Entries = std::unordered_map<std::string, std::string>;

    PropertiesLoader();
    virtual ~PropertiesLoader();

    PropertiesLoader(const PropertiesLoader&) = default;
    PropertiesLoader& operator=(const PropertiesLoader&) = default;

    /** Reads the file's entries; a file that cannot be opened adds none (false). */
    bool loadFile(const std::string& path);
    /** Reads entries until the stream ends. */
    void load(std::istream& input);
    /** Reads the text's entries. */
    void loadString(const std::string& text);

    /**
     * Reads one line's entry (or skips one comment line or one run of blanks) and
     * stores it; false at the end of the input.
     */
    bool readEntry(std::istream& input);

    const Entries& getEntries() const noexcept { return entries_; }
    /** The value of key, or null when there is none. */
    const std::string* find(const std::string& key) const;
    void set(const std::string& key, const std::string& value) { entries_[key] = value; }

protected:
    Entries entries_;
};

} // namespace Tamber
