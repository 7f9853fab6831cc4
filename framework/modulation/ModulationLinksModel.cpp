/*
 * Keeps a modulator's ordered list of links and converts it to and from a JSON array. Saving
 * writes one object per link; loading empties the list, then appends a default link per element
 * and overwrites its fields from that element. The records are held by shared pointers, so one
 * dropped from the list stays alive for whoever else holds it. The small readers at the top supply
 * a default where a member is missing or unusable.
 */
#include "framework/modulation/ModulationLinksModel.h"

#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Tamber {

namespace {

using Json::member;

// Numbers of either kind; one beyond a float counts as absent.
float readNumber(const picojson::value& object, const char* key, float absent)
{
    const auto* found = member(object, key);
    float number = absent;
    return found != nullptr && Json::toFloat(*found, number) ? number : absent;
}

std::int64_t readInteger(const picojson::value& object, const char* key, std::int64_t absent)
{
    const auto* found = member(object, key);
    if (found == nullptr)
        return absent;
    // The integer test must come first: picojson also answers true to is<double> for an integer,
    // and going through a double would round values beyond 2^53.
    if (found->is<std::int64_t>())
        return found->get<std::int64_t>();
    if (found->is<double>())
    {
        // The limit of 9.0e18 lies just under 2^63, so the cast below cannot overflow; it drops
        // the fraction, so 2.7 gives 2 and -2.7 gives -2.
        const double d = picojson::value(*found).get<double>();
        // A hand-edited "2.0" still names an index; out-of-range values do not.
        if (std::isfinite(d) && std::fabs(d) < 9.0e18)
            return static_cast<std::int64_t>(d);
    }
    return absent;
}

bool readBoolean(const picojson::value& object, const char* key, bool absent)
{
    // The default covers only a missing member. Other types go by picojson's truth rule: 0 is
    // false and 1 is true, but the non-empty string "false" is true.
    const auto* found = member(object, key);
    return found == nullptr ? absent : found->evaluate_as_boolean();
}

} // namespace

void ModulationLinksModel::getState(picojson::value& out)
{
    picojson::array array;
    array.reserve(links_.size());
    for (const auto& link : links_)
        array.push_back(linkToJson(*link));
    out = picojson::value(std::move(array));
}

bool ModulationLinksModel::setState(picojson::value& in)
{
    if (!in.is<picojson::array>())
        return false;
    // Old records are let go, not overwritten: a connection still holding one keeps its old
    // settings, and edits made through the new list do not reach it.
    links_.clear();
    for (const auto& element : in.get<picojson::array>())
    {
        // Each element yields a link, even one that is no object, so indices match the array. The
        // link id is not saved; the new record brings its own.
        const auto index = addLink();
        linkFromJson(*links_[index], element);
    }
    return true;
}

std::size_t ModulationLinksModel::addLink()
{
    links_.push_back(std::make_shared<ModulationLinkModel>());
    return links_.size() - 1;
}

void ModulationLinksModel::removeLink(std::size_t index)
{
    // Checked here because erase, unlike at(), does not test its position: with an index equal to
    // size() it would be undefined behaviour.
    if (index >= links_.size())
        throw std::out_of_range("ModulationLinksModel::removeLink");
    links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Answers how many links went: for the targets A, B, A, C, removing A leaves B, C and returns 2.
std::size_t ModulationLinksModel::removeLinksToTarget(const std::string& uid)
{
    const auto before = links_.size();
    links_.erase(
        std::remove_if(links_.begin(), links_.end(), [&uid](const auto& link) { return link->getTargetUid() == uid; }),
        links_.end());
    return before - links_.size();
}

bool ModulationLinksModel::containsUid(const std::string& uid) const
{
    return std::any_of(links_.begin(), links_.end(), [&uid](const auto& link) { return link->getTargetUid() == uid; });
}

const std::string& ModulationLinksModel::getPolarityName(std::size_t index)
{
    // The order must follow the Polarity enum, because the saved number is used as the index; 6
    // and above give the empty text.
    static const std::string names[] = {"Scaled",         "Bipolar",  "Center Scaled",
                                        "Reverse Scaled", "Unipolar", "Reverse Unipolar"};
    static const std::string none;
    return index < std::size(names) ? names[index] : none;
}

const std::string& ModulationLinksModel::getCurveName(std::size_t index)
{
    static const std::string names[] = {"Linear",       "Square",       "Cubic",        "InvSquare",
                                        "InvCubic",     "SquareRoot",   "CubeRoot",     "Sine",
                                        "DoubleSine",   "Quantize0025", "Quantize0050", "Quantize0075",
                                        "Quantize2550", "Quantize5075", "Quantize75100"};
    static const std::string none;
    return index < std::size(names) ? names[index] : none;
}

picojson::value ModulationLinksModel::linkToJson(const ModulationLinkModel& link)
{
    picojson::object object;
    object["t"] = picojson::value(static_cast<std::int64_t>(link.getPolarity()));
    object["ls"] = picojson::value(static_cast<std::int64_t>(link.getCurve()));
    object["x"] = picojson::value(link.getFlagX());
    object["e"] = picojson::value(link.isEnabled());
    object["o"] = picojson::value(link.isOneShot());
    object["lsa"] = jsonNumber(link.getCurveAmount());
    object["M"] = jsonNumber(link.getRangeMax());
    object["m"] = jsonNumber(link.getRangeMin());
    object["k"] = jsonNumber(link.getAmount());
    object["p"] = picojson::value(link.getTargetParameter());
    object["s"] = picojson::value(link.getSourceOutput());
    object["uid"] = picojson::value(link.getTargetUid());
    return picojson::value(std::move(object));
}

// Sets each saved field, so nothing of the link's earlier settings survives except its target
// token and link id, which are not read from JSON.
void ModulationLinksModel::linkFromJson(ModulationLinkModel& link, const picojson::value& object)
{
    // Older presets name the target "d" and carry the polarity as the "b" switch.
    std::string target;
    if (!Json::readString(object, "uid", target))
        Json::readString(object, "d", target);
    link.setTargetUid(target);

    // When "b" is present it wins and "t" is ignored, even if both are there. Otherwise a negative
    // "t" wraps in the cast: -1 becomes 4294967295, which lies outside the table and so acts not
    // at all.
    if (member(object, "b") != nullptr)
        link.setPolarity(readBoolean(object, "b", false) ? ModulationLinkModel::Bipolar : ModulationLinkModel::Scaled);
    else
        link.setPolarity(static_cast<std::uint32_t>(readInteger(object, "t", 0)));

    link.setCurve(static_cast<std::uint32_t>(readInteger(object, "ls", 0)));
    link.setFlagX(readBoolean(object, "x", true));
    link.setEnabled(readBoolean(object, "e", true));
    link.setOneShot(readBoolean(object, "o", false));
    link.setCurveAmount(readNumber(object, "lsa", 1.0f));
    link.setRangeMax(readNumber(object, "M", 1.0f));
    link.setRangeMin(readNumber(object, "m", 0.0f));
    // A missing "k" reads as 0, whereas a link made by addLink starts with an amount of 1.
    link.setAmount(readNumber(object, "k", 0.0f));
    link.setTargetParameter(readInteger(object, "p", 0));
    link.setSourceOutput(readInteger(object, "s", 0));
}

} // namespace Tamber
