#pragma once

#include "platform/PicoJson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tamber {

// What product the engine is: its VST2 identity and names, channels, editor size,
// control rates, VU meters, pitch-bend ranges, level scalings and switches. The VST2
// face, the engine shell, the project and scripts read it; every answer has a
// default, so a missing key never fails. The operations without a body here are
// answered by the JSON description.
class PluginDescription
{
public:
    /** One VU meter the editor shows: which module it measures and which channel. */
    struct VuMeterEntry
    {
        std::string name;
        std::string target;
        std::int32_t channel = 0;
    };

    virtual ~PluginDescription() = default;

    /** The host features the plug-in says it can do. */
    virtual std::vector<std::string> getCanDoList() const = 0;

    /** The VST2 unique identifier, as text. */
    virtual std::string getVstId() const = 0;

    /** True when the plug-in presents itself as an instrument. */
    virtual bool isSynth() const = 0;

    /** The plug-in's name. */
    virtual std::string getName() const = 0;

    /** The product's name. */
    virtual std::string getProductName() const = 0;

    /** The vendor's name. */
    virtual std::string getVendorName() const = 0;

    /** The vendor's version number of the plug-in. */
    virtual std::int32_t getVendorVersion() const = 0;

    /** The version of the saved patch format. */
    virtual std::int32_t getPatchFormatVersion() const = 0;

    /** Audio input channels. */
    virtual std::int32_t getNumInputs() const = 0;

    /** Audio output channels. */
    virtual std::int32_t getNumOutputs() const = 0;

    /** The name of an output channel ("Out1" for index 0). */
    virtual std::string getOutputName(std::int32_t index) const = 0;

    /** The name of an input channel ("In1" for index 0). */
    virtual std::string getInputName(std::int32_t index) const = 0;

    /** Programs the host sees. */
    virtual std::int32_t getNumPrograms() const = 0;

    /** True when the plug-in sends MIDI to the host. */
    virtual bool hasMidiOut() const = 0;

    /** The VST2 plug-in category. */
    virtual std::int32_t getPluginCategory() const = 0;

    /** Frames of tail after the input goes silent. */
    virtual std::int32_t getTailSize() const = 0;

    /** Latency in frames reported to the host. */
    virtual std::int32_t getInitialDelay() const = 0;

    /** True when the input is metered. */
    virtual bool hasInputVu() const = 0;

    /** True when the output is metered. */
    virtual bool hasOutputVu() const = 0;

    /** Milliseconds between VU-meter refreshes. */
    virtual std::int32_t getVuMeterRefreshMs() const { return 50; }

    /** Milliseconds a VU-meter peak is held. */
    virtual std::int32_t getVuMeterPeakHoldMs() const { return 1000; }

    /** True when VU meters map levels through decibels. */
    virtual bool getVuMeterDbMode() const { return false; }

    /** The lowest level of the decibel mapping. */
    virtual float getVuMeterDbMin() const { return -96.0f; }

    /** The highest level of the decibel mapping. */
    virtual float getVuMeterDbMax() const { return 0.0f; }

    /** The VU meters the editor shows. */
    virtual std::vector<VuMeterEntry> getVuMeters() const { return {}; }

    /** Frames per control block of the engine. */
    virtual std::int32_t getControlRate() const = 0;

    /** Half-band decimators of the oversampling cascade. */
    virtual std::int32_t getNumDecimators() const { return 0; }

    /** Editor width in pixels. */
    virtual std::int32_t getEditorWidth() const = 0;

    /** Editor height in pixels. */
    virtual std::int32_t getEditorHeight() const = 0;

    /** Smallest editor width in pixels. */
    virtual std::int32_t getEditorMinWidth() const = 0;

    /** Smallest editor height in pixels. */
    virtual std::int32_t getEditorMinHeight() const = 0;

    /** The preset loaded at start-up. */
    virtual std::string getInitialPreset() const = 0;

    /** True when the product runs scripts. */
    virtual bool hasJavascriptSupport() const = 0;

    /** True when saved state is zlib-compressed. */
    virtual bool useCompression() const = 0;

    /** True when scripts hear about panel-preset changes. */
    virtual bool wantsPanelPresetNotifications() const = 0;

    /** Frames per control block of the modulators. */
    virtual std::int32_t getModulatorsRate() const = 0;

    /** A boolean key, or the default when absent. */
    virtual bool getBool(const std::string& key, bool defaultValue) const = 0;

    /** A text key, or the default when absent. */
    virtual std::string getString(const std::string& key, const std::string& defaultValue) const = 0;

    /** An integer key, or the default when absent. */
    virtual std::int64_t getInteger(const std::string& key, std::int64_t defaultValue) const = 0;

    /** Any key as JSON; null when absent. */
    virtual picojson::value getValue(const std::string& key) const = 0;

    /** A number key, or the default when absent. */
    virtual float getFloat(const std::string& key, float defaultValue) const = 0;

    /** What is added to MIDI note numbers when they are shown. */
    virtual std::int32_t getMidiNoteDisplayOffset() const = 0;

    /** Pitch-bend range upwards, in semitones. */
    virtual std::int32_t getPitchBendRangeUp() const = 0;

    /** Pitch-bend range downwards, in semitones. */
    virtual std::int32_t getPitchBendRangeDown() const = 0;

    /** Notes shared across instances at most. */
    virtual std::int32_t getMaxCrossInstancesNotesCount() const = 0;

    /** Gain applied to the host's input. */
    virtual float getInputLevelScaling() const { return 1.0f; }

    /** Gain applied to the output to the host. */
    virtual float getOutputLevelScaling() const { return 1.0f; }

    /**
     * The product's data folder: the configured one, else the platform's default data
     * folder (never created here).
     */
    std::string getDataFolder() const;

    /** Configures the data folder; the engine sets it to the folder its archive is in. */
    void setDataFolder(const std::string& folder) { dataFolder = folder; }

private:
    std::string dataFolder;
};

} // namespace Tamber
