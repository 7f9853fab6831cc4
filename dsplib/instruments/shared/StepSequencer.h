#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsplib/instruments/shared/MidiProcessorHandler.h"

namespace Fenn::Q7M::Midi {

/**
    A pattern of Steps steps with Notes note lanes per step, played as sample-accurate
    note-ons and note-offs into the owner's handler (its own MIDI input). The owner clocks
    it once per block with the block's length: free-running at stepLength samples, or
    following the host's song position and transport (syncToHost), with swing, a gate
    per step or one for all, ties (note 128), rests (129) and legato steps, whose
    note-offs wait in deferredNoteOffs until the next step's note-ons have gone out.

    The owner writes the public fields directly (its parameters map onto them) and does
    the recording; recordNote is the chord rule both instruments share.

    Everything is in sample time and fixed arrays: nothing is allocated after
    construction. A step lasts at least one sample, so the clock always moves on.

    Threads: no locking; the owner calls it from one thread at a time.
*/
template <std::int32_t Steps, std::int32_t Notes>
class StepSequencer
{
    static_assert(Steps > 1 && Notes > 0, "a sequence has steps and lanes");

public:
    static constexpr std::int32_t numLanes = Notes;
    static constexpr std::int32_t maxSteps = Steps;
    static constexpr std::int32_t tie = 128;
    static constexpr std::int32_t none = 129;
    /** What a step holds before anything is written: plays nothing, like none. */
    static constexpr std::int32_t unset = 130;

    struct Step
    {
        std::int32_t note = unset;
        std::uint8_t velocity = 64;
        bool enabled = true;
    };

    struct Lane
    {
        std::int32_t transpose = 0;
        std::int32_t soundingNote = -1;
        std::array<Step, Steps> steps{};
    };

    /**
        Holds back note-offs until the next step's note-ons have been sent (flush), so that
        consecutive notes overlap; note-ons pass straight on.
    */
    class NoteOffDeferredMidiHandler : public MidiProcessorHandler
    {
    public:
        explicit NoteOffDeferredMidiHandler(MidiProcessorHandler* target_ = nullptr) noexcept : target(target_) {}

        void noteOn(std::int32_t note, std::int32_t velocity, std::int64_t offset) noexcept override
        {
            if (target)
                target->noteOn(note, velocity, offset);
        }
        void noteOff(std::int32_t note, std::int64_t) noexcept override
        {
            // A lane defers at most one note per step end, and every step start flushes.
            if (count < static_cast<std::int32_t>(notes.size()))
                notes[static_cast<std::size_t>(count++)] = note;
        }
        const Q7StreamSnapshot* getStreamInfo() const noexcept override
        {
            return target ? target->getStreamInfo() : nullptr;
        }

        /** Sends every held note-off to the target at offset, in the order they came. */
        void flush(std::int64_t offset) noexcept
        {
            const std::int32_t n = count;
            count = 0;
            for (std::int32_t i = 0; i < n; ++i)
                if (target)
                    target->noteOff(notes[static_cast<std::size_t>(i)], offset);
        }

        std::int32_t size() const noexcept { return count; }
        void setTarget(MidiProcessorHandler* t) noexcept { target = t; }

    private:
        MidiProcessorHandler* target = nullptr;
        std::array<std::int32_t, (Notes < 4 ? 4 : Notes)> notes{};
        std::int32_t count = 0;
    };

    explicit StepSequencer(MidiProcessorHandler* output_ = nullptr) noexcept
        : output(output_), deferredNoteOffs(output_)
    {
        stepGates.fill(0.5f);
    }
    virtual ~StepSequencer() = default;

    StepSequencer(const StepSequencer&) = delete;
    StepSequencer& operator=(const StepSequencer&) = delete;

    void setOutput(MidiProcessorHandler* h) noexcept
    {
        output = h;
        deferredNoteOffs.setTarget(h);
    }

    /**
        The per-block work of an owner with chord recording: the record window's countdown
        while recording, else the clock; then a pending stop releases every sounding note.
    */
    void process(std::int64_t frames) noexcept
    {
        if (!running)
            stopPending = true;
        if (recording)
        {
            if (recordCountdown >= 0)
            {
                recordCountdown += static_cast<std::int32_t>(std::min<std::int64_t>(frames, 1 << 24));
                if (recordCountdown > recordWindow)
                {
                    recordCountdown = -1;
                    currentStep = nextStep();
                    oddStep = !oddStep;
                }
            }
            if (notesOn != 0)
                stopPending = true;
        }
        else
        {
            advance(frames);
        }
        if (stopPending)
            releaseAll(1);
    }

    /** The clock for one block of frames: the step starts and gate ends that fall in it. */
    void advance(std::int64_t frames) noexcept
    {
        const Q7StreamSnapshot* info = output ? output->getStreamInfo() : nullptr;
        if (syncToHost && (info == nullptr || !info->transportFlag))
        {
            deferredNoteOffs.flush(lastOffset);
            if (gateOpen || tiePending)
            {
                gateOpen = false;
                endStep(lastOffset, true);
                deferredNoteOffs.flush(lastOffset);
            }
            lastOffset = 0;
            restartPending = true;
            return;
        }
        const std::int32_t length = stepSamples();
        if (restartPending)
        {
            restartPending = false;
            elapsed = length;
            if (syncToHost && info != nullptr)
                followHost(info->songPosition, info->samplesPerBeat);
        }
        if (waitSamples >= frames)
        {
            waitSamples -= static_cast<std::int32_t>(frames);
            return;
        }
        // The first step starts where the wait ends, to the sample.
        std::int64_t offset = std::max(waitSamples, 0);
        waitSamples = 0;
        std::int64_t left = frames - offset;
        for (;;)
        {
            float s = swing;
            if (oddStep == gateOpen)
                s = -s;
            float phase = (1.0f + s) * static_cast<float>(length);
            if (gateOpen)
                phase *= singleGate ? gate : stepGates[static_cast<std::size_t>(currentStep)];
            std::int64_t phaseLength = truncated(phase);
            if (!gateOpen)
                phaseLength = std::max<std::int64_t>(phaseLength, 1);
            const std::int64_t remaining = phaseLength - elapsed;
            if (left <= remaining)
            {
                elapsed += static_cast<std::int32_t>(left);
                return;
            }
            const std::int64_t take = std::max<std::int64_t>(remaining, 0);
            offset += take;
            left -= take;
            elapsed += static_cast<std::int32_t>(take);
            if (gateOpen)
            {
                gateOpen = false;
                endStep(offset, false);
                currentStep = nextStep();
                oddStep = !oddStep;
            }
            else
            {
                startStep(offset);
                deferredNoteOffs.flush(offset);
                gateOpen = true;
                elapsed = 0;
            }
        }
    }

    /** Switches on the current step's notes at offset. */
    void startStep(std::int64_t offset) noexcept
    {
        for (Lane& lane : lanes)
        {
            const Step& st = lane.steps[static_cast<std::size_t>(stepIndex(currentStep))];
            if (!st.enabled)
                continue;
            if (st.note >= 0 && st.note <= 127)
            {
                const std::int32_t n = st.note + transpose + lane.transpose;
                if (n < 0 || n > 127)
                    continue;
                lane.soundingNote = n;
                if (output)
                    output->noteOn(n, st.velocity, offset);
                ++notesOn;
                lastOffset = offset;
            }
            else if (st.note == tie)
            {
                lastOffset = offset;
            }
        }
    }

    /** Ends the current step's notes at offset; unless forced, a tie into the next step keeps its note. */
    void endStep(std::int64_t offset, bool force) noexcept
    {
        const std::int32_t cs = stepIndex(currentStep);
        const bool deferred = legato || (!singleGate && stepGates[static_cast<std::size_t>(cs)] == 1.0f);
        MidiProcessorHandler* route = deferred ? static_cast<MidiProcessorHandler*>(&deferredNoteOffs) : output;
        tiePending = false;
        const std::int32_t next = stepIndex(nextStep());
        for (Lane& lane : lanes)
        {
            if (lane.soundingNote == -1)
                continue;
            const Step& ns = lane.steps[static_cast<std::size_t>(next)];
            if (!force && ns.enabled)
            {
                const bool tied = ns.note == tie;
                const bool same = deferred && ns.note >= 0 && ns.note <= 127 &&
                                  ns.note + transpose + lane.transpose == lane.soundingNote;
                if (tied || same)
                {
                    tiePending = true;
                    continue;
                }
            }
            if (route)
                route->noteOff(lane.soundingNote, offset);
            --notesOn;
            lastOffset = offset;
            lane.soundingNote = -1;
        }
    }

    /**
        The chord rule of recording: a note within recordWindow samples of the chord's first
        goes to the next lane of the same step, else a new chord starts at lane 0. Writes
        the step and returns the lane written (the step is currentStep).
    */
    std::int32_t recordNote(std::int32_t note, std::int32_t velocity, std::int64_t offset) noexcept
    {
        if (recordCountdown == -1 || static_cast<std::int64_t>(recordCountdown) + offset > recordWindow)
        {
            recordCountdown = 0;
            recordLane = 0;
        }
        else
        {
            recordLane = (recordLane + 1) % Notes;
        }
        Step& st = lanes[static_cast<std::size_t>(recordLane)].steps[static_cast<std::size_t>(stepIndex(currentStep))];
        st.note = note;
        st.velocity = static_cast<std::uint8_t>(std::clamp(velocity, 0, 127));
        st.enabled = true;
        return recordLane;
    }

    /** Releases every sounding note at offset through the output (a stop, a shift, a clear). */
    void releaseAll(std::int64_t offset) noexcept
    {
        stopPending = false;
        notesOn = 0;
        for (Lane& lane : lanes)
        {
            if (lane.soundingNote >= 0 && lane.soundingNote <= 127 && output)
                output->noteOff(lane.soundingNote, offset);
            lane.soundingNote = -1;
        }
    }

    /** A new stream: nothing sounds, the next step starts at once; a chord window of 50 ms. */
    void resetStream(float sampleRate) noexcept
    {
        lastOffset = 0;
        for (Lane& lane : lanes)
            lane.soundingNote = -1;
        gateOpen = false;
        tiePending = false;
        notesOn = 0;
        elapsed = stepLength;
        recordCountdown = -1;
        recordWindow = sampleRate > 0.0f ? static_cast<std::int32_t>(0.05f * sampleRate) : 2205;
    }

    /**
        Takes the step from a host position of beats at samplesPerBeat: the next beat
        when the position falls between beats (waiting for it), its step count from the
        start, and the parity of that count.
    */
    void followHost(double beats, double samplesPerBeat) noexcept
    {
        if (!std::isfinite(beats) || !std::isfinite(samplesPerBeat) || samplesPerBeat <= 0.0 || beats < 0.0)
            return;
        const double whole = std::trunc(beats);
        const auto fraction = static_cast<std::int64_t>((beats - whole) * samplesPerBeat);
        waitSamples =
            fraction == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::int64_t>(samplesPerBeat) - fraction);
        const float count = (static_cast<float>(waitSamples != 0 ? 1 : 0) + static_cast<float>(whole)) *
                            static_cast<float>(samplesPerBeat) / static_cast<float>(stepSamples());
        jumpTo(truncated(count));
    }

    /** The sequence at step count q from its start: its step, and q's parity for the swing. */
    void jumpTo(std::int64_t q) noexcept
    {
        const std::int64_t steps = std::max(1, playedSteps());
        currentStep = static_cast<std::int32_t>(((q % steps) + steps) % steps);
        oddStep = (q & 1) != 0;
    }

    /** The step after the current one: wraps at numSteps, at every step while recording. */
    std::int32_t nextStep() const noexcept
    {
        const std::int32_t n = currentStep + 1;
        return n >= (recording ? Steps : playedSteps()) ? 0 : n;
    }

    std::int32_t getDeferredCount() const noexcept { return deferredNoteOffs.size(); }

    std::array<Lane, Notes> lanes{};
    bool running = false;
    bool syncToHost = true;
    bool recording = false;
    bool restartPending = false;
    MidiProcessorHandler* output = nullptr;
    std::int32_t stepLength = 2000;
    std::int32_t currentStep = 0;
    std::int32_t transpose = 0;
    std::int32_t recordLane = 0;
    std::int32_t numSteps = Steps < 32 ? Steps : 32;
    bool legato = false;
    bool singleGate = true;
    float gate = 0.5f;
    float swing = 0.0f;
    bool oddStep = false;
    std::array<float, Steps> stepGates{};
    std::int32_t waitSamples = 0;
    std::int64_t lastOffset = 0;
    bool gateOpen = false;
    bool tiePending = false;
    bool stopPending = false;
    std::int32_t notesOn = 0;
    std::int32_t elapsed = 0;
    std::int32_t recordCountdown = -1;
    std::int32_t recordWindow = 2205;
    NoteOffDeferredMidiHandler deferredNoteOffs;

private:
    /** A step length of at least one sample. */
    std::int32_t stepSamples() const noexcept { return std::max(stepLength, 1); }
    std::int32_t playedSteps() const noexcept { return std::clamp(numSteps, 1, Steps); }
    static std::int32_t stepIndex(std::int32_t s) noexcept { return std::clamp(s, 0, Steps - 1); }
    static std::int64_t truncated(float x) noexcept
    {
        if (!(x > 0.0f))
            return 0;
        return x >= 9.0e18f ? std::int64_t{1} << 62 : static_cast<std::int64_t>(x);
    }
};

} // namespace Fenn::Q7M::Midi
