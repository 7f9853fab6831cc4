#pragma once

#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

class Q7ContentItem;
class Q7ContentManager;

/** A 16-bit recording of the drum's noise content: interleaved frames of one or two channels. */
struct DrumBand
{
    const std::int16_t* data = nullptr;
    std::int32_t frames = 0;
    std::int32_t channels = 0;

    /** The value of channel 0 or 1 at frame (a one-channel band answers its channel for both). */
    std::int16_t at(std::int32_t frame, std::int32_t channel) const noexcept
    {
        return data[frame * channels + (channel < channels ? channel : 0)];
    }
};

/**
    A read position on a band: linear interpolation between a frame and the next, a
    step in frames per output sample, and at the end either a wrap (looping) or the
    finished state, in which it yields +-1e-8 by turns (a faint signal that keeps the
    filters behind it out of denormal numbers). An empty band is finished at once.
*/
class DrumBandReader
{
public:
    /** Reads length frames of band (at most its frames) from position on. */
    void start(const DrumBand* band, std::int32_t length, float position, float step, bool looping) noexcept;

    void setStep(float newStep) noexcept { step = newStep; }
    bool isFinished() const noexcept { return finished; }

    /** The frames around the position and the fraction between them; false when finished. */
    bool point(std::int32_t& frame, std::int32_t& next, float& fraction) const noexcept;

    /** Moves by the step, wrapping or finishing at the end. */
    void advance() noexcept;

    /** Both channels at the position (scaled to +-1), then advance. */
    void nextFrame(float& left, float& right) noexcept;

    /** Channel 0 at the position (scaled to +-1), then advance. */
    float nextLeft() noexcept;

    /** The finished reader's output: +-1e-8, the sign flipping on every call. */
    float silence() noexcept
    {
        tail = -tail;
        return tail;
    }

    const DrumBand* getBand() const noexcept { return band; }

private:
    const DrumBand* band = nullptr;
    float position = 0.0f;
    float step = 0.0f;
    std::int32_t length = 0;
    std::int32_t end = 0;
    bool looping = false;
    bool finished = true;
    float tail = 1e-8f;
};

/**
    The drum synthesizer's recorded content, loaded once from a content folder's
    "Noises" files through the patch's content manager: the 100 Hz band (the kick's
    rumble and the metallic module's noise), three sets of twelve noise bands from
    narrow to wide ("Noise", "OH909", "RD909") and the seven cymbal samples of the
    sample modules. Every file must be a 16-bit recording of one or two channels.

    Threads: built by load on a non-audio thread and then read-only; the instrument
    publishes it to the audio thread by atomic pointer and destroys it only when no
    voice can read it any more. Destruction releases every item.
*/
class DrumNoiseContent
{
public:
    static constexpr std::int32_t numBandSets = 3;
    static constexpr std::int32_t bandsPerSet = 12;
    static constexpr std::int32_t numCymbals = 7;
    static constexpr std::int32_t numItems = 1 + numBandSets * bandsPerSet + numCymbals;
    /** Frames each band set plays at most (the sets' recorded lengths). */
    static constexpr std::int32_t setFrames[numBandSets] = {88200, 45061, 56623};
    /** The longest folder text load takes: the folder and its longest file name fit 1024 bytes. */
    static constexpr std::int32_t maxFolderLength = 1000;

    ~DrumNoiseContent();

    DrumNoiseContent(const DrumNoiseContent&) = delete;
    DrumNoiseContent& operator=(const DrumNoiseContent&) = delete;

    /**
        Loads every file of noiseFolder (which ends in "/"), in order; the first file
        that does not load as a 16-bit sample stops the loading and is logged. Absent on
        failure, without a manager, or for a folder longer than maxFolderLength.
    */
    static std::unique_ptr<DrumNoiseContent> load(Q7ContentManager* manager, const char* noiseFolder);

    /** The 100 Hz band as consecutive values (its own frame count, one channel). */
    const DrumBand& rumble() const noexcept { return rumbleBand; }
    /** Band i (0..11) of set s (0..2). */
    const DrumBand* bandSet(std::int32_t s) const noexcept { return bands[s]; }
    /** Frames set s plays: its recorded length, or less when a band of it is shorter. */
    std::int32_t setLength(std::int32_t s) const noexcept { return setLengths[s]; }
    /** Cymbal sample i (0..6). */
    const DrumBand& cymbal(std::int32_t i) const noexcept { return cymbals[i]; }

private:
    DrumNoiseContent() = default;

    DrumBand rumbleBand;
    DrumBand bands[numBandSets][bandsPerSet];
    std::int32_t setLengths[numBandSets] = {};
    DrumBand cymbals[numCymbals];
    Q7ContentItem* items[numItems] = {};
    std::int32_t itemCount = 0;
};

} // namespace Fenn::Q7M
