#pragma once

// What the granular synthesizer's tests share: a content folder on disk with its sample
// list, and a bench playing the instrument with the folder given.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/instruments/granular/GranularSynth.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

namespace GranularTests {

using Fenn::Q7M::Granular::GranularSynth;

/** A temporary content folder, removed with the object. */
struct ContentFolder
{
    ContentFolder()
    {
        static int serial = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() / ("granular-" + std::string(info ? info->name() : "test") + "-" +
                                                         std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::create_directories(path);
    }
    ~ContentFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(path / name, std::ios::binary);
        out << bytes;
    }

    std::string text() const { return path.string(); }

    std::filesystem::path path;
};

/** Half a second of a 440 Hz sine at 44.1 kHz whose peak is peak (16-bit mono). */
inline std::string sineOfPeak(double peak, std::size_t frames = 22050)
{
    std::vector<std::int16_t> values(frames);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int16_t>(std::lround(
            32767.0 * peak * std::sin(2.0 * 3.14159265358979323846 * 440.0 * static_cast<double>(i) / 44100.0)));
    return Fenn::Q7M::Testing::wav16(values);
}

/** A folder with "list.txt" naming two samples: "Half" (peak 0.5) and "Full" (peak 1). */
inline void writeTwoSamples(const ContentFolder& folder)
{
    folder.write("list.txt", "Half|Full");
    folder.write("Half.wav", sineOfPeak(0.5));
    folder.write("Full.wav", sineOfPeak(1.0));
}

/** Gives the instrument its content folder (and so its sample list). */
inline void giveFolder(Fenn::Q7M::kxDSP& dsp, const ContentFolder& folder)
{
    const std::string text = folder.text();
    ASSERT_TRUE(dsp.setData(GranularSynth::ContentFolderKey, text.c_str(), text.size() + 1));
}

/** Names the sample and lets idle load it. */
inline bool loadSample(Fenn::Q7M::kxDSP& dsp, const std::string& name)
{
    const bool taken = dsp.setData(GranularSynth::SampleKey, name.c_str(), name.size() + 1);
    dsp.idle();
    return taken;
}

} // namespace GranularTests
