#pragma once

#include "framework/json/JsonObject.h"
#include "framework/json/Serializable.h"

#include <string>

namespace Tamber {

// "config.json" of a folder held in memory: the installation's settings (UI scale,
// update server, script keys), a JSON object of string members shared by every
// engine instance of the process. UI thread only.
class Configuration : public JsonObject, public Serializable
{
public:
    /** Loads path (a missing or invalid file gives an empty object) and enters the registry under path. */
    explicit Configuration(const std::string& path);

    /** Saves once more, then leaves the registry. */
    ~Configuration() override;

    /** Writes the file; a failure shows the "Zentra Engine" alert. False when it failed or there is no path. */
    bool save();

    /** The member's text, or defaultValue when it is missing or not a string. */
    std::string getString(const std::string& key, const std::string& defaultValue = {}) const;

    /** Creates or replaces a string member (in memory until the next save). */
    void setString(const std::string& key, const std::string& text);

    /** The file's full path; empty means never saved. */
    const std::string& getPath() const noexcept { return path_; }

    using Serializable::setState;

    /** A copy of the held value. */
    void getState(picojson::value& out) override;

    /** Replaces the held value; true. */
    bool setState(picojson::value& in) override;

private:
    std::string path_;
};

} // namespace Tamber
