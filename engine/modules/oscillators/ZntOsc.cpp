/*
 * Turns the common oscillator parameters, the layer's portamento state and the tuning offsets into
 * pitch ratios, a glide offset, a fade-in and output gains for a voice. The module side scales,
 * displays, saves and migrates normalised values; the voice side reads its working values and
 * recomputes when setParameter reports a change. A note start or a legato note change sets up the
 * glide, then both pitch ratios, and only then calls the base voice. Voices share the module's
 * lastNote as the origin of the next glide, and in a mono layer they hand an unfinished glide on
 * through the layer context.
 */
#include "engine/modules/oscillators/ZntOsc.h"
#include "framework/json/JsonMembers.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/oscillators/OscContexts.h"
#include "framework/display/ValueTexts.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/tuning/TuningScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Znt {

namespace {

using Tamber::Json::member;
using Tamber::Json::readInteger;

// Snaps a normalised value to the nearest of steps equal steps; a range without
// steps (both ends equal) leaves it alone rather than dividing by zero.
void snapToNearest(float& value, std::int64_t steps)
{
    if (steps == 0)
        return;
    const float n = static_cast<float>(steps);
    // Adding a half before the cast rounds a non-negative value to the nearest step: 0.3 with 24
    // steps gives 7.2 + 0.5, cut to 7, so 7/24.
    value = static_cast<float>(static_cast<int>(value * n + 0.5f)) / n;
}

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ZntOsc::OscSettings>& ZntOsc::OscSettings::fields()
{
    using S = OscSettings;
    // Built once, on the first call. Saving, loading and resetting all walk this table, so a key
    // keeps one name, member and default. boostFactor is derived and has to be set by hand beside
    // it.
    static const SettingsFields<S> table{
        field("transposeMin", &S::transposeMin, -12),
        field("transposeMax", &S::transposeMax, 12),
        field("pitchMin", &S::pitchMin, -48),
        field("pitchMax", &S::pitchMax, 48),
        field("maxPortaTime", &S::maxPortaTime, 400.0f),
        field("gainBoost", &S::gainBoost, 0.0f, gainDecibels),
        field("fixedRatePortamento", &S::fixedRatePortamento, false),
        field("skipRenderingIfZeroLevel", &S::skipRenderingIfZeroLevel, false),
        field("quantizeKeyTrack", &S::quantizeKeyTrack, true),
        field("quantizePitch", &S::quantizePitch, false),
    };
    return table;
}

void ZntOsc::OscSettings::getState(picojson::value& out)
{
    // The chained settings write into the same JSON value, so both sets of keys share one name
    // space.
    fields().write(*this, out);
    if (next != nullptr)
        next->getState(out);
}

bool ZntOsc::OscSettings::setState(picojson::value& in)
{
    reset();
    // A loaded object without these flags does not quantize, although a new one does.
    quantizeKeyTrack = false;
    quantizePitch = false;
    fields().read(*this, in);
    // The older symmetric forms name both ends at once.
    std::int64_t range = 0;
    // Read after the table, so a symmetric range wins over separate ends in the same object: 7
    // gives -7 to 7.
    if (readInteger(in, "transposeRange", range))
    {
        transposeMin = -range;
        transposeMax = range;
    }
    if (readInteger(in, "pitchRange", range))
    {
        pitchMin = -range;
        pitchMax = range;
    }
    // The constant is ln(10) / 20, which makes this 10^(gainBoost / 20): 6 dB gives about 1.995.
    // It has to follow the table read that sets gainBoost.
    boostFactor = std::exp(gainBoost * 0.115129255f);
    if (next != nullptr)
        next->setState(in);
    return true;
}

void ZntOsc::OscSettings::reset()
{
    fields().reset(*this);
    boostFactor = 1.0f;
    if (next != nullptr)
        next->reset();
}

// Module --------------------------------------------------------------------------------------------------

ZntOsc::ZntOsc(InstrumentContext* instrument, const std::string& name) : ZntPlugin(instrument, name)
{
    // getOscSettings casts the installed settings without a check, so any replacement must derive
    // from OscSettings too.
    setSettings(std::make_unique<OscSettings>());
}

ZntOsc::~ZntOsc() = default;

void ZntOsc::start()
{
    ZntPlugin::start();
    // 255 lies outside the MIDI notes 0 to 127, so it cannot be mistaken for a played note.
    lastNote = 255;
}

void ZntOsc::stop()
{
    ZntPlugin::stop();
}

std::string ZntOsc::getParameterName(int index)
{
    switch (index)
    {
    case Fade: return "Fade";
    case Level: return "Level";
    case Pan: return "Pan";
    case Pitch: return "Pitch";
    case Tune: return "Tune";
    case PitchShift: return "Pitch Shift";
    case Portamento: return "Portamento";
    case KeytrackLow: return "Keytrack low";
    case KeytrackHigh: return "Keytrack hi";
    default: return ZntPlugin::getParameterName(index);
    }
}

float ZntOsc::getParameterDefaultValue(int index)
{
    switch (index)
    {
    // The middle of the range: no pan, no detune, and no transposition while the pitch ranges are
    // symmetric. For the level it is half the full gain, about 6 dB below it.
    case Level:
    case Pan:
    case Pitch:
    case Tune:
    case PitchShift: return 0.5f;
    case Portamento:
    case KeytrackLow: return 0.0f;
    case KeytrackHigh: return 1.0f;
    default: return ZntPlugin::getParameterDefaultValue(index);
    }
}

std::pair<float, float> ZntOsc::getParameterRange(int index)
{
    const OscSettings& s = getOscSettings();
    switch (index)
    {
    case Fade: return {0.0f, 100.0f};
    case Level: return {-100.0f, s.boostFactor};
    case Pan: return {-100.0f, 100.0f};
    case Pitch: return {static_cast<float>(s.transposeMin), static_cast<float>(s.transposeMax)};
    case Tune: return {-50.0f, 50.0f};
    case PitchShift: return {static_cast<float>(s.pitchMin), static_cast<float>(s.pitchMax)};
    case Portamento: return {0.0f, s.maxPortaTime};
    case KeytrackLow:
    case KeytrackHigh: return {0.0f, 127.0f};
    default: return ZntPlugin::getParameterRange(index);
    }
}

bool ZntOsc::isParameterBipolar(int index)
{
    switch (index)
    {
    case Pan:
    case Pitch:
    case Tune:
    case PitchShift: return true;
    case Fade:
    case Level:
    case Portamento:
    case KeytrackLow:
    case KeytrackHigh: return false;
    default: return ZntPlugin::isParameterBipolar(index);
    }
}

float ZntOsc::toNormalizedValue(int index, float value)
{
    // The level is logarithmic and cannot use the linear mapping below. With a boost factor of 2,
    // 0 dB is a gain of 1 and becomes 0.5; louder than the boost allows ends at 1.
    if (index == Level)
        return std::clamp(std::pow(10.0f, value / 20.0f) / getOscSettings().boostFactor, 0.0f, 1.0f);
    if (index < Fade || index >= NumOscParameters)
        return ZntPlugin::toNormalizedValue(index, value);
    const auto [minimum, maximum] = getParameterRange(index);
    // Linear and not clamped: 3 semitones in -12 to 12 give 15/24 = 0.625. Equal ends answer 0
    // instead of dividing by zero.
    return maximum != minimum ? (value - minimum) / (maximum - minimum) : 0.0f;
}

void ZntOsc::adjustParameterValue(int index, float& value)
{
    ZntPlugin::adjustParameterValue(index, value);
    const OscSettings& s = getOscSettings();
    switch (index)
    {
    case Pitch: snapToNearest(value, s.transposeMax - s.transposeMin); break;
    case PitchShift:
        // Without the flag the pitch shift stays continuous, which is also what a loaded settings
        // object lacking the key gets.
        if (s.quantizePitch)
            snapToNearest(value, s.pitchMax - s.pitchMin);
        break;
    case KeytrackLow:
    case KeytrackHigh:
        if (s.quantizeKeyTrack)
            value = static_cast<float>(static_cast<int>(value * 127.0f)) / 127.0f;
        break;
    default: break;
    }
}

std::string ZntOsc::getParameterDisplay(int index, float value)
{
    const OscSettings& s = getOscSettings();
    switch (index)
    {
    // The same cubic curve as in noteOn, so the text matches the fade heard: 0.5 gives 0.0125 s.
    case Fade: return Tamber::formatTime(value * value * value * 0.1f);
    case Level:
    {
        if (value == 0.0f)
            return "-oo";
        const float gain = value * s.boostFactor;
        // The threshold is 10^(-150 / 20), the gain at which the formula itself reaches -150 dB,
        // so the floor joins the curve without a jump.
        return Tamber::formatDecibels(gain < 3.1622776e-8f ? -150.0f : 20.0f * std::log10(gain));
    }
    case Pan: return Tamber::formatBalance(value);
    case Pitch:
        // The product is rounded while it is still non-negative and the minimum added afterwards,
        // because a cast cuts negative numbers towards zero. In -12 to 12, 0.3 gives 7 - 12 = -5.
        // computePitch rounds the same way, so text and sound agree.
        return fmt::format(
            "{}", static_cast<std::int64_t>(static_cast<float>(s.transposeMax - s.transposeMin) * value + 0.5f) +
                      s.transposeMin);
    case Tune:
    {
        const int cents = static_cast<int>(std::nearbyint(value * 100.0f));
        // The centre is handled apart because the signed format would print "+0"; 0.73 prints
        // "+23".
        return cents == 50 ? std::string("0") : fmt::format("{:+}", cents - 50);
    }
    case PitchShift:
        // Only the text is rounded: with -48 to 48, 0.505 shows "0" while computePitchShift
        // applies 0.48 semitones.
        return fmt::format("{}",
                           static_cast<std::int64_t>(std::round(static_cast<float>(s.pitchMax - s.pitchMin) * value +
                                                                static_cast<float>(s.pitchMin))));
    case Portamento:
        if (value == 0.0f)
            return "Off";
        // The curve of glideLengthInBlocks: any setting above zero starts near 1% of the maximum,
        // 4 ms of 400, and full scale reaches all of it.
        return fmt::format("{} ms", static_cast<std::int64_t>((value * 0.99f + 0.01f) * s.maxPortaTime));
    case KeytrackLow:
    case KeytrackHigh: return getNoteNameDisplay(static_cast<int>(value * 127.0f + 0.5f));
    default: return ZntPlugin::getParameterDisplay(index, value);
    }
}

bool ZntOsc::readState(picojson::value& in, bool fullState)
{
    if (!ZntPlugin::readState(in, fullState))
        return false;
    // Must follow the base call, which would otherwise overwrite these values. With 0 and 1,
    // getKeytrackedNote returns the played note unchanged.
    if (member(in, "keyTrackValid") == nullptr)
    {
        setParameter(KeytrackLow, 0.0f);
        setParameter(KeytrackHigh, 1.0f);
    }
    return true;
}

void ZntOsc::writeState(picojson::value& out, bool omitSelf)
{
    ZntPlugin::writeState(out, omitSelf);
    // picojson's get needs the value to hold the requested kind, so anything but an object is left
    // without the two keys.
    if (!out.is<picojson::object>())
        return;
    auto& object = out.get<picojson::object>();
    object["keyTrackValid"] = picojson::value(true);
    // The same 8 that the migration compares with, so a state written here is not migrated on
    // account of this key.
    object["ncop"] = picojson::value(std::int64_t{8});
}

void ZntOsc::migrateParameterArray(picojson::array& values, const picojson::value& state)
{
    ZntPlugin::migrateParameterArray(values, state);
    // A state without the count is taken as having all 8, which leaves the array alone.
    std::int64_t common = 8;
    readInteger(state, "ncop", common);
    if (common >= 8 || common < 0)
        return;
    // The common parameters start at index 3. With 6 of them saved, two "-" entries go in at 9,
    // and what stood there moves to 11, where a concrete oscillator's own parameters begin. The
    // limit keeps the insertion point inside a shorter array.
    const auto at =
        static_cast<std::size_t>(std::min<std::int64_t>(3 + common, static_cast<std::int64_t>(values.size())));
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(8 - common),
                  picojson::value("-"));
}

bool ZntOsc::needsParameterMigration(const picojson::value& state)
{
    std::int64_t common = 8;
    if (readInteger(state, "ncop", common) && common != 8)
        return true;
    return ZntPlugin::needsParameterMigration(state);
}

// Voices ----------------------------------------------------------------------------------------------------

ZntOsc::OscVoice::OscVoice(ZntOsc* module) : ZntPlugin::ZntVoice(module), oscillator(module) {}

OscLayerContext* ZntOsc::OscVoice::layerContext() const
{
    // Null without a layer, or with a layer that does not implement the interface; callers have to
    // test for it.
    return dynamic_cast<OscLayerContext*>(oscillator->getLayer());
}

bool ZntOsc::OscVoice::inMonoLayer() const
{
    return oscillator->getLayer() != nullptr && oscillator->getLayer()->getPolyphony() == 1;
}

bool ZntOsc::OscVoice::parentIsPlaying() const
{
    const Tamber::IVoice* parent = getParentVoice();
    return parent != nullptr && !parent->isFadingOut();
}

void ZntOsc::OscVoice::shareGlideOffset()
{
    // A voice whose parent is fading out stays silent here, so it cannot overwrite the offset of a
    // voice that is still playing.
    if (!inMonoLayer() || !parentIsPlaying())
        return;
    if (OscLayerContext* context = layerContext())
        context->setSharedGlideOffset(glide.current);
}

std::int32_t ZntOsc::OscVoice::glideLengthInBlocks(float distance) const
{
    const OscSettings& s = oscillator->getOscSettings();
    const float portamento = getWorkingValue(Portamento);
    float milliseconds = portamento == 0.0f ? 0.0f : (portamento * 0.99f + 0.01f) * s.maxPortaTime;
    // Fixed rate makes the time proportional to the distance, with 12 semitones taking the set
    // time. A distance of 0 gives no glide at all.
    if (s.fixedRatePortamento)
        milliseconds *= std::fabs(distance) / 12.0f;
    // Fractions of a millisecond are dropped first, then those of a block. 400 ms at 48 kHz with
    // blocks of 128 samples is 150 ticks; at fixed rate over 7 semitones it is 233 ms and 87
    // ticks.
    const float wholeMilliseconds = std::trunc(milliseconds);
    return static_cast<std::int32_t>(wholeMilliseconds * oscillator->getSampleRate() * 0.001f /
                                     static_cast<float>(oscillator->getControlBlockSize()));
}

void ZntOsc::OscVoice::setUpGlide(std::uint8_t newNote, bool force)
{
    // Outside a layer context nothing counts as overlapping or legato-only, so the glide goes
    // ahead.
    OscLayerContext* context = layerContext();
    const bool overlapping = context != nullptr && context->getNumHeldNotes() > 1;
    const bool legatoOnly = context != nullptr && context->isPortamentoLegato();
    const std::uint8_t previous = oscillator->lastNote;
    // Recorded before the early return, so a note that does not glide is still the origin of the
    // next one.
    oscillator->lastNote = newNote;
    if (!overlapping && !force && legatoOnly)
        return;

    // The offset is relative to the new note: from 60 to 67 it starts at -7 and rises to 0.
    const float distance =
        newNote == previous || previous == 255 ? 0.0f : static_cast<float>(previous) - static_cast<float>(newNote);
    glideTotal = glideLengthInBlocks(distance);
    // Adding what is left of an interrupted glide avoids a pitch jump. If 60 to 67 is cut off at
    // -3, the pitch stands at 64; moving on to 72 then starts at -5 - 3 = -8, again 64. The length
    // above counts the note distance alone.
    const float pending = inMonoLayer() && context != nullptr ? context->getSharedGlideOffset() : glide.current;
    const float from = distance + pending;
    glide.start(from, 0.0f, glideTotal);
    pitchChanged = true;
}

void ZntOsc::OscVoice::applyModulations()
{
    ZntPlugin::ZntVoice::applyModulations();
    if (glide.remaining <= 0)
        return;
    // One tick per call, as glideLengthInBlocks counts them. The last tick lands exactly on 0 and
    // is shared as well, so no remainder stays behind in the layer.
    glide.advance();
    pitchChanged = true;
    shareGlideOffset();
}

void ZntOsc::OscVoice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    switch (index)
    {
    case Pitch:
    case Tune: computePitch(); break;
    case PitchShift: computePitchShift(); break;
    case Portamento:
        // Only a glide that has not advanced yet takes the new time.
        if (glideTotal != glide.remaining)
            break;
        // What is left to glide serves as the distance. A voice whose glide had no length also
        // gets here, but its offset is 0 and the new ramp stays flat.
        glideTotal = glideLengthInBlocks(glide.current);
        if (glideTotal == 0)
        {
            glide = Ramp{};
        }
        else
        {
            glide.remaining = glideTotal;
            // advance works back from the target, so step must match the new count: -7 over 70
            // ticks needs 0.1, and the next value is -6.9.
            glide.step = -glide.current / static_cast<float>(glideTotal);
        }
        pitchChanged = true;
        shareGlideOffset();
        break;
    default: break;
    }
}

void ZntOsc::OscVoice::noteOn(int channel, int note, int velocity)
{
    setUpGlide(static_cast<std::uint8_t>(note), false);
    computePitch();
    computePitchShift();
    const float fade = getWorkingValue(Fade);
    // This ramp counts samples, while the glide counts control blocks. A fade of 0.5 at 48 kHz
    // lasts 600 samples; 0 gives length 0 and full gain at once.
    const auto length = static_cast<std::int32_t>(oscillator->getSampleRate() * fade * fade * fade * 0.1f);
    fadeIn.start(0.0f, 1.0f, length);
    // Last, so that the ratios and both ramps already belong to the new note when the base voice
    // starts it.
    ZntPlugin::ZntVoice::noteOn(channel, note, velocity);
}

void ZntOsc::OscVoice::noteOff(int channel, int note, int velocity)
{
    ZntPlugin::ZntVoice::noteOff(channel, note, velocity);
}

void ZntOsc::OscVoice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring)
{
    OscLayerContext* context = layerContext();
    // A false force does not forbid the glide; it leaves the choice to the layer's legato setting
    // and the overlap of notes.
    const bool force = restoring ? context != nullptr && context->isPortamentoRestoringVoices() : true;
    setUpGlide(newNote, force);
    computePitch();
    computePitchShift();
    ZntPlugin::ZntVoice::setNoteAndVelocity(newNote, newVelocity, restoring);
}

void ZntOsc::OscVoice::resetFade()
{
    ZntPlugin::ZntVoice::resetFade();
    // Glides to the voice's own note from the module's last note, which another voice may have
    // set.
    if (OscLayerContext* context = layerContext(); context != nullptr && context->isPortamentoRestoringVoices())
        setUpGlide(note, true);
}

void ZntOsc::OscVoice::computeLevels(float& left, float& right)
{
    const float gain = oscillator->getOscSettings().boostFactor * getWorkingValue(Level);
    // Pan fills both gains first; level and boost then scale them equally, which keeps the
    // balance.
    oscillator->computePanGains(getWorkingValue(Pan), left, right);
    left *= gain;
    right *= gain;
}

float ZntOsc::OscVoice::computePitch()
{
    const OscSettings& s = oscillator->getOscSettings();
    // Half a semitone either way, that is 50 cents.
    float tune = getWorkingValue(Tune) - 0.5f;
    // Rounded to whole semitones even under modulation, so a modulated coarse pitch moves in
    // steps.
    float transpose = static_cast<float>(
        static_cast<std::int64_t>(static_cast<float>(s.transposeMax - s.transposeMin) * getWorkingValue(Pitch) + 0.5f) +
        s.transposeMin);
    if (auto* tuning = dynamic_cast<OscTuningContext*>(oscillator->getInstrument()))
        transpose += static_cast<float>(tuning->getGlobalTranspose()) + tuning->getMasterFineTune();
    if (auto* parent = dynamic_cast<OscParentOffsets*>(getParentVoice()))
    {
        transpose += parent->getTransposeOffset();
        tune += parent->getTuneOffset();
    }
    noteRatio = Tamber::TuningScale::defaultScale().semitonesToRatio(transpose + tune);
    // The other two factors are the stored ones, so a change to any of them has to refresh this
    // product.
    totalRatio = noteRatio * shiftRatio * extraRatio;
    pitchChanged = true;
    return totalRatio;
}

void ZntOsc::OscVoice::computePitchShift()
{
    const OscSettings& s = oscillator->getOscSettings();
    // Not rounded, so modulation moves it smoothly: 0.75 in -48 to 48 gives 24 semitones.
    float shift =
        static_cast<float>(s.pitchMax - s.pitchMin) * getWorkingValue(PitchShift) + static_cast<float>(s.pitchMin);
    if (auto* parent = dynamic_cast<OscParentOffsets*>(getParentVoice()))
        shift += parent->getPitchShiftOffset();
    shiftRatio = Tamber::TuningScale::defaultScale().semitonesToRatio(shift);
    totalRatio = noteRatio * shiftRatio * extraRatio;
    pitchChanged = true;
}

float ZntOsc::OscVoice::getChannelPitchBend()
{
    OscLayerContext* context = layerContext();
    return context != nullptr ? context->getChannelPitchBend(channel) : 0.0f;
}

bool ZntOsc::OscVoice::shouldSkipRendering()
{
    if (oscillator->isBypassed())
        return true;
    // Level has index 3, so fewer than four values means there is none to read, and the voice
    // counts as silent.
    const bool silent = getNumValues() < 4 || getWorkingValue(Level) == 0.0f;
    return silent && oscillator->getOscSettings().skipRenderingIfZeroLevel;
}

float ZntOsc::OscVoice::getKeytrackedNote(float playedNote)
{
    const float low = getWorkingValue(KeytrackLow);
    const float high = getWorkingValue(KeytrackHigh);
    // A straight line through both ends: low 0 and high 0.5 turn note 60 into 30, while low 1 and
    // high 0 reverse the keyboard and give 67.
    return playedNote * (high - low) + low * 127.0f;
}

void ZntOsc::listStateMembers(StateMembers& members)
{
    // The two range keys below are read by setState but are not in the settings table, so they
    // have to be named here.
    ZntPlugin::listStateMembers(members);
    // "keyTrackValid" counts by being there, whatever it holds.
    members.read("keyTrackValid", AnyKind)
        .read("pitchRange", NumberKind, "pluginSettings")
        .read("transposeRange", NumberKind, "pluginSettings");
}

} // namespace Znt
