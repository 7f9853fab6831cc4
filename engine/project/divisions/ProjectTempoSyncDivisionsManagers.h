#pragma once

#include "engine/project/divisions/TempoSyncDivisionsManager.h"
#include "framework/json/Serializable.h"

#include <map>
#include <string>
#include <string_view>

namespace Znt {

// The project's division tables: every division, the subset marked as common (the
// table modules use unless they keep their own), and a label per ratio. Read from
// "tempoDivisions.json": an array of [ratio, common, label] rows in any order.
class ProjectTempoSyncDivisionsManagers : public Tamber::Serializable
{
public:
    /** The file the project reads the tables from. */
    static constexpr const char* fileName = "tempoDivisions.json";

    /** The built-in table of 96 divisions, 26 of them common, as file text. */
    static std::string_view defaultText() noexcept;

    /** Writes every division as a [ratio, common, label] row, in table order. */
    void getState(picojson::value& out) override;

    /**
     * Reads the rows of an array into both tables (labels already present stay).
     * A value that is not an array changes nothing and answers false.
     */
    bool setState(picojson::value& in) override;
    using Tamber::Serializable::setState;

    /**
     * The project's loading of the file's text: the default text when it is empty,
     * and the built-in table when the text gives no division at all (not an array,
     * no rows, or a text that does not parse).
     */
    void load(const std::string& fileText);

    /** The table of all divisions. */
    const TempoSyncDivisionsManager& getAllDivisions() const noexcept { return all; }

    /** The table of common divisions. */
    const TempoSyncDivisionsManager& getCommonDivisions() const noexcept { return common; }

    /** The label of a ratio (compared exactly); empty when there is none. */
    std::string getLabel(float ratio) const;

    /** Every label by ratio. */
    const std::map<float, std::string>& getLabels() const noexcept { return labels; }

private:
    bool applyText(std::string_view text);

    TempoSyncDivisionsManager all;
    TempoSyncDivisionsManager common;
    std::map<float, std::string> labels;
};

} // namespace Znt
