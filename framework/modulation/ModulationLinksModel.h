#pragma once

#include "framework/json/Serializable.h"
#include "framework/modulation/ModulationLinkModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tamber {

// The ordered list of a modulator's links, saved as a JSON array of objects with
// short keys. The modulation editor, the modulation-matrix module and the host
// parameter definitions edit links through the index-based accessors; live
// connections share the records.
//
// The list is changed on the UI thread. Voices that start on the audio thread
// read it to make their connections, so whoever edits it holds audio processing
// off meanwhile (ProcessingSuspendGate). Copying a model shares its records.
// Callers pass indices below size(); an index outside throws std::out_of_range.
class ModulationLinksModel : public Serializable
{
public:
    ModulationLinksModel() = default;
    ModulationLinksModel(const ModulationLinksModel&) = default;
    ModulationLinksModel& operator=(const ModulationLinksModel&) = default;
    ~ModulationLinksModel() override = default;

    using Serializable::setState;

    /** out becomes an array holding one object per link, in list order. */
    void getState(picojson::value& out) override;

    /** Replaces the list by the links of an array; false (list unchanged) for anything else. */
    bool setState(picojson::value& in) override;

    /** Appends a link with the defaults and a fresh link id; answers its index. */
    std::size_t addLink();

    /** Removes a link; the later links move down by one. */
    void removeLink(std::size_t index);

    /** Removes every link to the module with that uid, keeping the order of the others. */
    std::size_t removeLinksToTarget(const std::string& uid);

    /** Whether any link targets the module with that uid. */
    bool containsUid(const std::string& uid) const;

    /** Number of links. */
    std::size_t size() const noexcept { return links_.size(); }

    /** Takes the process-wide link counter's next value. */
    static std::int64_t nextLinkId() noexcept { return ModulationLinkModel::nextLinkId(); }

    /** The shared record at index, for the connections made from it. */
    const std::shared_ptr<ModulationLinkModel>& getLink(std::size_t index) const { return links_.at(index); }

    const std::string& getLinkUid(std::size_t index) const { return links_.at(index)->getTargetUid(); }
    void setLinkUid(std::size_t index, const std::string& uid) { links_.at(index)->setTargetUid(uid); }
    std::int64_t getLinkTargetParameter(std::size_t index) const { return links_.at(index)->getTargetParameter(); }
    void setLinkTargetParameter(std::size_t index, std::int64_t parameter)
    {
        links_.at(index)->setTargetParameter(parameter);
    }
    std::int64_t getLinkSourceOutput(std::size_t index) const { return links_.at(index)->getSourceOutput(); }
    void setLinkSourceOutput(std::size_t index, std::int64_t output) { links_.at(index)->setSourceOutput(output); }
    float getLinkAmount(std::size_t index) const { return links_.at(index)->getAmount(); }
    void setLinkAmount(std::size_t index, float amount) { links_.at(index)->setAmount(amount); }
    float getLinkRangeMin(std::size_t index) const { return links_.at(index)->getRangeMin(); }
    void setLinkRangeMin(std::size_t index, float value) { links_.at(index)->setRangeMin(value); }
    float getLinkRangeMax(std::size_t index) const { return links_.at(index)->getRangeMax(); }
    void setLinkRangeMax(std::size_t index, float value) { links_.at(index)->setRangeMax(value); }
    std::uint32_t getLinkPolarity(std::size_t index) const { return links_.at(index)->getPolarity(); }
    void setLinkPolarity(std::size_t index, std::uint32_t polarity) { links_.at(index)->setPolarity(polarity); }
    std::uint32_t getLinkCurve(std::size_t index) const { return links_.at(index)->getCurve(); }
    void setLinkCurve(std::size_t index, std::uint32_t curve) { links_.at(index)->setCurve(curve); }
    float getLinkCurveAmount(std::size_t index) const { return links_.at(index)->getCurveAmount(); }
    void setLinkCurveAmount(std::size_t index, float amount) { links_.at(index)->setCurveAmount(amount); }
    bool isLinkEnabled(std::size_t index) const { return links_.at(index)->isEnabled(); }
    void setLinkEnabled(std::size_t index, bool on) { links_.at(index)->setEnabled(on); }
    bool getLinkFlagX(std::size_t index) const { return links_.at(index)->getFlagX(); }
    void setLinkFlagX(std::size_t index, bool on) { links_.at(index)->setFlagX(on); }
    bool isLinkOneShot(std::size_t index) const { return links_.at(index)->isOneShot(); }
    void setLinkOneShot(std::size_t index, bool on) { links_.at(index)->setOneShot(on); }
    std::intptr_t getLinkTargetToken(std::size_t index) const { return links_.at(index)->getTargetToken(); }
    void setLinkTargetToken(std::size_t index, std::intptr_t token) { links_.at(index)->setTargetToken(token); }
    std::int64_t getLinkId(std::size_t index) const { return links_.at(index)->getLinkId(); }

    /** Display name of a polarity ("Scaled", "Bipolar", ...); empty text outside the table. */
    static const std::string& getPolarityName(std::size_t index);

    /** Display name of a curve ("Linear", "Square", ...); empty text outside the table. */
    static const std::string& getCurveName(std::size_t index);

    /** The JSON object of one link. */
    static picojson::value linkToJson(const ModulationLinkModel& link);

    /** Fills a link from a JSON object; members that are absent (or a value that is no object) take the read defaults.
     */
    static void linkFromJson(ModulationLinkModel& link, const picojson::value& object);

private:
    std::vector<std::shared_ptr<ModulationLinkModel>> links_;
};

} // namespace Tamber
