#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsplib/core/Q7Effect.h"
#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/pitch/Chromagram.h"

namespace Fenn::Q7M {

/**
    Names the chord being played. The audio passes through unchanged; a mono sum,
    low-passed and decimated to about 8 kHz, is analysed in 2048-point frames that
    overlap by half (every 1024 decimated samples, about 128 ms). Each frame with sound
    in it gives one log line: twelve digits 0..9, the pitch-class energies from C up,
    then the chord ("... Am"). No parameters.

    Threads: process runs on the audio thread and only queues the finished lines (a
    small lock-free ring, latest lines dropped when it is full); idle, off the audio
    thread, hands them to the library log.
*/
class ChordDisplay : public Q7Effect
{
public:
    static constexpr int frameSize = 2048;
    /** Finished lines process can queue before idle collects them. */
    static constexpr int pendingLines = 16;
    /** Longest line: twelve digits, a blank, a chord name and "m". */
    static constexpr int lineSize = 24;

    ChordDisplay(kxDSP_Parent* parent, kxStreamInfo* info);
    ~ChordDisplay() override;

    /** Decimation for the new rate (at least 1), both frames and the filter cleared. */
    bool setStreamInfo(kxStreamInfo* info) override;

    /** Copies inputs 0 and 1 to outputs 0 and 1 and analyses their sum. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Sends the queued lines to the library log, oldest first. */
    void idle() override;

    std::int32_t getDecimationFactor() const noexcept { return decimation; }
    float getDecimatedRate() const noexcept { return decimatedRate; }
    /** Frames analysed so far (lines dropped from a full queue count too). */
    std::int32_t getAnalysisCount() const noexcept { return analysisCount; }

private:
    /** One overlapping frame being filled. */
    struct Frame
    {
        std::array<float, 2 * frameSize> data; ///< interleaved real, imaginary
        std::int32_t position;
        float peak;
    };

    void resetAnalysis() noexcept;
    void write(Frame& frame, float sample) noexcept;
    void analyse(Frame& frame) noexcept;
    void queueLine(const char* line) noexcept;

    BandSplitter splitter;
    Chromagram chromagram{Chromagram::numClasses};
    std::array<float, frameSize> window;
    Frame frameA;
    Frame frameB;
    std::int32_t decimation = 1;
    std::int32_t decimationCounter = 1;
    float decimatedRate = 0.0f;
    std::int32_t analysisCount = 0;

    std::array<std::array<char, lineSize>, pendingLines> lines;
    std::atomic<std::uint32_t> linesWritten{0}; ///< advanced by process
    std::atomic<std::uint32_t> linesRead{0};    ///< advanced by idle
};

} // namespace Fenn::Q7M
