// The instrument's installation settings: pitch-bend ranges and smoothing, master
// fine tune and the tuning scale, with the locks that keep presets from changing
// them. They are mirrored into the instance's "config.json" (in memory; a script
// saves the file). UI thread; the audio thread reads the values at its next use.

#include "engine/instrument/ZntInstrument.h"

#include "engine/face/vst/VstPlugin.h"
#include "engine/project/loading/ZntProject.h"
#include "framework/config/Configuration.h"

namespace Znt {

namespace {

// The keys of the configuration, shared with the instrument's script properties.
constexpr const char* bendUpKey = "bendUp";
constexpr const char* bendDownKey = "bendDown";
constexpr const char* bendStepsKey = "bendSteps";
constexpr const char* bendLockedKey = "bendLocked";
constexpr const char* masterFineTuneKey = "masterFineTune";
constexpr const char* tuningLockedKey = "tuningLocked";
constexpr const char* tuningScaleKey = "tuningScale";
constexpr const char* tuningBaseNoteKey = "tuningBaseNote";
constexpr const char* tuningBaseFrequencyKey = "tuningBaseFrequency";

} // namespace

// Looks for the store in a fixed order: a loaded project's configuration wins, and the plug-in
// face's is used only without a project. The result is null when neither exists, so each caller
// here tests it before use.
Tamber::Configuration* ZntInstrument::getConfiguration() const
{
    if (ZntProject* loaded = getZntProject())
        return loaded->getConfiguration();
    Tamber::VstPlugin* face = getVstPlugin();
    return face != nullptr ? face->getConfiguration() : nullptr;
}

// Reads back everything the setters below store, not only the scale. The values in the branch
// without a configuration repeat the fallbacks passed to the getters further down, so a default
// changed in one place must be changed in the other too.
void ZntInstrument::loadTuningScale()
{
    Tamber::Configuration* configuration = getConfiguration();
    if (configuration == nullptr)
    {
        masterFineTune = 0.0f;
        bendLocked = false;
        bendUp = 3;
        bendDown = 3;
        bendSteps = 64;
        bendStepReciprocal = 1.0f / 64.0f;
        tuningLocked = false;
        tuningScale.setEqualTemperament();
        return;
    }
    masterFineTune = configuration->getFloat(masterFineTuneKey, 0.0f);
    bendLocked = configuration->getBool(bendLockedKey, false);
    bendUp = configuration->getInt(bendUpKey, 3);
    bendDown = configuration->getInt(bendDownKey, 3);
    bendSteps = configuration->getInt(bendStepsKey, 64);
    // The reciprocal is kept beside the step count and must change with it: 64 steps give
    // 0.015625. Zero steps give 0 instead of a division by zero.
    bendStepReciprocal = bendSteps != 0 ? 1.0f / static_cast<float>(bendSteps) : 0.0f;
    tuningLocked = configuration->getBool(tuningLockedKey, false);

    const std::string scale = configuration->getString(tuningScaleKey);
    // An unreadable file leaves the scale as it was; the configured reference still applies.
    if (!scale.empty())
        tuningScale.loadScale(scale, false);
    else
        tuningScale.setEqualTemperament();
    // The reference is set after the scale, so the configured note and frequency have the last
    // word over the tuning chosen above. Without the keys, note 69 stands at 440 Hz.
    tuningScale.setReference(static_cast<unsigned>(configuration->getInt(tuningBaseNoteKey, 69)),
                             configuration->getFloat(tuningBaseFrequencyKey, 440.0f));
}

// The live member is written first and takes effect even without a configuration; then the value
// just isn't mirrored. It is stored as given, with no range check, and bendLocked is not consulted
// here.
void ZntInstrument::setBendUp(std::int32_t semitones)
{
    bendUp = semitones;
    if (Tamber::Configuration* configuration = getConfiguration())
        configuration->setInt(bendUpKey, semitones);
}

void ZntInstrument::setBendDown(std::int32_t semitones)
{
    bendDown = semitones;
    if (Tamber::Configuration* configuration = getConfiguration())
        configuration->setInt(bendDownKey, semitones);
}

// Writes the count and its reciprocal together, by the same rule as loadTuningScale; 32 steps give
// 0.03125. Only the count is stored, as the reciprocal is worked out again on loading.
void ZntInstrument::setBendSteps(std::int32_t steps)
{
    bendSteps = steps;
    bendStepReciprocal = steps != 0 ? 1.0f / static_cast<float>(steps) : 0.0f;
    if (Tamber::Configuration* configuration = getConfiguration())
        configuration->setInt(bendStepsKey, steps);
}

void ZntInstrument::setBendLocked(bool locked)
{
    bendLocked = locked;
    if (Tamber::Configuration* configuration = getConfiguration())
        configuration->setBool(bendLockedKey, locked);
}

void ZntInstrument::setMasterFineTune(float semitones)
{
    masterFineTune = semitones;
    if (Tamber::Configuration* configuration = getConfiguration())
        configuration->setFloat(masterFineTuneKey, semitones);
}

void ZntInstrument::setTuningLocked(bool locked)
{
    tuningLocked = locked;
    if (Tamber::Configuration* configuration = getConfiguration())
        configuration->setBool(tuningLockedKey, locked);
}

// An empty path selects equal temperament, any other path is loaded as a scale file. Returns false
// only when that file can't be loaded.
bool ZntInstrument::setTuningScale(const std::string& path)
{
    Tamber::Configuration* configuration = getConfiguration();
    if (path.empty())
    {
        // The configured reference keys stay: the next engine load applies them again.
        tuningScale.setEqualTemperament();
    }
    else
    {
        // Leaving here on failure comes before the configuration is written and the event fired,
        // so a path that didn't load is not stored and listeners hear of no change.
        if (!tuningScale.loadScale(path, true))
            return false;
        if (configuration != nullptr)
            configuration->setString(tuningScaleKey, path);
    }
    // Reached by both the empty path and a loaded file, after the scale has changed, so listeners
    // that read it see the new tuning.
    if (pluginEvents != nullptr)
        pluginEvents->tuningChanged.fire(this);
    return true;
}

void ZntInstrument::setTuningBaseNote(std::int32_t note)
{
    tuningScale.setReferenceNote(static_cast<unsigned>(note));
    if (Tamber::Configuration* configuration = getConfiguration())
        configuration->setInt(tuningBaseNoteKey, note);
    if (pluginEvents != nullptr)
        pluginEvents->tuningChanged.fire(this);
}

// The scale is changed before the event fires, so listeners read the new reference. The event does
// not depend on a configuration being there.
void ZntInstrument::setTuningBaseFrequency(float hertz)
{
    tuningScale.setReferenceFrequency(hertz);
    if (Tamber::Configuration* configuration = getConfiguration())
        configuration->setFloat(tuningBaseFrequencyKey, hertz);
    if (pluginEvents != nullptr)
        pluginEvents->tuningChanged.fire(this);
}

} // namespace Znt
