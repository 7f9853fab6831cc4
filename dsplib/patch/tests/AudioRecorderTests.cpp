// The bar-locked loop recorder: recording, stopping at the bar line, looping, its
// overview for a display and its WAV export into the session folder.
#include "dsplib/patch/utility/AudioRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/samples/SampleFile.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using Fenn::Q7M::Testing::MemoryFileSystem;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7PatchBench;

namespace {

using TestSupport::rate;
constexpr std::int64_t recorderBlock = 512;
// Not a multiple of the block size: 172 blocks reach sample 88064, so the first bar line falls 136
// samples into the next block. The recorder therefore has to switch between recording and looping
// in the middle of a block.
constexpr std::int64_t barFrames = 88200; // 4 beats at 120 per minute

/** A signal that names its own sample: the loop's origin can be read off it. */
float ramp(std::int64_t i)
{
    // The values run from 1e-6 to 0.1 and repeat after 100000 samples, which is longer than a bar,
    // so within a bar no two samples are alike. Adding 1 keeps sample 0 apart from silence.
    return static_cast<float>(i % 100000 + 1) * 1e-6f;
}

float modeValue(AudioRecorder::ModeItem item)
{
    // The parameter takes a value from 0 to 1, so the item numbers 0, 1 and 2 become 0, 0.5 and 1.
    return static_cast<float>(item) / 2.0f;
}

class AudioRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files.setVariable("%Session", "/session");
        bench = std::make_unique<Q7PatchBench>();
        recorder = std::make_unique<AudioRecorder>(&bench->patch(), &bench->stream());
        recorder->setStreamInfo(&bench->stream());
        // The fixture plays the host's part here and tells the recorder of the tempo itself. A
        // test that changes the tempo later has to make this call again.
        recorder->tempoChanged(kxTempoChanged);
    }

    /** Renders whole blocks from the current sample on, the song position following;
        the input is left(i) and right(i). Answers the left output. */
    template <class Left, class Right>
    std::vector<float> render(std::int64_t frames, Left left, Right right)
    {
        std::vector<float> out;
        Q7AudioBuffer buffers(2, recorderBlock);
        // Rounds up to whole blocks, so a request for 1000 frames renders 1024. Tests that need
        // the true position read it from now and do not add up what they asked for.
        for (std::int64_t done = 0; done < frames; done += recorderBlock)
        {
            bench->stream().songPosition = static_cast<double>(now) * bench->stream().beatsPerSample;
            for (std::int64_t j = 0; j < recorderBlock; ++j)
            {
                // The recorder writes its output over this buffer, so the input is filled in again
                // for each block. It is computed from the absolute sample number, which lets a
                // test tell from an output sample when it was recorded.
                buffers.channel(0)[static_cast<std::size_t>(j)] = left(now + j);
                buffers.channel(1)[static_cast<std::size_t>(j)] = right(now + j);
            }
            std::uint64_t flags = 0;
            TestSupport::AllocationCounter counter;
            recorder->process(buffers.pointers(), buffers.pointers(), recorderBlock, &flags, 0);
            EXPECT_EQ(counter.allocations(), 0u);
            out.insert(out.end(), buffers.channel(0).begin(), buffers.channel(0).end());
            // The position carries on from one render call to the next, so successive calls form
            // one uninterrupted song.
            now += recorderBlock;
        }
        return out;
    }

    template <class Signal>
    std::vector<float> render(std::int64_t frames, Signal signal)
    {
        return render(frames, signal, signal);
    }

    std::vector<float> render(std::int64_t frames) { return render(frames, ramp); }

    // Answers a zero value when there is no data. The size check catches a key that is read as the
    // wrong type.
    template <class T>
    T read(AudioRecorder::DataKey key)
    {
        std::size_t size = 0;
        const void* data = recorder->getData(key, &size);
        EXPECT_EQ(size, sizeof(T));
        T value{};
        if (data)
            std::memcpy(&value, data, sizeof value);
        return value;
    }

    std::vector<std::uint32_t> overview()
    {
        std::size_t size = 0;
        const auto* data = static_cast<const std::uint32_t*>(recorder->getData(AudioRecorder::KeyOverview, &size));
        // The size is given in bytes, so 640 bytes make 160 points.
        return std::vector<std::uint32_t>(data, data + size / sizeof(std::uint32_t));
    }

    bool save(const std::string& name)
    {
        // The length includes the terminating NUL, which the recorder must not take as part of the
        // name.
        return recorder->setData(AudioRecorder::KeySave, name.c_str(), name.size() + 1);
    }

    // Parses the saved bytes with the sample reader, so a test judges the file as a loader would
    // see it. A failed read is recorded as a test failure, but the sample is still returned.
    std::unique_ptr<Sample> readBack(const std::string& path)
    {
        auto file = MemoryFileSystem::openBytes(files.bytesOf(path));
        auto sample = std::make_unique<Sample>(path.c_str());
        SampleFile reader;
        EXPECT_TRUE(reader.read(sample.get(), file.get(), 64, static_cast<std::int64_t>(files.bytesOf(path).size()),
                                true, 0.0f));
        return sample;
    }

    // Declared first, so the file system is there before the recorder is made and is destroyed
    // after both the recorder and the bench.
    MemoryFileSystem files;
    std::unique_ptr<Q7PatchBench> bench;
    std::unique_ptr<AudioRecorder> recorder;
    std::int64_t now = 0;
};

} // namespace

TEST_F(AudioRecorderTest, TheRingHoldsSixteenSecondsOfStereo)
{
    // The length counts single samples of both channels: 16 * 44100 * 2 = 1411200. Record
    // positions are counted the same way, which is why the tests halve them to get frames.
    EXPECT_EQ(recorder->getRingLength(), 1411200);
    bench->stream().setSampleRate(48000.0f);
    // The new rate reaches the ring through this call: 16 * 48000 * 2 = 1536000.
    recorder->setStreamInfo(&bench->stream());
    EXPECT_EQ(recorder->getRingLength(), 1536000);
}

TEST_F(AudioRecorderTest, PlayInTheMiddleOfABarRecordsToTheBarLineThenLoopsTheLastBars)
{
    recorder->setParameter(AudioRecorder::Bars, 0.0f); // one bar
    const auto recorded = render(3 * barFrames / 2);
    for (std::size_t i = 0; i < recorded.size(); i += 997)
        ASSERT_EQ(recorded[i], ramp(static_cast<std::int64_t>(i))) << "recording passes the input";
    EXPECT_EQ(read<float>(AudioRecorder::KeyPlayPosition), -1.0f);

    recorder->setParameter(AudioRecorder::Mode, modeValue(AudioRecorder::Play));
    // The render above was rounded up to 132608 frames, so Play is chosen in the middle of the
    // second bar and recording has to go on to the bar line near 176400.
    const std::int64_t from = now;
    const auto out = render(3 * barFrames);
    const std::int64_t stop = recorder->getRecordPosition() / 2;
    EXPECT_NEAR(static_cast<double>(stop), 2.0 * barFrames, 1.0) << "recording went on to the bar line";
    for (std::int64_t i = from; i < stop; i += 101)
        ASSERT_EQ(out[static_cast<std::size_t>(i - from)], ramp(i)) << i;
    // From the bar line on the last bar plays, again and again; the input is not heard.
    for (std::int64_t i = stop; i < from + 3 * barFrames; i += 101)
        ASSERT_EQ(out[static_cast<std::size_t>(i - from)], ramp(stop - barFrames + (i - stop) % barFrames)) << i;
    EXPECT_TRUE(recorder->isPlaying());
}

TEST_F(AudioRecorderTest, ThePlayPositionRunsFromZeroToOneThroughTheLoop)
{
    recorder->setParameter(AudioRecorder::Bars, 0.0f);
    render(barFrames + 1000);
    recorder->setParameter(AudioRecorder::Mode, modeValue(AudioRecorder::Play));
    // The two renders are rounded up to 89600 and 87552 frames and end at 177152. That is 752
    // frames past the bar line at 176400, or about 0.0085 of the loop, just under the limit
    // checked next.
    render(barFrames - 1000 + 64); // to just past the bar line
    EXPECT_LT(read<float>(AudioRecorder::KeyPlayPosition), 0.01f);
    render(barFrames / 2);
    // The loop began where recording stopped, so the frames played are the current position less
    // that point. Here they come to about 45296, or 0.514 of a bar.
    const double played = static_cast<double>(now - recorder->getRecordPosition() / 2);
    EXPECT_NEAR(read<float>(AudioRecorder::KeyPlayPosition), played / barFrames, 1e-3);
    EXPECT_NEAR(played / barFrames, 0.5, 0.02);
    recorder->setParameter(AudioRecorder::Mode, modeValue(AudioRecorder::Pause));
    render(recorderBlock);
    EXPECT_EQ(read<float>(AudioRecorder::KeyPlayPosition), -1.0f) << "paused";
}

TEST_F(AudioRecorderTest, RecordAfterAStopClearsTheLoopAndRecordsAfresh)
{
    recorder->setParameter(AudioRecorder::Bars, 0.0f);
    render(barFrames / 2);
    recorder->setParameter(AudioRecorder::Mode, modeValue(AudioRecorder::Play));
    render(barFrames);
    recorder->setParameter(AudioRecorder::Mode, modeValue(AudioRecorder::Record));
    // From here on the input is silence, so a ramp value in the output could come from nowhere but
    // the earlier recording.
    const auto out = render(recorderBlock, [](std::int64_t) { return 0.0f; });
    EXPECT_EQ(out.back(), 0.0f) << "recording again: the input is heard";
    recorder->setParameter(AudioRecorder::Mode, modeValue(AudioRecorder::Pause));
    recorder->setParameter(AudioRecorder::Mode, modeValue(AudioRecorder::Play));
    const auto looped = render(2 * barFrames, [](std::int64_t) { return 0.0f; });
    // The ramp has no zero in it, so a single sample left over from the old loop would lift the
    // peak above zero.
    EXPECT_EQ(TestSupport::Q7Signals::peak(looped), 0.0f) << "the old loop is gone";
}

TEST_F(AudioRecorderTest, AFullScaleSignalReachesTheTopOfTheOverview)
{
    const std::int32_t before = read<std::int32_t>(AudioRecorder::KeyOverviewCounter);
    render(barFrames, [](std::int64_t) { return 1.0f; });
    // One bar is 88200 samples and so fills about 80 points. Asking for more than 50 leaves room
    // for where the points happen to start.
    EXPECT_GT(read<std::int32_t>(AudioRecorder::KeyOverviewCounter), before + 50)
        << "two bars shown: a point per 1102 samples";
    const auto points = overview();
    ASSERT_EQ(points.size(), 160u);
    // A point packs two 16-bit values into one word. The upper one reaches 32767 for an input of
    // 1.0.
    EXPECT_GT(std::count_if(points.begin(), points.end(), [](std::uint32_t p) { return (p >> 16) == 32767u; }), 50);
}

TEST_F(AudioRecorderTest, InContinuousModeTheOverviewShowsTheNewestPoints)
{
    recorder->setParameter(AudioRecorder::OverviewScrollMode, 1.0f);
    render(3 * barFrames / 2, [](std::int64_t) { return 1.0f; });
    render(barFrames / 2, [](std::int64_t) { return 0.0f; });
    const auto points = overview();
    ASSERT_EQ(points.size(), 160u);
    // Two bars across 160 points: the last half bar of silence is the last 40 points.
    for (std::size_t i = 125; i < 160; ++i)
        EXPECT_EQ(points[i], 0u) << i;
    // The change to silence lies near point 120. Points 110 to 124 are left out because rendering
    // in whole blocks shifts that edge a little.
    for (std::size_t i = 20; i < 110; ++i)
        EXPECT_EQ(points[i] >> 16, 32767u) << i;
}

TEST_F(AudioRecorderTest, TheOverviewWidthIsTakenOnlyWithinWhatTheArraysHold)
{
    struct Case
    {
        std::int32_t width;
        bool taken;
        const char* reason;
    };
    const Case cases[] = {
        {320, true, "the widest view the arrays hold"},
        {1, true, "one point"},
        {321, false, "past the arrays"},
        {0, false, "an empty view"},
        {-5, false, "a negative width"},
    };
    for (const Case& c : cases)
    {
        // Read before the attempt, because a refused width must leave the former one in force. The
        // cases build on each other: 320 is followed by 1, and the three refusals after it must
        // all leave 1 standing.
        const std::int32_t was = recorder->getOverviewWidth();
        EXPECT_EQ(recorder->setData(AudioRecorder::KeyOverviewWidth, &c.width, sizeof c.width), c.taken) << c.reason;
        EXPECT_EQ(recorder->getOverviewWidth(), c.taken ? c.width : was) << c.reason;
        // Recording goes on after each change, so the new width is put to use before the size is
        // compared: 1280 bytes for 320 points, 4 bytes for one.
        render(barFrames / 4, [](std::int64_t) { return 1.0f; });
        std::size_t size = 0;
        recorder->getData(AudioRecorder::KeyOverview, &size);
        EXPECT_EQ(size, 4u * static_cast<std::size_t>(recorder->getOverviewWidth())) << c.reason;
    }
    // The value 100 would be in range; it is the length of two bytes instead of four that has it
    // refused.
    const std::int16_t wrongSize = 100;
    EXPECT_FALSE(recorder->setData(AudioRecorder::KeyOverviewWidth, &wrongSize, sizeof wrongSize));
}

TEST_F(AudioRecorderTest, ASavedLoopReadsBackAs24BitWithItsTempo)
{
    // bars = 2: the two whole bars before the bar being recorded
    render(5 * barFrames / 2, ramp, [](std::int64_t i) { return -ramp(i); });
    ASSERT_TRUE(save("loop.wav"));
    ASSERT_TRUE(files.exists("/session/loop.wav"));
    const auto sample = readBack("/session/loop.wav");
    EXPECT_EQ(sample->fileBitDepth, 24);
    EXPECT_EQ(sample->channels, 2);
    EXPECT_EQ(sample->frames, 2 * barFrames);
    EXPECT_EQ(sample->sampleRate, rate);
    EXPECT_EQ(sample->tempo, 120.0f);
    const float* data = sample->floatData();
    for (std::int64_t i = 0; i < 2 * barFrames; i += 1009)
    {
        // One step of a 24-bit sample is about 1.2e-7, so the tolerance leaves room for the
        // rounding of the file format.
        EXPECT_NEAR(data[2 * i], ramp(i), 1e-6f) << i;
        EXPECT_NEAR(data[2 * i + 1], -ramp(i), 1e-6f) << i;
    }
}

TEST_F(AudioRecorderTest, AtASlowTempoTheLoopIsShortenedToFitTheRing)
{
    bench->stream().setTempo(50.0); // a bar of 4.8 s: four bars would exceed the ring
    recorder->tempoChanged(kxTempoChanged);
    recorder->setParameter(AudioRecorder::Bars, 1.0f);
    // One block is enough: the length of the saved file follows from the bars and the tempo, not
    // from how much has been recorded.
    render(recorderBlock);
    ASSERT_TRUE(save("slow.wav"));
    // Four bars would take 19.2 seconds and the ring holds 16. The length drops to two bars of
    // 211680 frames, although three, at 14.4 seconds, would fit as well.
    EXPECT_EQ(readBack("/session/slow.wav")->frames, 2 * 211680) << "two bars";
}

TEST_F(AudioRecorderTest, SavesStayInsideTheSessionFolder)
{
    struct Case
    {
        const char* name;
        const char* path; ///< "" when refused
        const char* reason;
    };
    // Comparing the beginning of the text is not enough, since "/sessions" also begins with
    // "/session": the match has to end at a folder boundary. The dot component is refused even
    // though it would stay inside the folder.
    const Case cases[] = {
        {"loop.wav", "/session/loop.wav", "a plain name goes into the session folder"},
        {"takes/a.wav", "/session/takes/a.wav", "a sub-folder of it too"},
        {"/session/takes/b.wav", "/session/takes/b.wav", "an absolute path inside it"},
        {"../a.wav", "", "a name that climbs out"},
        {"takes/../../a.wav", "", "a name that climbs out on the way"},
        {"/etc/a.wav", "", "an absolute path elsewhere"},
        {"/sessions/a.wav", "", "a folder that only begins like it"},
        {"/session/../a.wav", "", "an absolute path that climbs out"},
        {"./a.wav", "", "a dot component"},
        {"", "", "no name"},
    };
    render(barFrames + recorderBlock);
    for (const Case& c : cases)
    {
        EXPECT_EQ(recorder->resolveSavePath(c.name), c.path) << c.reason;
        // An empty expected path stands for a refusal, so the same column also gives the result
        // that save must return.
        EXPECT_EQ(save(c.name), *c.path != '\0') << c.reason;
        if (*c.path != '\0')
        {
            EXPECT_TRUE(files.exists(c.path)) << c.reason;
        }
    }
    // The names that climb out would all have ended up here, so this checks that a refusal also
    // leaves no file behind.
    EXPECT_FALSE(files.exists("/a.wav"));
    EXPECT_FALSE(files.exists("/etc/a.wav"));
}

TEST_F(AudioRecorderTest, TheSavedNameIsExactlyTheBytesGivenEndedAtTheFirstNul)
{
    render(barFrames + recorderBlock);
    const char text[] = "loop.wavEXTRA";
    // The eight bytes are exactly "loop.wav". The text after them is still part of the array and
    // must not find its way into the name.
    EXPECT_TRUE(recorder->setData(AudioRecorder::KeySave, text, 8)) << "no terminator needed";
    EXPECT_TRUE(files.exists("/session/loop.wav"));
    // The array goes on after the inner NUL, and its full size is passed. The name must still end
    // after five characters.
    const char early[] = "a.wav\0/etc/b.wav";
    EXPECT_TRUE(recorder->setData(AudioRecorder::KeySave, early, sizeof early));
    EXPECT_TRUE(files.exists("/session/a.wav"));
    EXPECT_FALSE(recorder->setData(AudioRecorder::KeySave, text, 0)) << "an empty name";
    EXPECT_FALSE(recorder->setData(AudioRecorder::KeySave, nullptr, 8));
    EXPECT_FALSE(recorder->setData(AudioRecorder::KeySave, "\0x", 2)) << "a name that ends before it begins";
}

TEST(AudioRecorderWithoutSessionTest, WithoutASessionFolderNothingIsSaved)
{
    // The file system is in place, but "%Session" is not set, so the recorder has no folder to
    // save into.
    MemoryFileSystem files;
    Q7PatchBench bench;
    AudioRecorder recorder(&bench.patch(), &bench.stream());
    recorder.setStreamInfo(&bench.stream());
    const char name[] = "loop.wav";
    EXPECT_FALSE(recorder.setData(AudioRecorder::KeySave, name, sizeof name));
    // Built with neither patch nor stream and given its stream information afterwards, it must
    // refuse to save as well.
    AudioRecorder alone(nullptr, nullptr);
    alone.setStreamInfo(&bench.stream());
    EXPECT_FALSE(alone.setData(AudioRecorder::KeySave, name, sizeof name)) << "outside a patch";
}
