/*
 * Renders one note by reading a wavetable row through the current slot and, while the row changes,
 * mixing in the other slot as the incoming side. Parameter changes mostly store targets and raise
 * flags, which render turns into gains, offsets and increments before it produces samples. Render
 * then works in scratch-sized chunks, and renderPart splits each chunk again where a crossfade
 * ends. The slots hold raw pointers into the module's set, so code that follows them first opens a
 * SetReaderScope and calls checkSet. The slots swap roles by flipping current, so slotA and slotB
 * must be fetched again after a crossfade ends.
 */
#include "modules/oscillators/WavetableOscVoice.h"

#include "dspblocks/smoothing/OnePoleGlide.h"
#include "framework/tuning/TuningScale.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt::Osc {

namespace {

// The time constant is 20 ms expressed in samples, 960 at 48 kHz, so the result has to be computed
// again when the sample rate changes.
float incrementSmoothingFor(float sampleRate) noexcept
{
    return Tamber::Dsp::OnePoleGlide::coefficientOver(0.02f * sampleRate);
}

} // namespace

WavetableOsc::Voice::Voice(WavetableOsc* module) : ZntOsc::OscVoice(module), wavetableModule(module)
{
    const float smoothing = incrementSmoothingFor(module->getSampleRate());
    for (Slot& slot : slots)
        slot.reader.incrementSmoothing = smoothing;
}

// The base sees each change first. Level, pan and volume changes just raise levelsChanged, so
// several of them before a render cost one recomputation of the gains.
void WavetableOsc::Voice::setParameter(int index, float value, float previous)
{
    ZntOsc::OscVoice::setParameter(index, value, previous);
    if (index == Level || index == Pan)
    {
        levelsChanged = true;
        return;
    }
    if (index == Index)
    {
        selectRow(wavetableModule->rowForValue(value));
        return;
    }
    if (index >= Detune1 && index < Pan1)
    {
        const float r = 2.0f * value - 1.0f;
        // This is the second-order expansion of exp(0.025 r), so equal moves to either side of the
        // centre give nearly reciprocal ratios. Value 0.5 gives r = 0 and ratio 1; value 1 gives
        // 1.0253125 and value 0 gives 0.9753125, about 43 cents each way.
        detuneRatios.set(static_cast<std::size_t>(index - Detune1), (r * 0.0003125f + 0.025f) * r + 1.0f);
        return;
    }
    if (index >= Pan1 && index < Volume1)
    {
        float left = 1.0f, right = 1.0f;
        wavetableModule->computePanGains(value, left, right);
        panLeft.set(static_cast<std::size_t>(index - Pan1), left);
        panRight.set(static_cast<std::size_t>(index - Pan1), right);
        levelsChanged = true;
        return;
    }
    if (index >= Volume1 && index < XFade)
    {
        // A quarter per lane makes four lanes at full volume add up to 4 × 0.25 = 1.
        volumes.set(static_cast<std::size_t>(index - Volume1), value * 0.25f);
        levelsChanged = true;
        return;
    }
    if (index == XFade)
    {
        // Value 0.5 gives 0.025 s, about 1200 samples at 48 kHz. A crossfade already running keeps
        // its own step and remaining count; the new length applies from the next one.
        const float seconds = std::max(0.001f, value * value * 100.0f * 0.001f);
        crossfadeLength = std::max(static_cast<int>(seconds * wavetableModule->getSampleRate()), 1);
        return;
    }
    if (index >= Phase1 && index < NumParameters)
    {
        phaseOffsetTargets.set(static_cast<std::size_t>(index - Phase1), value);
        phasesChanged = true;
    }
}

void WavetableOsc::Voice::start()
{
    // Row -1 means that no row has been chosen yet, so the first "Index" value sent by the base's
    // start is taken without a crossfade. These resets must therefore come before that call.
    currentRow = -1;
    crossfadeStart = crossfadeStep = crossfadeGain = 0.0f;
    crossfadeRemaining = 0;
    // Amounts 0, 1 and 2 give factors 1, 2 and 4. The inverse is ready before the base starts,
    // because updateNoteFrequency scales by it.
    const std::int64_t amount = wavetableModule->wavetableSettings().oversampleAmount;
    oversampleFactor = 1 << std::clamp<std::int64_t>(amount, 0, 2);
    inverseOversampleFactor = 1.0f / static_cast<float>(oversampleFactor);
    ZntOsc::OscVoice::start();
    resetSmoothing();
}

void WavetableOsc::Voice::noteOn(int channel, int newNote, int velocity)
{
    ZntOsc::OscVoice::noteOn(channel, newNote, velocity);
    {
        SetReaderScope reading(*wavetableModule);
        // After finish this adopts the set again, which puts the lane phases back to zero. A
        // note-on without a finish in between, and with no new install, leaves the phases running.
        checkSet();
    }
    Tamber::IVoiceWithFadeout::resetFade();
    const MemorySamplePlayerSettings& s = wavetableModule->wavetableSettings();
    // A null dispatcher leaves the previous kernel in place. Both slots get the same kernel, since
    // either may become the current one.
    if (WavetableDispatcher kernel =
            WavetableKernels::dispatcherFor(s.interpolation, std::int64_t{1} << s.oversampleAmount))
        for (Slot& slot : slots)
            slot.reader.kernel = kernel;
}

void WavetableOsc::Voice::finish()
{
    ZntOsc::OscVoice::finish();
    // An idle voice holds no reader count, so the set may be released after this. Generation 0
    // stands for no install, so once a set has been installed the next checkSet sees a difference
    // and adopts.
    currentSet = nullptr;
    adoptedGeneration = 0;
}

void WavetableOsc::Voice::applyAllParameters()
{
    const float smoothing = incrementSmoothingFor(wavetableModule->getSampleRate());
    for (Slot& slot : slots)
        slot.reader.incrementSmoothing = smoothing;
    ZntOsc::OscVoice::applyAllParameters();
}

void WavetableOsc::Voice::applyInitialModulations()
{
    ZntOsc::OscVoice::applyInitialModulations();
    if (crossfadeRemaining > 0)
    {
        // A note whose row was modulated at its start begins on that row.
        current = 1 - current;
        // With nothing remaining, renderPart skips the mix and reads from the slot that was just
        // made current.
        crossfadeStart = crossfadeStep = crossfadeGain = 0.0f;
        crossfadeRemaining = 0;
        currentRow = requestedRow;
    }
    resetSmoothing();
}

void WavetableOsc::Voice::updateNoteFrequency(float keytrackedNote)
{
    // The result is in cycles per rendered sample: 440 Hz at 48 kHz with factor 2 gives 440 /
    // 96000, about 0.00458. Multiplied by a level length of 2048 it becomes a step of about 9.4
    // table samples.
    const float frequency =
        getTuningScale().noteToFrequency(keytrackedNote + getGlideOffset() + getChannelPitchBend()) * totalRatio;
    // Above half the (oversampled) rate a lane would step past its table in one sample.
    normalizedFrequency = std::min(frequency * wavetableModule->getInverseSampleRate() * inverseOversampleFactor, 0.5f);
    frequencyChanged = true;
}

void WavetableOsc::Voice::resetSmoothing() noexcept
{
    const MemorySamplePlayerSettings& s = wavetableModule->wavetableSettings();
    const float rate = wavetableModule->getSampleRate();
    const float levels = s.levelsDezipTimeMillis;
    // A time of 0 gives alpha 1, which reaches the target in one step. Otherwise the milliseconds
    // become samples first: 10 ms at 48 kHz is 480.
    const float gainAlpha =
        levels != 0.0f ? 1.0f - Tamber::Dsp::OnePoleGlide::coefficientOver(0.001f * levels * rate) : 1.0f;
    const float phases = s.phaseDezipTimeMillis;
    const float hold = phases != 0.0f ? Tamber::Dsp::OnePoleGlide::coefficientOver(phases * 0.001f * rate) : 0.0f;
    for (Slot& slot : slots)
    {
        slot.gainsLeft.alpha = slot.gainsRight.alpha = gainAlpha;
        slot.phaseOffsets.alpha = 1.0f - hold;
    }
    // The note begins at the current targets, not at the last note's.
    if (levelsChanged)
        updateGainTargets();
    if (phasesChanged)
        updatePhaseTargets();
    // The jumps come after the retargeting above; made earlier, they would land on outdated
    // targets. Both slots jump, so a crossfade soon after the start does not bring in old gains.
    for (Slot& slot : slots)
    {
        slot.gainsLeft.jump();
        slot.gainsRight.jump();
        slot.phaseOffsets.jump();
    }
}

void WavetableOsc::Voice::updateGainTargets() noexcept
{
    float left = 0.0f, right = 0.0f;
    computeLevels(left, right);
    Slot& a = slotA();
    a.gainsLeft.retarget(Lanes(left) * panLeft * volumes);
    a.gainsRight.retarget(Lanes(right) * panRight * volumes);
    // The whole smoother is copied, its present values as well as its targets, so a change during
    // a crossfade moves both sides from the same point.
    slotB().gainsLeft = a.gainsLeft;
    slotB().gainsRight = a.gainsRight;
    levelsChanged = false;
}

void WavetableOsc::Voice::updatePhaseTargets() noexcept
{
    Slot& a = slotA();
    a.phaseOffsets.retarget(phaseOffsetTargets);
    slotB().phaseOffsets = a.phaseOffsets;
    phasesChanged = false;
}

void WavetableOsc::Voice::checkSet() noexcept
{
    // The generation is read before the pointer. An install that lands between the two reads
    // leaves a newer set under an older number, so the next check adopts again instead of missing
    // it.
    const std::uint64_t generation = wavetableModule->getSetGeneration();
    if (generation != adoptedGeneration)
        adoptSet(wavetableModule->getPublishedSet(), generation);
}

void WavetableOsc::Voice::adoptSet(const WavetableSet* set, std::uint64_t generation) noexcept
{
    currentSet = set;
    adoptedGeneration = generation;
    crossfadeStart = crossfadeStep = crossfadeGain = 0.0f;
    crossfadeRemaining = 0;
    // Both definitions point into the previous set, which may be freed, so neither may outlive the
    // switch. During a crossfade currentRow already names the incoming row, so slot A is set up on
    // the row the fade was heading for.
    slotA().reader.definition = nullptr;
    slotB().reader.definition = nullptr;
    if (set != nullptr)
        setUpReader(slotA().reader, currentRow);
}

void WavetableOsc::Voice::setUpReader(WavetableReader& reader, int row) noexcept
{
    reader.definition = nullptr;
    if (currentSet != nullptr && !currentSet->empty())
    {
        // A set built before the settings asked for more rows has fewer: the last row stands in.
        const int last = static_cast<int>(currentSet->size()) - 1;
        // With 64 rows in the set, row 100 reads row 63. Row -1, before a row is chosen, reads row
        // 0.
        reader.definition = (*currentSet)[static_cast<std::size_t>(std::clamp(row, 0, last))].get();
    }
    reader.phases = Lanes(0.0f);
    reader.smoothedIncrement = reader.increment;
    // The global voice plays note 255: its table is the one of note 127.
    reader.note = static_cast<std::uint8_t>(std::clamp(static_cast<int>(note), 0, WavetableDefinition::numNotes - 1));
    reader.decimatorA.reset();
    reader.decimatorB.reset();
    // The level depends on the definition and the note, so both are set before this. Without a
    // level the increment keeps its old value.
    if (const auto* level = reader.level())
        reader.increment = static_cast<float>(level->length) * normalizedFrequency;
}

void WavetableOsc::Voice::selectRow(int row) noexcept
{
    if (currentRow == -1)
    {
        currentRow = requestedRow = row;
        return;
    }
    // While a fade from row 3 to 5 runs, requests for 7 and then 9 just overwrite requestedRow;
    // when it ends, endCrossfade starts a fade from 5 to 9.
    if (crossfadeRemaining > 0)
    {
        requestedRow = row;
        return;
    }
    if (row == currentRow)
        return;
    SetReaderScope reading(*wavetableModule);
    checkSet();
    if (currentSet == nullptr)
        return;
    Slot& incoming = slotB();
    setUpReader(incoming.reader, row);
    const auto* from = slotA().reader.level();
    const auto* to = incoming.reader.level();
    // The incoming reader starts where the outgoing one is, in its own level's samples.
    const float ratio =
        from != nullptr && to != nullptr ? static_cast<float>(to->length) / static_cast<float>(from->length) : 0.0f;
    // This must follow setUpReader, which zeroes the phases. Position 512 in a 2048-sample level
    // becomes 256 in a 1024-sample one, the same quarter of the cycle. If either level is absent
    // the ratio is 0 and the lanes start at 0.
    incoming.reader.phases = slotA().reader.phases * Lanes(ratio);
    crossfadeGain = 1.0f;
    crossfadeRemaining = crossfadeLength;
    crossfadeStart = 0.0f;
    crossfadeStep = -1.0f / static_cast<float>(crossfadeLength);
    currentRow = requestedRow = row;
}

void WavetableOsc::Voice::endCrossfade() noexcept
{
    // The incoming slot becomes current before the pending row is looked at, so a follow-up fade
    // starts from the row now sounding. If requestedRow equals currentRow, no new fade starts.
    current = 1 - current;
    selectRow(requestedRow);
}

bool WavetableOsc::Voice::render(float**, float** outputs, int offset, int frames) noexcept
{
    assert(outputs != nullptr && frames >= 0 && offset >= 0);
    // Outside a layer nobody else asks for the frequency.
    if (pitchChanged)
    {
        pitchChanged = false;
        updateNoteFrequency(getKeytrackedNote(static_cast<float>(note)));
    }
    SetReaderScope reading(*wavetableModule);
    if (levelsChanged)
        updateGainTargets();
    if (phasesChanged)
        updatePhaseTargets();
    // Adoption comes before the increments below, because looking up a level follows the
    // definition pointers, which may still refer to a replaced set.
    checkSet();
    if (frequencyChanged)
    {
        // A slot without a level is skipped although the flag is cleared; setUpReader computes the
        // increment from normalizedFrequency when it gives the slot a definition.
        for (Slot& slot : slots)
            if (const auto* level = slot.reader.level())
                slot.reader.increment = static_cast<float>(level->length) * normalizedFrequency;
        frequencyChanged = false;
    }

    Tamber::IBlockSizeBuffers& scratch = wavetableModule->getScratchBuffers();
    // Chunks stay within the scratch block size, and the minimum of 1 keeps the loop advancing
    // when that size is 0.
    const int chunk = static_cast<int>(std::max<std::uint32_t>(scratch.getBlockSize(), 1));
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    // This is read once per call, so a fade-in that ends partway still takes the staged path until
    // the call returns.
    const bool fadingIn = getFadeIn().remaining > 0;
    for (int done = 0; done < frames; done += chunk)
    {
        const int n = std::min(chunk, frames - done);
        if (!fadingIn)
        {
            renderPart(left + done, right + done, n);
            continue;
        }
        // The fade-in scales the whole voice: it renders aside first.
        float* stagedLeft = scratch.getChannel(4);
        float* stagedRight = scratch.getChannel(5);
        std::fill(stagedLeft, stagedLeft + n, 0.0f);
        std::fill(stagedRight, stagedRight + n, 0.0f);
        renderPart(stagedLeft, stagedRight, n);
        for (int i = 0; i < n; ++i)
        {
            const float gain = nextFadeInGain();
            left[done + i] += gain * stagedLeft[i];
            right[done + i] += gain * stagedRight[i];
        }
    }
    return true;
}

void WavetableOsc::Voice::renderPart(float* left, float* right, int frames) noexcept
{
    Tamber::IBlockSizeBuffers& scratch = wavetableModule->getScratchBuffers();
    int done = 0;
    // One call can finish a fade and start the next. With 64 frames and 20 remaining, 20 are
    // mixed, and the other 44 go to a pending fade or to the single reader below.
    while (crossfadeRemaining > 0 && done < frames)
    {
        const int n = std::min(frames - done, crossfadeRemaining);
        float* outgoing[2] = {scratch.getChannel(0), scratch.getChannel(1)};
        float* incoming[2] = {scratch.getChannel(2), scratch.getChannel(3)};
        for (float* channel : {outgoing[0], outgoing[1], incoming[0], incoming[1]})
            std::fill(channel, channel + n, 0.0f);
        Slot& a = slotA();
        Slot& b = slotB();
        a.reader.render(outgoing[0], outgoing[1], n, a.gainsLeft, a.gainsRight, a.phaseOffsets, detuneRatios);
        b.reader.render(incoming[0], incoming[1], n, b.gainsLeft, b.gainsRight, b.phaseOffsets, detuneRatios);
        const int remaining = crossfadeRemaining;
        float gain = crossfadeGain;
        for (int k = 0; k < n; ++k)
        {
            // The gain comes from the remaining count, not from a running sum, so splitting a fade
            // across blocks does not change it. A length of 4 gives the outgoing side 0.75, 0.5,
            // 0.25 and 0, and the incoming side the rest up to 1.
            gain = crossfadeStart - crossfadeStep * static_cast<float>(remaining - 1 - k);
            left[done + k] += outgoing[0][k] * gain + incoming[0][k] * (1.0f - gain);
            right[done + k] += outgoing[1][k] * gain + incoming[1][k] * (1.0f - gain);
        }
        crossfadeRemaining -= n;
        crossfadeGain = gain;
        done += n;
        if (crossfadeRemaining == 0)
            endCrossfade();
    }
    if (done < frames)
    {
        Slot& a = slotA();
        a.reader.render(left + done, right + done, frames - done, a.gainsLeft, a.gainsRight, a.phaseOffsets,
                        detuneRatios);
    }
}

} // namespace Znt::Osc
