#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/core/kxDSP.h"
#include "dsplib/core/HeldNotes.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/instruments/shared/SwappedContent.h"

namespace Fenn::Q7M {

/**
    The generator of a tonewheel organ: 96 recorded wheels (12 pitch classes of 8 wheels,
    wheel j of pitch class i sounding note 24 + 12j + i) played as loops from a wheel data
    file, each weighted by an integer amplitude that the held notes and the nine drawbars
    set, plus a leakage level on every wheel. The sum is resampled to the output rate;
    the pitch wheel changes the speed of the whole generator.

    Wheel data file (little-endian): a float at byte 4, ln(r / 44100) with r the rate of
    the recordings; from byte 16 twelve int32 table starts and from byte 64 twelve int32
    table lengths, both in 16-bit units from the file's start; each table holds frames of
    8 interleaved int16 wheel samples.

    Threads: process, midiEvent and setParameter on the patch's audio thread;
    setStreamInfo at stream set-up or from idle, off the audio thread (it sizes the
    ring); setData and getData on the host's thread; idle on the idle thread. The wheel
    data is published by atomic exchange and the replaced data released in idle once no
    block can read it.
*/
class TonewheelOrgan : public kxDSP
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Drawbar1 = 0, ///< 16'
        Drawbar2,     ///< 5 1/3'
        Drawbar3,     ///< 8'
        Drawbar4,     ///< 4'
        Drawbar5,     ///< 2 2/3'
        Drawbar6,     ///< 2'
        Drawbar7,     ///< 1 3/5'
        Drawbar8,     ///< 1 1/3'
        Drawbar9,     ///< 1'
        Leakage,      ///< every wheel heard faintly
        KeyClick,     ///< a random burst of level in a new note's first block
        Content,      ///< the wheel data's path (text data under this key)
        NumParameters
    };
    static constexpr std::int32_t NumPublicParameters = 11;
    static constexpr std::int32_t pitchClasses = 12;
    static constexpr std::int32_t wheelsPerClass = 8;
    /** Wheel data recorded at more than this many times the output rate is refused. */
    static constexpr float largestRateFactor = 4.0f;

    TonewheelOrgan(kxDSP_Parent* parent, kxStreamInfo* info);
    ~TonewheelOrgan() override;

    /** Content: loads wheel data through the patch's content manager; true when it
        loaded and its tables lie inside it. A refused file keeps the previous data
        playing but reports no name any more. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** Restarts the generator: ring sized for one block, notes, matrix and phases cleared. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Adds the generator to the first two outputs; silence without wheel data. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Channel 1 only: notes, bend, controllers 120 and 123. */
    bool midiEvent(const void* event) override;
    /** Releases replaced wheel data. */
    void idle() override;
    void setParameter(std::int64_t index, float value) override;

    /** Whether bytes hold wheel data whose tables lie inside them (rate not checked). */
    static bool isValidWheelData(const std::uint8_t* bytes, std::int32_t size) noexcept;

    std::int32_t getLeakage() const noexcept { return leakage; }
    std::int32_t getAmplitude(std::int32_t pitchClass, std::int32_t wheel) const noexcept
    {
        return matrix[pitchClass][wheel];
    }
    float getBendFactor() const noexcept { return bendFactor; }
    float getRateFactor() const noexcept { return rateFactor; }
    std::int32_t getRingSize() const noexcept { return ring.length(); }
    const HeldNotes& getHeldNotes() const noexcept { return heldNotes; }

private:
    struct Tables
    {
        const std::int16_t* start[pitchClasses] = {};
        std::int32_t length[pitchClasses] = {};
        float logRate = 0.0f;
    };
    static Tables readTables(const Q7ContentItem* item) noexcept;
    void updateRateFactor() noexcept;
    void rebuildMatrix() noexcept;
    bool generate(float* out, std::int32_t k) noexcept;
    float readRing(float step) noexcept;

    HeldNotes heldNotes;
    std::int32_t drawbars[9] = {};
    std::int32_t leakage = 0;
    float keyClick = 0.0f;
    std::int32_t matrix[pitchClasses][wheelsPerClass] = {};
    bool matrixStale = false;
    std::int32_t notesSeen = -1; ///< the held notes' change count at the last rebuild
    bool clickedNotes[128] = {}; ///< pressed since the last rebuild: clicked once
    std::int32_t phases[pitchClasses] = {};

    SwappedContent wheelData;
    const Q7ContentItem* playing = nullptr; ///< audio: the data the phases belong to
    Tables tables;
    bool reportName = false; ///< host: the last load succeeded
    float rateFactor = 1.0f;
    float bendFactor = 1.0f;

    DelayLineBuffer ring;
    std::int32_t writeIndex = 0;
    std::int32_t readIndex = 0;
    float fraction = 0.0f;
    float previous = 0.0f;
};

} // namespace Fenn::Q7M
