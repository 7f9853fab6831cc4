#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "dsplib/instruments/shared/ArpeggiatorHost.h"

namespace Fenn::Q7M {

/** The rows a step sequencer's host acts on itself; each instrument numbers them its own way. */
struct SequencerRows
{
    std::int32_t currentStep; ///< the step shown while the sequence plays or records
    std::int32_t hold;        ///< the arpeggiator's hold switch, which the pedal moves
    /** The buttons that act once (tie, rest, clear, the two shifts); idle sets them back. */
    std::array<std::int32_t, 5> momentary;

    /** The rows of an instrument whose parameter enum gives them the usual names. */
    template <class Instrument>
    static constexpr SequencerRows of() noexcept
    {
        return {Instrument::StepSequencerCurrentStep,
                Instrument::ArpeggiatorHold,
                {Instrument::StepSequencerTie, Instrument::StepSequencerRest, Instrument::StepSequencerClear,
                 Instrument::StepSequencerTimeShiftLeft, Instrument::StepSequencerTimeShiftRight}};
    }
};

/** Rows first..end-1 of a locked sequence, kept through a new patch. */
struct RowSpan
{
    std::int32_t first;
    std::int32_t end;
};

/**
    An instrument with an arpeggiator and a step sequencer (of type Sequencer) that lives
    in its parameters: on top of ArpeggiatorHost, the three ways a value is written (as
    from outside, setAndApply; shown only, displayWrite; the shown step, showCurrentStep),
    the momentary buttons, the pedal as the hold switch and the rows a locked sequence
    keeps.

    Threads: the rendering thread shows values (the current step) while the host's thread
    reads and copies them, so both write and read them as relaxed atomics (kxDSP's). An
    instrument whose rendering side reads its own copy of the values names it
    (keepShownValuesIn): what is shown goes there too, relaxed as well, and the shown step
    is compared with it.
*/
template <class Synth, std::int32_t NumParameters, class Sequencer>
class SequencerHost : public ArpeggiatorHost<Synth, NumParameters>
{
    using Host = ArpeggiatorHost<Synth, NumParameters>;

public:
    /** The single-precision number nearest to 0.99999: a full gate that is not legato. */
    static constexpr float fullGate = 0.99999f;

    SequencerHost(kxDSP_Parent* parent, kxStreamInfo* info, std::int32_t voiceWeight, const SequencerRows& rows_)
        : Host(parent, info, voiceWeight), sequencer(this), rows(rows_)
    {
    }

    void idle() override
    {
        kxDSP::idle();
        for (std::int32_t i : rows.momentary)
            if (this->values[i] > 0.5f)
                setAndApply(i, 0.0f);
    }

    bool getSustain() const noexcept override { return this->sustain && !this->arp.enabled; }
    /** The pedal is the hold switch: it latches the arpeggiator and, without it, holds the voices. */
    void setSustain(bool down) noexcept override { setAndApply(rows.hold, down ? 1.0f : 0.0f); }

    // --- The arpeggiator's and the sequencer's handler
    void noteOn(std::int32_t note, std::int32_t velocity, std::int64_t sampleOffset) noexcept override
    {
        Host::noteOn(note, velocity, sampleOffset);
        if (sequencer.running)
            showCurrentStep(sequencer.currentStep + 1);
    }
    using Synth::noteOn;

    const Sequencer& getSequencer() const noexcept { return sequencer; }

protected:
    /** A step's gate row as the sequencer plays it: 1 is legato, below it 1% .. 99% of the step. */
    static float stepGate(float x) noexcept { return x == 1.0f ? 1.0f : x * 0.98f + 0.01f; }

    /** Writes a parameter as if from outside (into the pending block while one is open). */
    void setAndApply(std::int32_t index, float value)
    {
        // Q7VyxSynth's setParameter writes only the pending block while one is open.
        this->setParameter(index, value);
    }

    /** Shows a value the instrument already acted on (no parameter hook). */
    void displayWrite(std::int32_t index, float value)
    {
        kxDSP::setParameter(index, value);
        if (shownValues != nullptr)
            shownValues[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
    }

    void showCurrentStep(std::int32_t step)
    {
        const float v = this->normalisedOf(rows.currentStep, step);
        const float shown =
            shownValues != nullptr
                ? shownValues[static_cast<std::size_t>(rows.currentStep)].load(std::memory_order_relaxed)
                : this->values[rows.currentStep];
        if (shown != v)
            displayWrite(rows.currentStep, v);
    }

    /** The rendering side's copy of the values, which displayWrite keeps up too (in the constructor). */
    void keepShownValuesIn(std::array<std::atomic<float>, NumParameters>& copy) noexcept { shownValues = copy.data(); }

    /** The hold switch: latches the arpeggiator and holds (or lets go of) the sounding voices. */
    void applyHold(bool on) noexcept
    {
        this->arp.setHold(on);
        this->sustain = on;
        const bool held = getSustain();
        for (std::int32_t v = 0; v < this->getActiveVoiceCount(); ++v)
            this->getActiveVoice(v)->setSustain(held);
    }

    /** Whether index is one of the buttons that act once. */
    bool isMomentary(std::int64_t index) const noexcept
    {
        return std::find(rows.momentary.begin(), rows.momentary.end(), index) != rows.momentary.end();
    }

    /** Writes value into rows first..end-1 as if from outside. */
    void setRows(std::int32_t first, std::int32_t end, float value)
    {
        for (std::int32_t i = first; i < end; ++i)
            setAndApply(i, value);
    }

    /** In a parameter block of a locked sequence: the spans keep the values they have (read as the host's copy reads
     * them). */
    void keepLockedRows(std::initializer_list<RowSpan> spans)
    {
        if (this->shadowValues.size() < static_cast<std::size_t>(NumParameters))
            return;
        for (const RowSpan& span : spans)
            for (std::int32_t i = span.first; i < span.end; ++i)
                this->shadowValues[static_cast<std::size_t>(i)] = this->getParameter(i);
    }

    /**
        The step the host's song position falls on when the transport flags carry one of
        events (and the sequencer follows the host); -1 otherwise or for a position out of reach.
    */
    std::int32_t stepAtSongPosition(std::uint64_t flags, std::uint64_t events) const noexcept
    {
        const kxStreamInfo* info = this->streamInfo;
        if ((flags & events) == 0 || !sequencer.syncToHost || info == nullptr)
            return -1;
        const double p = info->songPosition;
        const double b = info->samplesPerBeat;
        if (!std::isfinite(p) || !std::isfinite(b) || b <= 0.0 || p < 0.0 || p * b > 9.0e18)
            return -1;
        const auto samples = static_cast<std::int64_t>(p * b);
        const auto between = static_cast<std::int64_t>((p - std::trunc(p)) * b);
        const std::int64_t s = samples / std::max(sequencer.stepLength, 1) + (between >= 1 ? 1 : 0);
        const std::int64_t count = std::clamp(sequencer.numSteps, 1, Sequencer::maxSteps);
        return static_cast<std::int32_t>(s % count);
    }

    Sequencer sequencer;

private:
    const SequencerRows rows;
    /** The rendering side's copy of the values, if the instrument keeps one. */
    std::atomic<float>* shownValues = nullptr;
};

} // namespace Fenn::Q7M
