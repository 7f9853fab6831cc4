#pragma once

// What the instrument tests share: the library's instruments in the shared registry,
// and benches sized for each instrument's voices.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/Q7InstrumentBench.h"
#include "dsplib/patch/voices/Q7Voice.h"
#include "dsplib/instruments/registry/LibraryInstruments.h"

namespace InstrumentTests {

/** Registers the library's instruments once per test program. */
inline void registerInstruments()
{
    static const bool registered = [] {
        Fenn::Q7M::registerLibraryInstruments(Fenn::Q7M::Q7Registry::shared());
        return true;
    }();
    (void)registered;
}

/** A patch bench whose pool holds voices records of voiceBytes. */
inline TestSupport::Q7PatchBenchSettings benchFor(std::size_t voiceBytes, std::int32_t voices = 16,
                                                  std::int32_t blockSize = 512)
{
    registerInstruments();
    TestSupport::Q7PatchBenchSettings s;
    s.voiceBytes = voiceBytes;
    s.voices = voices;
    s.blockSize = blockSize;
    return s;
}

/**
    One second of a sine of hz (a whole number of periods) at 44.1 kHz as a 16-bit mono
    WAVE file, recorded at key rootKey; with loop, the whole second loops, so that a
    note holds as long as its key.
*/
inline std::string sineWave(double hz, bool loop = false, std::int32_t rootKey = 69)
{
    using namespace Fenn::Q7M::Testing;
    std::vector<std::int16_t> values(44100);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int16_t>(
            std::lround(16000.0 * std::sin(2.0 * 3.14159265358979323846 * hz * static_cast<double>(i) / 44100.0)));
    // smpl: manufacturer, product, period, unity note, fraction, SMPTE format and offset,
    // loop count, sampler data; then one loop: cue, type, first and last frame, fraction, plays.
    std::string sampler = le32(0) + le32(0) + le32(22676) + le32(static_cast<std::uint32_t>(rootKey)) + le32(0) +
                          le32(0) + le32(0) + le32(loop ? 1 : 0) + le32(0);
    if (loop)
        sampler +=
            le32(0) + le32(0) + le32(0) + le32(static_cast<std::uint32_t>(values.size() - 1)) + le32(0) + le32(0);
    return ChunkFileBuilder::riff()
        .chunk("fmt ", wavFormat(1, 1, 44100, 16))
        .chunk("data", pcm16(values))
        .chunk("smpl", sampler)
        .bytes();
}

/** A short burst of noise (300 frames, 16-bit mono at 44.1 kHz), as a string's pluck. */
inline std::string noiseBurst()
{
    std::vector<std::int16_t> values(300);
    std::uint32_t x = 2463534242u;
    for (auto& v : values)
    {
        x = x * 1664525u + 1013904223u;
        v = static_cast<std::int16_t>(static_cast<std::int32_t>(x >> 16) - 32768);
    }
    return Fenn::Q7M::Testing::wav16(values);
}

/** Voices held by an instrument, counted along its list. */
template <class Instrument>
std::int32_t countVoices(const Instrument& instrument)
{
    std::int32_t n = 0;
    for (const Fenn::Q7M::Q7Voice* v = instrument.getFirstVoice(); v; v = v->nextInUser)
        ++n;
    return n;
}

} // namespace InstrumentTests
