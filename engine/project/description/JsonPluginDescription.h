#pragma once

#include "engine/project/description/PluginDescription.h"
#include "framework/json/Serializable.h"

namespace Tamber {

// The plug-in description answered from a JSON object, usually the content of
// "pluginDescription.json". Integer keys take JSON integers only, number keys take
// integers or reals, and a value of another kind counts as absent.
class JsonPluginDescription : public PluginDescription, public Serializable
{
public:
    /** An empty description: every answer is its default. */
    JsonPluginDescription();

    /** A description read from JSON text. */
    explicit JsonPluginDescription(const std::string& jsonText);

    std::vector<std::string> getCanDoList() const override;
    std::string getVstId() const override;
    bool isSynth() const override;
    std::string getName() const override;
    std::string getProductName() const override;
    std::string getVendorName() const override;
    std::int32_t getVendorVersion() const override;
    std::int32_t getPatchFormatVersion() const override;
    std::int32_t getNumInputs() const override;
    std::int32_t getNumOutputs() const override;
    std::string getOutputName(std::int32_t index) const override;
    std::string getInputName(std::int32_t index) const override;
    std::int32_t getNumPrograms() const override;
    bool hasMidiOut() const override;
    std::int32_t getPluginCategory() const override;
    std::int32_t getTailSize() const override;
    std::int32_t getInitialDelay() const override;
    bool hasInputVu() const override;
    bool hasOutputVu() const override;
    std::int32_t getVuMeterRefreshMs() const override;
    std::int32_t getVuMeterPeakHoldMs() const override;
    bool getVuMeterDbMode() const override;
    float getVuMeterDbMin() const override;
    float getVuMeterDbMax() const override;
    std::vector<VuMeterEntry> getVuMeters() const override;
    std::int32_t getControlRate() const override;
    std::int32_t getNumDecimators() const override;
    std::int32_t getEditorWidth() const override;
    std::int32_t getEditorHeight() const override;
    std::int32_t getEditorMinWidth() const override;
    std::int32_t getEditorMinHeight() const override;
    std::string getInitialPreset() const override;
    bool hasJavascriptSupport() const override;
    bool useCompression() const override;
    bool wantsPanelPresetNotifications() const override;
    std::int32_t getModulatorsRate() const override;
    bool getBool(const std::string& key, bool defaultValue) const override;
    std::string getString(const std::string& key, const std::string& defaultValue) const override;
    std::int64_t getInteger(const std::string& key, std::int64_t defaultValue) const override;
    picojson::value getValue(const std::string& key) const override;
    float getFloat(const std::string& key, float defaultValue) const override;
    std::int32_t getMidiNoteDisplayOffset() const override;
    std::int32_t getPitchBendRangeUp() const override;
    std::int32_t getPitchBendRangeDown() const override;
    std::int32_t getMaxCrossInstancesNotesCount() const override;
    float getInputLevelScaling() const override;
    float getOutputLevelScaling() const override;

    /** Copies the whole description object out. */
    virtual void getJson(picojson::value& out) const;

    /** Replaces the description when the value is an object; otherwise changes nothing and answers false. */
    virtual bool setJson(const picojson::value& value);

    /** The state is the description object itself. */
    void getState(picojson::value& out) override;
    bool setState(picojson::value& in) override;
    using Serializable::setState;

protected:
    /** The member for a key, or null when absent. */
    const picojson::value* member(const std::string& key) const;

    /** The description object. */
    picojson::value description;
};

} // namespace Tamber
