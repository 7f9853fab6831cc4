// The DJ delay's loop-repeat modes: a loop taken out of the memory at engagement and
// replayed by one of four schedulers (fill pattern, pitch steps, acceleration, roll).
// Each scheduler acts when read index A reaches its next event; the gate close and fade
// positions are checked first.
#include <algorithm>
#include <cmath>

#include "dsplib/effects/beat/DJDelay.h"
#include "dsplib/effects/beat/DJDelayTables.h"

namespace Fenn::Q7M {

using namespace DJDelayTables;

// Sets ramp targets for the loop modes from depth d and the engagement state, so it can run again
// whenever either changes. Disengaging sets the wet target to 0 and send back to 1; the paths go
// on playing until the wet ramp has reached 0.
void DJDelay::loopGainUpdate(float d) noexcept
{
    const float dx = dryFadeOfDepth(d);
    const float wx = wetFadeOfDepth(d);
    // The added 1 keeps the count at 1 or more, which fillOutPath needs to see its last recorded
    // sample and drop the send target.
    const std::int32_t captureSamples = static_cast<std::int32_t>(0.005f * sampleRate) + 1;
    switch (active)
    {
    case FillOut:
    case TRHelix:
        // Above the centre each repeat is gated to a shorter share of its length.
        loop.gateFraction = d > 0.5f ? 1.5f - d : 1.0f;
        if (engaged)
        {
            // A counter of -1 means that this engagement has not started its countdown. Once run
            // down it rests at 0, so a later depth change does not start recording again over the
            // frozen memory; disengaging puts -1 back.
            if (loop.captureCounter == -1)
            {
                send.target = 1.0f;
                loop.captureCounter = captureSamples;
            }
            dry.target = dx;
            wet.target = wx;
        }
        else
        {
            send.target = 1.0f;
            wet.target = 0.0f;
            loop.captureCounter = -1;
        }
        break;
    case DuckDown:
    case ScaleDown:
    case ScaleRide:
    case TRDuckDown:
        loop.gateFraction = 1.0f;
        if (engaged)
        {
            send.target = 0.0f;
            dry.target = dx;
            wet.target = wx;
        }
        else
        {
            send.target = 1.0f;
            wet.target = 0.0f;
        }
        break;
    case HelixOut:
        // Two octaves up at most below the centre, four at full depth.
        loop.targetRatio = d <= 0.5f ? 0.25f : 0.25f - 0.375f * (d - 0.5f);
        if (engaged)
        {
            send.target = 0.0f;
            dry.target = dx;
            wet.target = wx;
            loop.dryFollow = d > 0.01f;
        }
        else
        {
            send.target = 1.0f;
            wet.target = 0.0f;
        }
        break;
    case Roll:
        if (engaged)
        {
            loop.gateFraction = 1.0f;
            if (loop.captureCounter == -1)
            {
                send.target = 1.0f;
                loop.captureCounter = captureSamples;
            }
            // Until the capture the input stays at full dry level, as there is no loop to hear
            // yet. Afterwards depth balances the two: d = 0.25 gives dry 0.75 and wet 0.25 times
            // the fader target.
            if (loop.captured)
            {
                send.target = 0.0f;
                dry.target = 1.0f - d;
                wet.target = d * faderGain.target;
            }
            else
            {
                dry.target = 1.0f;
                wet.target = wetOfDepth(d);
            }
        }
        else
        {
            send.target = 1.0f;
            wet.target = 0.0f;
            loop.captureCounter = -1;
        }
        break;
    default: break;
    }
}

void DJDelay::openGate() noexcept
{
    loop.gate = 1.0f;
    loop.gateStep = 0.0f;
}

// Opens the gate for a new event and works out the read index at which it closes. Call it after
// readA has been moved to the event's start, since the close position counts from there. With
// lengthBeats 0.5, gateFraction 0.75 and 24000 samples per beat it closes 9000 samples on.
void DJDelay::gateSetUp(double lengthBeats) noexcept
{
    // A gate that is nearly open snaps to 1; a lower one ramps up from where it is, which avoids a
    // jump in level.
    if (loop.gate >= 0.9f)
        openGate();
    else
        loop.gateStep = fadeStepConstant;
    if (loop.gateFraction < 1.0f)
        loop.gateClose =
            wrap(static_cast<std::int64_t>(loop.readA) + beatsToSamples(lengthBeats * loop.gateFraction, latchedSpb));
    else
        loop.gateClose = -2;
}

void DJDelay::stepGate() noexcept
{
    loop.gate += loop.gateStep;
    if (loop.gate >= 1.0f)
    {
        loop.gate = 1.0f;
        loop.gateStep = 0.0f;
    }
    else if (loop.gate <= 0.0f)
    {
        loop.gate = 0.0f;
        loop.gateStep = 0.0f;
    }
}

// Hands the current position of reader A to the old reader, which plays on from there while A
// fades in. It must run before the caller moves readA, or both readers would sit at the new start
// and the jump would be heard.
void DJDelay::startOldReaderCrossfade(bool firstEvent) noexcept
{
    // The first event of a loop has no earlier reader to fade from: a fade from read
    // index 0 would replay whatever lies there.
    if (firstEvent)
    {
        loop.crossfade = 1.0f;
        loop.crossfadeStep = 0.0f;
        return;
    }
    loop.oldIndex = loop.readA;
    loop.crossfade = 0.0f;
    loop.crossfadeStep = fadeStepConstant;
}

// Prepares the loop at engagement and fires its first event straight away. It relies on time,
// latchedSpb and the write index, and for Helix Out also on loop.trigger, from which
// accelerationScheduler works out the loop start again.
void DJDelay::loopSetUp() noexcept
{
    if (active == HelixOut)
        loop.captureCounter = static_cast<std::int32_t>(sampleRate * 0.005f * 16.0f);
    loop.passTarget = loop.passGain = 1.0f;
    loop.entryTarget = loop.entryGain = 1.0f;
    // A repeatCount of -1 tells the schedulers that their next event is the first one. With readA
    // and nextEvent both 0, the scheduler call at the end of this method matches at once and moves
    // readA to the loop start.
    loop.repeatCount = -1;
    loop.readA = 0;
    const std::int32_t samples = beatsToSamples(time, latchedSpb);
    if (samples < 1)
    {
        // No tempo, no loop: a loop of 0 samples would restart at every sample.
        loop.nextEvent = -2;
        return;
    }
    loop.loopStart = wrap(static_cast<std::int64_t>(writeIndex) - samples);
    loop.restartPoint = writeIndex;
    // Triplet patterns repeat half the loop once the pattern is over. The inner wrap gives the
    // loop's length even across the end of the memory: with N = 192000, start 180000 and write
    // index 12000, the length is 24000 and the restart point wraps to 0.
    if ((active == FillOut || active == TRHelix) && readings.pattern >= firstTripletPattern)
        loop.restartPoint = wrap(loop.loopStart + wrap(static_cast<std::int64_t>(writeIndex) - loop.loopStart) / 2);
    loop.nextEvent = 0;
    loop.crossfade = 1.0f;
    loop.crossfadeStep = 0.0f;
    loop.oldIndex = 0;
    switch (active)
    {
    case FillOut:
    case TRHelix: patternScheduler(); break;
    case HelixOut: accelerationScheduler(); break;
    default: pitchScheduler(); break;
    }
}

// --- Fill Out and TR-Helix.

void DJDelay::fillOutPath(float xL, float xR, float& rL, float& rR) noexcept
{
    loop.fade += loop.fadeStep;
    if (loop.fade >= 1.0f)
    {
        loop.fade = 1.0f;
        loop.fadeStep = 0.0f;
    }
    else if (loop.fade <= 0.0f)
    {
        loop.fade = 0.0f;
        loop.fadeStep = 0.0f;
    }
    stepGate();
    rL = rR = 0.0f;
    if ((engaged || wet.value > 0.0f) && loop.nextEvent >= -1)
    {
        // Each sample closes 5 % of the gap to the target, so a new pass or entry level arrives
        // without a click; about 36 % of the gap is left after 20 samples.
        loop.passGain += (loop.passTarget - loop.passGain) * 0.05f;
        loop.entryGain += (loop.entryTarget - loop.entryGain) * 0.05f;
        const float g = loop.gate * loop.fade * loop.entryGain * loop.passGain;
        const std::int32_t a = loop.readA;
        if (loop.crossfade < 1.0f)
        {
            const std::int32_t o = loop.oldIndex;
            const float x = loop.crossfade;
            rL = (readAt(0, o) * (1.0f - x) + readAt(0, a) * x) * g;
            rR = (readAt(1, o) * (1.0f - x) + readAt(1, a) * x) * g;
            loop.oldIndex = o + 1 == length ? 0 : o + 1;
            loop.crossfade = std::min(loop.crossfade + loop.crossfadeStep, 1.0f);
        }
        else
        {
            rL = readAt(0, a) * g;
            rR = readAt(1, a) * g;
        }
        loop.readA = a + 1 == length ? 0 : a + 1;
        patternScheduler();
    }
    if (engaged)
    {
        // The memory freezes 5 ms after the engagement.
        if (loop.captureCounter >= 1)
        {
            // These extra samples lie just behind the loop's end. At a restart there the old
            // reader runs on into them for the 5 ms of its crossfade, so without them it would
            // fade out over old memory contents.
            const bool last = loop.captureCounter == 1;
            --loop.captureCounter;
            write(xL * send.value, xR * send.value);
            if (last)
                send.target = 0.0f;
        }
    }
    else
    {
        write(xL * send.value, xR * send.value);
    }
}

// Runs after each read with readA already advanced, so an event's last sample is the one before
// nextEvent. A nextEvent of 0 or more is the start of the next pattern entry, -1 repeats the loop
// up to restartPoint, and -2 ends playback.
void DJDelay::patternScheduler() noexcept
{
    if (loop.readA == loop.fadeOutPosition)
        loop.fadeStep = fillFadeOutStep;
    if (loop.readA == loop.gateClose)
        loop.gateStep = gateCloseStep;

    if (loop.nextEvent == -1 && loop.readA == loop.restartPoint)
    {
        // After the pattern the loop repeats, quieter by 0.6 on every pass.
        loop.fade = 1.0f;
        loop.fadeStep = 0.0f;
        loop.fadeOutPosition = -1;
        // The end of the pattern has already applied 0.6 once. The 14th restart brings the target
        // to 0.6 to the power 15, about 0.00047, which is below the limit, so 13 quieter repeats
        // follow the closing pass.
        loop.passTarget *= 0.6f;
        if (loop.gate >= 0.1f)
            openGate();
        else
            loop.gateStep = fadeStepConstant;
        if (loop.passTarget < 0.0005f)
        {
            loop.readA = 0;
            loop.nextEvent = -2;
        }
        else
        {
            // gateClose is left as it is: the loop start does not move, so the same index closes
            // the gate at the same place in every repeat.
            startOldReaderCrossfade(false);
            loop.readA = loop.loopStart;
        }
        return;
    }
    if (loop.nextEvent < 0 || loop.readA != loop.nextEvent)
        return;

    startOldReaderCrossfade(loop.repeatCount == -1);
    ++loop.repeatCount;
    loop.readA = loop.loopStart;
    const auto& pattern = fills[std::clamp(readings.pattern, 0, fillPatterns - 1)];
    const std::int32_t k = std::min(loop.repeatCount, fillEntries - 1);
    const FillEntry& e = pattern[k];
    // The gate is sized from half a beat when the pattern ends, because that branch sets no length
    // of its own.
    double playLength = 0.5;
    // The end entry (length 0) ends the pattern whatever the bar setting, so a setting
    // changed while the pattern plays can never run past it.
    if (e.marker == readings.bars || e.length <= 0.0f || k == fillEntries - 1)
    {
        loop.nextEvent = -1;
        loop.passTarget *= 0.6f;
        loop.fade = 1.0f;
        loop.fadeStep = 0.0f;
        loop.entryTarget = 1.0f;
        loop.fadeOutPosition = -1;
    }
    else
    {
        loop.entryTarget = e.gain;
        // An event of 0 samples would lie on the loop start itself. The next check comes after
        // readA has advanced, so it would match only after a trip round the whole memory. A length
        // of 0.75 at 24000 samples per beat gives 18000.
        const std::int32_t samples = std::max(beatsToSamples(e.length, latchedSpb), 1);
        loop.nextEvent = wrap(static_cast<std::int64_t>(loop.loopStart) + samples);
        playLength = e.length;
        // Reading entry k + 1 stays inside the row because the last index has already taken the
        // branch above.
        const FillEntry& following = pattern[k + 1];
        const bool followingPlays = following.marker != readings.bars && following.length > 0.0f;
        // A quieter entry next: fade out 10 ms before it.
        loop.fadeOutPosition = followingPlays && following.gain < 1.0f
                                   ? wrap(static_cast<std::int64_t>(loop.nextEvent) - fillFadeLength)
                                   : -1;
        if (loop.fade >= 0.1f)
        {
            loop.fade = 1.0f;
            loop.fadeStep = 0.0f;
        }
        else
        {
            // The fade-out step with its sign turned brings the level back up after a fade, over
            // the same time.
            loop.fadeStep = -fillFadeOutStep;
        }
    }
    gateSetUp(playLength);
}

// --- Duck Down, Scale Down, Scale Ride and TR-DuckDown.

void DJDelay::pitchPath(float xL, float xR, float& rL, float& rR) noexcept
{
    loop.crossfade += loop.crossfadeStep;
    if (loop.crossfade > 1.0f)
    {
        loop.crossfade = 1.0f;
        loop.crossfadeStep = 0.0f;
    }
    stepGate();
    rL = rR = 0.0f;
    if ((engaged || wet.value > 0.0f) && loop.nextEvent >= -1)
    {
        // Integer reads: a reader whose accumulator moves by r - 1 per sample plays at r.
        const std::int32_t iA = wrap(static_cast<std::int64_t>(std::trunc(loop.readA + loop.accA)));
        const std::int32_t iB = wrap(static_cast<std::int64_t>(std::trunc(loop.readB + loop.accB)));
        const float k = loop.crossfade;
        rL = loop.gate * (readAt(0, iB) * (1.0f - k) * loop.gainB + readAt(0, iA) * k * loop.gainA);
        rR = loop.gate * (readAt(1, iB) * (1.0f - k) * loop.gainB + readAt(1, iA) * k * loop.gainA);
        loop.readA = loop.readA + 1 == length ? 0 : loop.readA + 1;
        loop.readB = loop.readB + 1 == length ? 0 : loop.readB + 1;
        pitchScheduler();
        loop.accA += loop.incA;
        loop.accB += loop.incB;
    }
    else
    {
        openGate();
    }
    // Engaged, the memory is frozen from the engagement on.
    if (!engaged)
        write(xL * send.value, xR * send.value);
}

// Starts the next chunk when readA reaches nextEvent. A loop is split into repeatsPerStep chunks
// at one pitch; once they have played, the ratio changes and the loop starts over. With 4 chunks,
// counts 0 to 3 share a pitch and the next event resets the count to 0.
void DJDelay::pitchScheduler() noexcept
{
    if (loop.readA == loop.gateClose)
        loop.gateStep = gateCloseStep;
    if (loop.nextEvent < 0 || loop.readA != loop.nextEvent)
        return;

    const bool first = loop.repeatCount == -1;
    const DJDelayTables::ScaleRow& down = downScales[std::clamp(readings.scale, 0, 3)];
    const DJDelayTables::ScaleRow& ride = rideScales[std::clamp(readings.ride, 0, 4)];
    if (first)
    {
        loop.repeatCount = 0;
        loop.scaleIndex = 0;
        loop.ratio = active == ScaleRide ? ride.ratios[0] : active == ScaleDown ? down.ratios[0] : down1;
        loop.incA = loop.incB = loop.ratio - 1.0f;
        loop.accA = loop.accB = 0.0;
        loop.crossfade = 1.0f;
        loop.crossfadeStep = 0.0f;
        loop.readB = loop.readA;
        loop.gainA = loop.gainB = 1.0f;
    }
    else
    {
        ++loop.repeatCount;
        if (loop.repeatCount >= loop.repeatsPerStep)
        {
            // The whole loop has played: again, one pitch step further.
            loop.repeatCount = 0;
            if (active == ScaleRide || active == ScaleDown)
            {
                const DJDelayTables::ScaleRow& row = active == ScaleRide ? ride : down;
                loop.scaleIndex = (loop.scaleIndex + 1) % row.count;
                // Only the first ratio of a row is absolute; later ones multiply the current
                // pitch. When the index returns to 0 the ratio carries on from where it was, so
                // the scale keeps moving instead of starting again.
                loop.ratio *= row.ratios[loop.scaleIndex];
            }
            else
            {
                loop.ratio *= down1;
            }
            loop.incA = loop.ratio - 1.0f;
        }
        // The reader playing now fades out over 10 ms while A starts the next chunk.
        loop.readB = loop.readA;
        loop.accB = loop.accA;
        loop.incB = loop.incA;
        // Reader B must take the old gain before A's is reduced, or the outgoing chunk would drop
        // in level at the joint. The decay applies per chunk: at 0.5, the 11th reduction gives
        // about 0.00049 and ends the loop.
        loop.gainB = loop.gainA;
        loop.accA = 0.0;
        loop.crossfade = 0.0f;
        loop.crossfadeStep = pitchCrossfadeStep;
        loop.gainA *= decayPerRepeat;
        if (loop.gainA < 0.0005f)
        {
            loop.readA = 0;
            loop.nextEvent = -2;
            return;
        }
    }
    // The time menu is read only when a loop begins, so a change made between chunks waits for the
    // next loop. The new start counts back from the fixed trigger, so loops of different lengths
    // share the same end point.
    if (first || loop.repeatCount == 0)
    {
        loop.loopTime = loopBeats[readings.t8a];
        loop.stepLength = chunkBeats[readings.t8a];
        loop.repeatsPerStep = chunksPerLoop[readings.t8a];
        if (!first)
            loop.loopStart = wrap(static_cast<std::int64_t>(loop.trigger) - beatsToSamples(loop.loopTime, latchedSpb));
    }

    const std::int32_t chunk = beatsToSamples(loop.stepLength, latchedSpb);
    if (first)
    {
        loop.readA = loop.loopStart;
        // The first chunk has no lead-in, so its event comes 10 ms early to make room for the
        // second one's. At 48 kHz a chunk of 12000 samples ends at 11520; later events follow
        // 12000 apart, and the crossfades finish on 12000, 24000 and so on.
        loop.nextEvent = wrap(static_cast<std::int64_t>(loop.readA) +
                              std::max(chunk - static_cast<std::int32_t>(0.01f * sampleRate), 1));
    }
    else
    {
        // The entering chunk starts r x 10 ms early, so that the crossfade covers the joint.
        const auto lead = static_cast<std::int32_t>(loop.ratio * sampleRate * 0.01f);
        const std::int32_t into = beatsToSamples(static_cast<double>(loop.repeatCount) * loop.stepLength, latchedSpb);
        loop.readA = wrap(static_cast<std::int64_t>(loop.loopStart) + into - lead);
        loop.nextEvent = wrap(static_cast<std::int64_t>(loop.readA) + std::max(chunk, 1));
    }
    if (loop.repeatCount == 0)
        gateSetUp(loop.loopTime);
}

// --- Helix Out.

void DJDelay::helixOutPath(float xL, float xR, float& rL, float& rR) noexcept
{
    rL = rR = 0.0f;
    if ((engaged || wet.value > 0.0f) && loop.nextEvent >= -1)
    {
        // The factor is 1 until the loop nears its target speed, then falls below it. The cutoff
        // of 0.0005 is about -66 dB, reached some 3.3 seconds into a fade of 20 dB per second.
        loop.rollGain *= loop.rollFactor;
        if (loop.rollGain < 0.0005f)
        {
            loop.rollGain = 0.0f;
            loop.rollFactor = 0.0f;
            loop.nextEvent = -2;
        }
        const std::int32_t iA = wrap(static_cast<std::int64_t>(std::trunc(loop.readA + loop.accA)));
        const std::int32_t iB = wrap(static_cast<std::int64_t>(std::trunc(loop.readB + loop.accB)));
        const float x = loop.crossfade;
        rL = loop.rollGain * (readAt(0, iB) * (1.0f - x) + readAt(0, iA) * x);
        rR = loop.rollGain * (readAt(1, iB) * (1.0f - x) + readAt(1, iA) * x);
        loop.readA = loop.readA + 1 == length ? 0 : loop.readA + 1;
        loop.readB = loop.readB + 1 == length ? 0 : loop.readB + 1;
        accelerationScheduler();
        loop.accA += loop.incA;
        loop.accB += loop.incB;
        loop.crossfade += loop.crossfadeStep;
        if (loop.crossfade > 1.0f)
        {
            loop.crossfade = 1.0f;
            loop.crossfadeStep = 0.0f;
        }
    }
    // The memory keeps recording while the loop plays.
    write(xL, xR);
}

// Starts the next, faster pass when readA reaches nextEvent. The ratio is the share of the loop
// time a pass lasts, and playing at 1 / ratio still covers the whole loop: 48000 samples at ratio
// 0.475 take 22800 output samples at about 2.1 times the speed.
void DJDelay::accelerationScheduler() noexcept
{
    if (loop.nextEvent < 0 || loop.readA != loop.nextEvent)
        return;
    const bool first = loop.repeatCount == -1;
    if (first)
    {
        loop.repeatCount = 0;
        loop.ratio = 1.0f + (loop.targetRatio - 1.0f) * approachRate;
        loop.incA = loop.incB = 1.0f / loop.ratio - 1.0f;
        loop.accA = loop.accB = 0.0;
        loop.rollGain = 1.0f;
        loop.rollFactor = 1.0f;
    }
    else
    {
        // Each pass is shorter and higher, the ratio approaching its target; within 5 %
        // of it the roll fades at 20 dB per second.
        ++loop.repeatCount;
        // With target 0.25 and rate 0.7 the ratios run 0.475, 0.3175, 0.27025 and 0.256. The
        // fourth is under 1.05 x 0.25 = 0.2625, so the fade starts with that pass.
        loop.ratio += (loop.targetRatio - loop.ratio) * approachRate;
        loop.incB = loop.incA;
        loop.incA = 1.0f / loop.ratio - 1.0f;
        loop.accB = loop.accA;
        loop.accA = 0.0;
        if (loop.ratio < 1.05f * loop.targetRatio)
            loop.rollFactor = rollDecay;
    }
    loop.loopStart = wrap(static_cast<std::int64_t>(loop.trigger) - beatsToSamples(time, latchedSpb));
    // On the first pass both readers share start, speed and accumulator, so the crossfade below
    // has no effect on the sound.
    loop.readB = first ? loop.loopStart : loop.readA;
    loop.crossfade = 0.0f;
    loop.crossfadeStep = fadeStepConstant;
    loop.readA = loop.loopStart;
    const std::int32_t pass = beatsToSamples(time * static_cast<double>(loop.ratio), latchedSpb);
    loop.nextEvent = wrap(static_cast<std::int64_t>(loop.readA) + std::max(pass - 1, 1));
}

// --- Roll.

void DJDelay::rollCapture() noexcept
{
    const double rollTime = t7Beats[readings.t7];
    latchedSpb = samplesPerBeat;
    send.target = 0.0f;
    send.value = 0.0f;
    send.step = 0.0f;
    dry.target = dryFadeOfDepth(depth);
    wet.target = wetFadeOfDepth(depth) * faderGain.target;
    // The capture can fall in the middle of a block, so the new dry and wet targets need their
    // ramps started again here.
    restartDryWetRamps();
    loop.captured = true;
    loop.trigger = writeIndex;
    loop.repeatCount = -1;
    loop.readA = 0;
    loop.oldIndex = 0;
    openGate();
    loop.crossfade = 1.0f;
    loop.crossfadeStep = 0.0f;
    const std::int32_t samples = beatsToSamples(rollTime, latchedSpb);
    if (samples < 1)
    {
        loop.nextEvent = -2;
        return;
    }
    loop.loopStart = wrap(static_cast<std::int64_t>(writeIndex) - samples);
    loop.nextEvent = 0;
    rollScheduler();
}

// Captures the loop when the song position allows, plays and schedules it, and updates the memory.
// The caller's input is passed by reference and comes back scaled.
void DJDelay::rollPath(float& xL, float& xR, float& rL, float& rR, double blockPosition) noexcept
{
    rL = rR = 0.0f;
    // A roll started at the top of the song waits until there is a roll's length to repeat.
    if (engaged && !loop.captured && blockPosition > t7Beats[readings.t7])
        rollCapture();
    const bool playing = loop.captured && (engaged || wet.value > 0.0f);
    if (playing && loop.nextEvent > -2)
    {
        stepGate();
        const std::int32_t a = loop.readA;
        float sL = 0.0f;
        float sR = 0.0f;
        if (loop.crossfade < 1.0f)
        {
            const std::int32_t o = loop.oldIndex;
            const float x = loop.crossfade;
            sL = readAt(0, o) * (1.0f - x) + readAt(0, a) * x;
            sR = readAt(1, o) * (1.0f - x) + readAt(1, a) * x;
            loop.oldIndex = o + 1 == length ? 0 : o + 1;
            loop.crossfade = std::min(loop.crossfade + loop.crossfadeStep, 1.0f);
        }
        else
        {
            sL = readAt(0, a);
            sR = readAt(1, a);
        }
        loop.readA = a + 1 == length ? 0 : a + 1;
        rL = sL * loop.gate;
        rR = sR * loop.gate;
        rollScheduler();
    }
    if (engaged && loop.captured)
    {
        // After the capture a short tail is still recorded behind the loop's end, for the old
        // reader to fade out over; then the memory stays frozen until the roll is released.
        if (loop.captureCounter > 0)
        {
            --loop.captureCounter;
            write(xL, xR);
        }
    }
    else
    {
        write(xL, xR);
    }
    stepGate();
    // The dry comes through while the gate between repeats is closed.
    const float k = (1.0f - loop.gate) * dry.value + loop.gate;
    // The scaling comes after the memory write, so the recording keeps the input as it arrived.
    xL *= k;
    xR *= k;
}

// Restarts the roll at each event and reads the time menu again there, so a new time takes hold at
// the next repeat.
void DJDelay::rollScheduler() noexcept
{
    if (loop.readA == loop.gateClose)
        loop.gateStep = gateCloseStep;
    if (loop.nextEvent < 0 || loop.readA != loop.nextEvent)
        return;
    startOldReaderCrossfade(loop.repeatCount == -1);
    ++loop.repeatCount;
    // A shorter time repeats a shorter piece from the same start; a longer one than at
    // the engagement reaches further back.
    const double rollTime = t7Beats[readings.t7];
    // With an engagement time of 1 beat, a roll of 0.25 starts 1 beat before the trigger and
    // repeats the first quarter of that beat, while a roll of 2 starts 2 beats back.
    const double reach = rollTime <= engageTime ? engageTime : rollTime;
    loop.loopStart = wrap(static_cast<std::int64_t>(loop.trigger) - beatsToSamples(reach, latchedSpb));
    loop.readA = loop.loopStart;
    loop.nextEvent =
        wrap(static_cast<std::int64_t>(loop.loopStart) + std::max(beatsToSamples(rollTime, latchedSpb), 1));
    gateSetUp(rollTime);
}

} // namespace Fenn::Q7M
