/*
 * Supplies modules whose output can be worked out by hand, with a project and an instrument that
 * answer from plain fields, so that tests can compare the framework's results with known numbers.
 * Registration gives each kind's factory a creator; the creator makes a module, the module's
 * createVoiceManager makes its voices, and the voices do the rendering, modulating or event
 * handling. Voices take a parameter either when setParameter pushes it or by reading the working
 * value when they need it. The audio voices add to the output buffers instead of overwriting them,
 * so whatever a buffer held before stays in the result.
 */
#include "engine/modules/testing/TestModules.h"

#include "engine/modules/registry/ModuleFactories.h"
#include "engine/modules/registry/PluginFactory.h"
#include "framework/singletons/Executionner.h"
#include "platform/UiThread.h"
#include "framework/tuning/TuningScale.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Znt::Testing {

namespace {

// These descriptors have static lifetime because others hold on to them by address: registration
// passes a pointer to the factory, and each GainEffect keeps a reference. Only layerInfo is not
// registered below; a test layer is constructed directly.
const ZntPluginInfo layerInfo{"@TestLayer", "Test Layer", "", 0x18, 0, 0.1f};
const ZntPluginInfo sineInfo{sineId, "Test Sine", "", 0xa, 0, 0.35f};
const ZntPluginInfo gainInfo{gainId, "Test Gain", "Utility", 0x1e, 0, 0.1f};
const ZntPluginInfo busInfo{busId, "Test Bus", "Routing", 0xd4, 0, 0.1f};
const ZntPluginInfo feedbackHostInfo{feedbackHostId, "Test Feedback Host", "Effects", 0x111e, 3, 0.2f};
const ZntPluginInfo constantInfo{constantId, "Test Constant", "Utility", 0x1e, 0, 0.1f};
const ZntPluginInfo midiPlayerInfo{midiPlayerId, "Test MIDI Player", "Filtering", 0x16, 0, 0.1f};
const ZntPluginInfo utilityInfo{utilityId, "Test Utility", "Utility", 0x16, 0, 0.1f};
const ZntPluginInfo envelopeInfo{envelopeId, "Test Envelope", "Envelopes", 0xe, 0, 0.1f};
const ZntPluginInfo echoInfo{echoId, "Test Echo", "Delay", 0x1e, 0, 0.1f};

class SineVoice : public ZntPlugin::ZntVoice
{
public:
    using ZntPlugin::ZntVoice::ZntVoice;

    int getNumChannels() override { return 2; }

    void setParameter(int index, float value, float) override
    {
        // Index 3 is the module's own parameter; other indices are dropped here and not handed to
        // the base. The index must match the one SineOscillator names "Level".
        if (index == 3)
            level = value;
    }

    void clearState() override { phase = 0.0f; }

    bool render(float**, float** outputs, int offset, int frames) noexcept override
    {
        // The phase counts cycles, not radians, so the step is frequency over sample rate: 441 Hz
        // at 44100 Hz gives 0.01, a period of 100 samples. The step is worked out once per call,
        // so a change of tuning is heard from the next call on.
        const float increment =
            getTuningScale().noteToFrequency(static_cast<float>(note)) * getModule()->getInverseSampleRate();
        for (int i = offset; i < offset + frames; ++i)
        {
            // One fade gain is taken per frame and shared by both channels, which keeps left and
            // right identical; a call per channel would take two gains for the same frame.
            const float sample = level * nextFadeGain() * std::sin(6.2831853f * phase);
            outputs[0][i] += sample;
            outputs[1][i] += sample;
            phase += increment;
            // Keeps the phase in the range 0 to 1, for instance 1.003 becomes 0.003. Without the
            // wrap a long note would lose float precision as the phase grew.
            phase -= std::floor(phase);
        }
        // Answers false as soon as the gate is down, so there is no release tail, though the
        // frames of this call have already been written in full.
        return !isFinished() && gate;
    }

private:
    float level = 1.0f;
    float phase = 0.0f;
};

class GainVoice : public ZntPlugin::ZntVoice
{
public:
    using ZntPlugin::ZntVoice::ZntVoice;

    int getNumChannels() override { return 2; }

    void setParameter(int index, float value, float) override
    {
        // Maps the parameter's 0 to 1 onto a gain of 0 to 2: 0.25 halves the signal and 1 doubles
        // it. The field's initial 1 equals what the default parameter value gives.
        if (index == 3)
            gain = 2.0f * value;
    }

    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override
    {
        // With no input there is nothing to scale, so the outputs stay untouched and the voice
        // only reports whether it is still alive.
        if (inputs == nullptr)
            return !isFinished();
        for (int c = 0; c < 2; ++c)
            for (int i = offset; i < offset + frames; ++i)
                outputs[c][i] += gain * inputs[c][i];
        return !isFinished();
    }

private:
    float gain = 1.0f;
};

class EchoVoice : public ZntPlugin::ZntVoice
{
public:
    using ZntPlugin::ZntVoice::ZntVoice;

    int getNumChannels() override { return 2; }

    // This is the one way to empty the memory at once. It matters most after a NaN: half of NaN is
    // still NaN, so a single bad sample would otherwise stay in every later output.
    void clearState() override { memory = {}; }

    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override
    {
        // Without input the memory is frozen, not decayed: the echo goes on from the same value
        // when input returns.
        if (inputs == nullptr)
            return !isFinished();
        for (std::size_t c = 0; c < 2; ++c)
            for (int i = offset; i < offset + frames; ++i)
            {
                // The memory is both the output and the feedback, and it carries over from one
                // call to the next, so splitting a block does not change the result. An input of
                // 1, 0, 0 gives 1, 0.5, 0.25; a constant 1 approaches 2.
                memory[c] = inputs[c][i] + 0.5f * memory[c];
                outputs[c][i] += memory[c];
            }
        return !isFinished();
    }

private:
    std::array<float, 2> memory{};
};

// B selects the factory, since each module kind has its own GlobalFactory. Callers must name it
// explicitly, because it cannot be deduced from a lambda.
template <class B>
void registerKitModule(const ZntPluginInfo& info, Tamber::ModuleCreator<B> creator)
{
    Tamber::GlobalFactory<B>::getInstance()->registerCreator(info.id, creator, &info);
}

} // namespace

void registerTestModules()
{
    registerKitModule<ZntOsc>(sineInfo, [](InstrumentContext* instrument, const std::string& name) -> ZntOsc* {
        return new SineOscillator(instrument, name);
    });
    registerKitModule<ZntEffect>(gainInfo, [](InstrumentContext* instrument, const std::string& name) -> ZntEffect* {
        return new GainEffect(instrument, name, gainInfo);
    });
    // The bus and the feedback host below process audio exactly as the gain does; only the
    // descriptor they answer with differs.
    registerKitModule<ZntEffect>(busInfo, [](InstrumentContext* instrument, const std::string& name) -> ZntEffect* {
        return new GainEffect(instrument, name, busInfo);
    });
    registerKitModule<ZntEffect>(feedbackHostInfo,
                                 [](InstrumentContext* instrument, const std::string& name) -> ZntEffect* {
                                     return new GainEffect(instrument, name, feedbackHostInfo);
                                 });
    registerKitModule<ZntEffect>(echoInfo, [](InstrumentContext* instrument, const std::string& name) -> ZntEffect* {
        return new EchoEffect(instrument, name);
    });
    registerKitModule<ZntModulator>(constantInfo,
                                    [](InstrumentContext* instrument, const std::string& name) -> ZntModulator* {
                                        return new ConstantModulator(instrument, name);
                                    });
    registerKitModule<ZntMidiPlayer>(midiPlayerInfo,
                                     [](InstrumentContext* instrument, const std::string& name) -> ZntMidiPlayer* {
                                         return new SchedulingMidiPlayer(instrument, name);
                                     });
    registerKitModule<ZntModulator>(envelopeInfo,
                                    [](InstrumentContext* instrument, const std::string& name) -> ZntModulator* {
                                        return new TestEnvelope(instrument, name);
                                    });
    registerKitModule<ZntUtility>(utilityInfo,
                                  [](InstrumentContext* instrument, const std::string& name) -> ZntUtility* {
                                      return new TestUtility(instrument, name);
                                  });
}

void startWithFreshRegistry()
{
    Platform::UiThread::setCurrent();
    // The teardown must come before the registry is made and the modules are registered, or it
    // would take the new registry and its creators down as well.
    Tamber::IExecutionner::executeAll(nullptr);
    PluginFactory::getInstance();
    registerTestModules();
}

// Project --------------------------------------------------------------------------------------

TestProject::TestProject()
{
    divisions.load({});
}

float TestProject::getInverseControlBlockSize() const noexcept
{
    // A block size of 0 answers 1 instead of dividing by zero; the default of 32 gives 0.03125.
    return controlBlockSize != 0 ? 1.0f / static_cast<float>(controlBlockSize) : 1.0f;
}

const picojson::value& TestProject::getOverrideSetting(const std::string& key) const
{
    // The result is a reference, so the answer for a missing key has to outlive the call. It is a
    // default picojson value, which is null, and callers can test for that.
    static const picojson::value none;
    const auto found = overrides.find(key);
    return found != overrides.end() ? found->second : none;
}

void TestProject::setOverride(const std::string& key, const picojson::value& settings)
{
    overrides[key] = settings;
}

void TestProject::setDescription(const std::string& jsonText)
{
    // The new description is built before the old one is freed, so a constructor that throws
    // leaves the old one in place. After a successful call, pointers obtained earlier from
    // getPluginDescription() are dangling.
    description = std::make_unique<Tamber::JsonPluginDescription>(jsonText);
}

// Instrument and layer -----------------------------------------------------------------------------

TestInstrument::TestInstrument(ModuleEvents* events, ProjectContext* projectContext)
    : hub(events), project(projectContext)
{
    // A taken uid gets "_" appended, as in the instrument's registry.
    registry.setNameMaker([](const std::string& taken) { return taken + "_"; });
}

void TestInstrument::start()
{
    const int blockSize = project != nullptr ? project->getControlBlockSize() : 128;
    renderBuffers.setBlockSize(static_cast<std::uint32_t>(std::max(blockSize, 0)));
}

TestLayer::TestLayer(InstrumentContext* instrument, const std::string& name) : ZntPlugin(instrument, name) {}

const ZntPluginInfo& TestLayer::getPluginInfo()
{
    return layerInfo;
}

Tamber::IVoiceManager* TestLayer::createVoiceManager()
{
    return makeVoiceManager<SilentVoice>(this, 2);
}

// Sine oscillator ------------------------------------------------------------------------------------

SineOscillator::SineOscillator(InstrumentContext* instrument, const std::string& name) : ZntOsc(instrument, name) {}

const ZntPluginInfo& SineOscillator::getPluginInfo()
{
    return sineInfo;
}

Tamber::IVoiceManager* SineOscillator::createVoiceManager()
{
    return makeVoiceManager<SineVoice>(this, 2);
}

std::string SineOscillator::getParameterName(int index)
{
    return index == 3 ? "Level" : ZntOsc::getParameterName(index);
}

float SineOscillator::getParameterDefaultValue(int index)
{
    // Equals the initial level of SineVoice, so a voice sounds the same before and after the
    // default is pushed to it.
    return index == 3 ? 1.0f : ZntOsc::getParameterDefaultValue(index);
}

// Gain effect -----------------------------------------------------------------------------------------

GainEffect::GainEffect(InstrumentContext* instrument, const std::string& name, const ZntPluginInfo& descriptor)
    : ZntEffect(instrument, name), info(descriptor)
{
}

GainEffect::GainEffect(InstrumentContext* instrument, const std::string& name) : GainEffect(instrument, name, gainInfo)
{
}

Tamber::IVoiceManager* GainEffect::createVoiceManager()
{
    return makeVoiceManager<GainVoice>(this, 2);
}

std::string GainEffect::getParameterName(int index)
{
    return index == 3 ? "Gain" : ZntEffect::getParameterName(index);
}

float GainEffect::getParameterDefaultValue(int index)
{
    // GainVoice doubles the value, so the default 0.5 is unity gain and an untouched module passes
    // its input at the same level.
    return index == 3 ? 0.5f : ZntEffect::getParameterDefaultValue(index);
}

// Echo ---------------------------------------------------------------------------------------------------

EchoEffect::EchoEffect(InstrumentContext* instrument, const std::string& name) : ZntEffect(instrument, name) {}

const ZntPluginInfo& EchoEffect::getPluginInfo()
{
    return echoInfo;
}

Tamber::IVoiceManager* EchoEffect::createVoiceManager()
{
    return makeVoiceManager<EchoVoice>(this, 2);
}

// Constant modulator ---------------------------------------------------------------------------------------

ConstantModulator::Voice::Voice(ConstantModulator* module)
    : ZntPlugin::ZntVoice(module), Tamber::ModulationSource(module->getInstrument() != nullptr
                                                                ? &module->getInstrument()->getLinkPool()
                                                                : nullptr)
{
}

float ConstantModulator::Voice::getOutputValue(unsigned output)
{
    // Read at the moment of the call, so a changed value does not wait for a render. Outputs other
    // than 0 answer 0.
    return output == 0 ? getWorkingValue(3) : 0.0f;
}

ConstantModulator::ConstantModulator(InstrumentContext* instrument, const std::string& name)
    : ZntModulator(instrument, name)
{
}

const ZntPluginInfo& ConstantModulator::getPluginInfo()
{
    return constantInfo;
}

Tamber::IVoiceManager* ConstantModulator::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 0);
}

std::string ConstantModulator::getParameterName(int index)
{
    return index == 3 ? "Value" : ZntModulator::getParameterName(index);
}

float ConstantModulator::getParameterDefaultValue(int index)
{
    return index == 3 ? 0.5f : ZntModulator::getParameterDefaultValue(index);
}

// MIDI player ---------------------------------------------------------------------------------------------------

bool SchedulingMidiPlayer::Voice::processEvent(const VstMidiEvent& event)
{
    // The cast holds because this voice is made by SchedulingMidiPlayer's own voice manager. The
    // player's atomics are read and counted with relaxed order, as each stands alone and no other
    // data is published through them.
    auto& player = static_cast<SchedulingMidiPlayer&>(*getModule());
    player.eventsSeen.fetch_add(1, std::memory_order_relaxed);
    const auto status = static_cast<std::uint8_t>(event.midiData[0]);
    const auto noteNumber = static_cast<std::uint8_t>(event.midiData[1]);
    const auto velocity = static_cast<std::uint8_t>(event.midiData[2]);
    // The mask ignores the channel, and the scheduled event keeps the whole status byte, so the
    // echo stays on the channel of its note. A note-on with velocity 0 means note-off in MIDI and
    // is not echoed. Note 115 gives 127, the highest valid note; 116 would give 128 and is
    // skipped. An event at frame 5 with the default delay is scheduled at frame 15.
    if ((status & 0xf0) == 0x90 && velocity != 0 && noteNumber + 12 < 128)
        player.scheduleEvent(status, static_cast<std::uint8_t>(noteNumber + 12), velocity, 0,
                             event.deltaFrames + player.delayFrames.load(std::memory_order_relaxed));
    // Decides only the fate of the incoming event: when the player swallows it, the octave note
    // above has been scheduled all the same.
    return player.passEvents.load(std::memory_order_relaxed);
}

SchedulingMidiPlayer::SchedulingMidiPlayer(InstrumentContext* instrument, const std::string& name)
    : ZntMidiPlayer(instrument, name)
{
}

const ZntPluginInfo& SchedulingMidiPlayer::getPluginInfo()
{
    return midiPlayerInfo;
}

Tamber::IVoiceManager* SchedulingMidiPlayer::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 0);
}

// Envelope -----------------------------------------------------------------------------------------------------

void TestEnvelope::Voice::start()
{
    // A voice used again still holds the level its last release ended on, often 0, so the level is
    // refilled before the base starts the note.
    level = 1.0f;
    ZntModulator::ModulatorVoice::start();
}

void TestEnvelope::Voice::notifySource()
{
    // The level holds while the gate is up and falls by one step per call afterwards. A Release of
    // 0.3 gives 0.7, 0.4, 0.1 and then 0, where the clamp keeps the output from going negative.
    // With a Release of 0 the level never falls, so the voice does not finish.
    if (!gate && level > 0.0f)
        level = std::max(0.0f, level - getWorkingValue(Release));
}

TestEnvelope::TestEnvelope(InstrumentContext* instrument, const std::string& name) : ZntModulator(instrument, name) {}

const ZntPluginInfo& TestEnvelope::getPluginInfo()
{
    return envelopeInfo;
}

Tamber::IVoiceManager* TestEnvelope::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 0);
}

std::string TestEnvelope::getParameterName(int index)
{
    return index == Release ? "Release" : ZntModulator::getParameterName(index);
}

float TestEnvelope::getParameterDefaultValue(int index)
{
    // At this default a released voice goes from 1 to 0.5 to 0 and has finished after two passes.
    return index == Release ? 0.5f : ZntModulator::getParameterDefaultValue(index);
}

// Utility ------------------------------------------------------------------------------------------------------

TestUtility::TestUtility(InstrumentContext* instrument, const std::string& name) : ZntUtility(instrument, name) {}

const ZntPluginInfo& TestUtility::getPluginInfo()
{
    return utilityInfo;
}

Tamber::IVoiceManager* TestUtility::createVoiceManager()
{
    // SilentVoice leaves the buffers it is given untouched, so this module has no effect on the
    // audio.
    return makeVoiceManager<SilentVoice>(this, 0);
}

} // namespace Znt::Testing
