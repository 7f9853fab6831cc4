// One control tick of 256 voices of each modulator of the family, as a layer full of
// notes runs it: the module's tick (parameter changes, every voice's modulation pass)
// and a read of every voice's first output, which is where the value modulators that
// compute on read do their work. "per_voice" is the time of one voice.

#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/TestModules.h"
#include "framework/plugin/VstHostTime.h"
#include "framework/singletons/Executionner.h"
#include "modules/modulators/ModulatorCreators.h"
#include "modules/modulators/ZntBeatClock.h"
#include "modules/modulators/ZntCurveInterpolator.h"
#include "modules/modulators/ZntDiscreteValueMapper.h"
#include "modules/modulators/ZntExtendedEnvelope.h"
#include "modules/modulators/ZntLFOExt.h"
#include "modules/modulators/ZntLorenzLFO.h"
#include "modules/modulators/ZntMacroControl.h"
#include "modules/modulators/ZntPolyPressure.h"
#include "modules/modulators/ZntRosslerLFO.h"
#include "modules/modulators/ZntSmoother.h"
#include "modules/modulators/ZntValueAdder.h"
#include "modules/modulators/ZntValueDifferentiator.h"
#include "modules/modulators/ZntValueMultiplier.h"
#include "modules/modulators/ZntValuePulse.h"
#include "modules/modulators/ZntValueSelector.h"
#include "platform/UiThread.h"
#include "platform/vst2/Vst2Abi.h"

#include <benchmark/benchmark.h>

#include <type_traits>
#include <vector>

namespace {

constexpr int numVoices = 256;

// A transport at 120 BPM in 4/4 that moves a little every tick.
VstTimeInfo transport{};

// The position moves on each call and is not reset between benchmarks. A step of 0.0058 beats is
// about what 128 frames last at 120 BPM and 44.1 kHz: 128 / 44100 s * 2 beats per second.
const VstTimeInfo* readTransport(Tamber::VstPlugin&, std::int32_t)
{
    transport.ppqPos += 0.0058;
    // Truncation acts as floor because the position starts at zero and only grows: at 9.3 beats,
    // 9.3 / 4 truncates to 2 and the bar starts at beat 8.
    transport.barStartPos = static_cast<double>(static_cast<long>(transport.ppqPos / 4.0)) * 4.0;
    return &transport;
}

/** What a tick of module M also does: the events or parameter moves that make its voices work. */
template <class M>
void drive(M& module, int tick)
{
    (void)module;
    (void)tick;
}

// The specialisations must stay above the benchmark template, since one declared after its first
// implicit use is ill-formed. The modulo keeps the pressure within 0 to 127 and changes it on
// every tick.
template <>
void drive(Znt::ZntPolyPressure& module, int tick)
{
    module.channelAftertouch(0, tick % 128);
}

// The target jumps every 64 ticks and holds in between: 1 at tick 0, 0 at tick 64, 1 again at tick
// 128.
template <>
void drive(Znt::ZntSmoother& module, int tick)
{
    if (tick % 64 == 0)
        module.setParameter(Znt::ZntSmoother::Amount, (tick / 64) % 2 == 0 ? 1.0f : 0.0f);
}

// A ramp from 0 to 0.99 in steps of 0.01 that drops back to 0 at tick 100, so the input differs on
// every tick.
template <>
void drive(Znt::ZntValueDifferentiator& module, int tick)
{
    module.setParameter(Znt::ZntValueDifferentiator::Value, static_cast<float>(tick % 100) * 0.01f);
}

// Builds a project, an instrument and one module, fills the module with voices, then times drive,
// tick and reads together. Google Benchmark may call this several times with different iteration
// counts, so each call does its whole set-up and teardown, both outside the timed loop.
template <class M>
void ControlTickOf256Voices(benchmark::State& state)
{
    Platform::UiThread::setCurrent();
    Tamber::IExecutionner::executeAll(nullptr);
    Znt::registerModulatorCreators(*Znt::PluginFactory::getInstance());
    {
        // The instrument is given pointers to the hub and the project, so they are declared first
        // and destroyed after it.
        Znt::ModuleEvents hub;
        Znt::Testing::TestProject project;
        project.controlBlockSize = 128;
        project.maxPolyphony = numVoices;
        project.polyphonyScaling = 1;
        Znt::Testing::TestInstrument instrument(&hub, &project);
        instrument.start();
        // The beat clock reads host time through the instance's face; only the reader looks at it.
        hub.vstPlugin = reinterpret_cast<Tamber::VstPlugin*>(&transport);
        // The flags tell a reader which fields of the time info are valid; the position, bar start
        // and time signature are all filled in.
        transport.flags = kVstTransportPlaying | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
        transport.timeSigNumerator = 4;
        transport.timeSigDenominator = 4;
        Tamber::setVstHostTimeReader(&readTransport);

        auto* module = new M(&instrument, "Bench");
        module->setInstrument(&instrument);
        module->start();
        module->setProcessingLevel(0);
        module->rebuildVoices(false, true);
        if constexpr (std::is_same_v<M, Znt::ZntPolyPressure>)
        {
            // Channel pressure reaches every voice.
            picojson::value settings(picojson::object{{"mMono", picojson::value(true)}});
            module->getSettings()->setState(settings);
        }
        std::vector<Tamber::ModulationSource*> voices;
        for (int v = 0; v < numVoices; ++v)
        {
            // 128 values cannot tell 256 voices apart, so the third argument takes the overflow: v
            // = 130 gives 2 and 1, and no pair repeats.
            auto* voice = static_cast<Znt::ZntPlugin::ZntVoice*>(module->startVoice(
                static_cast<std::uint8_t>(v % 128), 100, static_cast<std::uint8_t>(v / 128), nullptr));
            if (voice == nullptr)
                break;
            voice->applyInitialModulations();
            voices.push_back(dynamic_cast<Tamber::ModulationSource*>(voice));
        }
        // After SkipWithError the loop below runs no iterations, but control still reaches the
        // teardown, so there is no early return here.
        if (static_cast<int>(voices.size()) != numVoices)
            state.SkipWithError("the pool holds fewer voices");

        int tick = 0;
        for (auto _ : state)
        {
            // The drive comes before the tick, so that the tick already works on the new event or
            // parameter value. Summing the outputs and passing the sum to DoNotOptimize keeps the
            // compiler from dropping the reads.
            drive(*module, tick++);
            module->controlBlockTick();
            float sum = 0.0f;
            for (Tamber::ModulationSource* voice : voices)
                sum += voice->getOutputValue(0);
            benchmark::DoNotOptimize(sum);
        }
        state.counters["per_voice"] =
            benchmark::Counter(numVoices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        // The module goes while its instrument is still alive. The hub's pointer holds the address
        // of the transport, not of a plugin, so it is cleared before the instrument and the hub
        // are destroyed.
        module->destroy();
        Tamber::setVstHostTimeReader(nullptr);
        hub.vstPlugin = nullptr;
    }
    Tamber::IExecutionner::executeAll(nullptr);
}

} // namespace

BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntLFOExt);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntMacroControl);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntExtendedEnvelope);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntLorenzLFO);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntRosslerLFO);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntBeatClock);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntPolyPressure);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntCurveInterpolator);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntDiscreteValueMapper);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntValueAdder);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntValueDifferentiator);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntValueMultiplier);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntValuePulse);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntValueSelector);
BENCHMARK_TEMPLATE(ControlTickOf256Voices, Znt::ZntSmoother);
