// SFZ and HALion sample maps: opcodes, note names, region order, sample lookup, and
// maps that try to reach outside their folder or lie about their sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/maps/SampleMap.h"
#include "dsplib/patch/maps/SampleMapHalion.h"
#include "dsplib/patch/maps/SampleMapSFZ.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"

using namespace Fenn::Q7M;
using namespace Fenn::Q7M::Testing;

namespace {

// Stores small waves and the text of a map in the memory file system, then loads the map through
// the content manager. A test holds at most one map at a time: loadMap keeps its pointer in map,
// and TearDown releases it.
class SampleMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests tell these waves apart by path alone. /secret.wav lies beside /maps, not in
        // it, so a map that climbed out would find a real file there, and a null result shows a
        // refusal, not a missing file.
        for (const char* name :
             {"/maps/a.wav", "/maps/b c.wav", "/maps/x0.wav", "/maps/samples/s.wav", "/maps/kit/t.wav", "/secret.wav"})
            files.add(name, wav16({1, 2, 3, 4}));
    }

    /** The map loaded from text stored as path; absent when it has no region. */
    SampleMap* loadMap(const std::string& path, const std::string& text)
    {
        files.add(path, text);
        // This replaces the pointer that TearDown releases. A test that got a map and wants to
        // load another must first release it and set map to null, as the loop over cut files does.
        map = content::load(&manager, path.c_str(), false, false);
        return static_cast<SampleMap*>(map);
    }

    void TearDown() override
    {
        if (map)
            map->release();
    }

    std::vector<const SampleMapRegion*> regionsOf(const SampleMap* m) const
    {
        std::vector<const SampleMapRegion*> list;
        // The regions form a linked list that belongs to the map, so the collected pointers are
        // valid only until the map is released.
        for (const SampleMapRegion* r = m->getRegions(); r; r = r->next.get())
            list.push_back(r);
        return list;
    }

    MemoryFileSystem files;
    Q7ContentManager manager;
    Q7ContentItem* map = nullptr;
};

} // namespace

TEST(SampleMapSFZTest, NoteNamesAndDecimalsAreReadAsSfzWritesThem)
{
    struct NoteCase
    {
        const char* text;
        std::int32_t note;
        const char* why;
    };
    // A key is 12 x (octave + 1) plus the semitone within the octave: g2 is 12 x 3 + 7 = 43 and
    // a-1 is 0 + 9. For cb4 the semitone wraps to 11 while the octave stays 4, giving 60 + 11 =
    // 71, not 59.
    const NoteCase notes[] = {
        {"c#4", 61, "a sharp"},
        {"db4", 61, "the same key as a flat"},
        {"g2", 43, "octave 2"},
        {"cb4", 71, "c flat stays in its octave number"},
        {"61", 61, "a plain number"},
        {"c4", 60, "middle c"},
        {"a-1", 9, "a minus inside the octave"},
        {"C4", 60, "upper case letter"},
    };
    for (const NoteCase& c : notes)
    {
        std::int64_t consumed = 0;
        EXPECT_EQ(SampleMapSFZ::readNote(c.text, static_cast<std::int64_t>(std::strlen(c.text)), &consumed), c.note)
            << c.why;
    }
    std::int64_t consumed = 0;
    EXPECT_FLOAT_EQ(SampleMapSFZ::readDecimal("-12.5 ", 6, &consumed), -12.5f);
    EXPECT_EQ(consumed, 5);
    // The digits add up as 1 + 2/10 + 3/1000, because the second point uses up the hundredths
    // place without ending the number.
    EXPECT_FLOAT_EQ(SampleMapSFZ::readDecimal("1.2.3", 5, &consumed), 1.203f) << "a second point skips a place";
    SampleMapSFZ::readDecimal("x", 1, &consumed);
    // A count of zero is how a caller can tell that no number was there.
    EXPECT_EQ(consumed, 0);
}

TEST_F(SampleMapTest, ASampleOpcodeAloneCoversEverything)
{
    // There is no <region> header here, yet the lone opcode must still make a region. Its sample
    // name is resolved against the folder of the map.
    SampleMap* m = loadMap("/maps/one.sfz", "sample=a.wav\n");
    ASSERT_NE(m, nullptr);
    const auto regions = regionsOf(m);
    ASSERT_EQ(regions.size(), 1u);
    const SampleMapRegion& r = *regions[0];
    EXPECT_EQ(r.lowKey, 0);
    EXPECT_EQ(r.highKey, 127);
    EXPECT_EQ(r.highVelocity, 127);
    EXPECT_EQ(r.rootKey, 60);
    EXPECT_EQ(r.gain, 1.0f);
    EXPECT_EQ(r.tune, 0.0f);
    EXPECT_STREQ(r.sample->getPath(), "/maps/a.wav");
    EXPECT_EQ(m->findRegion(100, 100), &r);
}

TEST_F(SampleMapTest, GroupsAndRegionsCombineTheirOpcodes)
{
    SampleMap* m = loadMap("/maps/g.sfz",
                           "<group> lokey=36 tune=-12.5 volume=-6\n"
                           "<region> sample=a.wav\n"
                           "<region> sample=a.wav hikey=40 pitch_keytrack=0 transpose=2\n"
                           "// <region> sample=a.wav\n");
    ASSERT_NE(m, nullptr);
    const auto r = regionsOf(m);
    ASSERT_EQ(r.size(), 2u) << "a commented line adds nothing";
    EXPECT_EQ(r[0]->lowKey, 36);
    EXPECT_EQ(r[0]->highKey, 127);
    // SFZ gives tune in cents and the region holds semitones, so -12.5 becomes -0.125. The volume
    // of -6 dB becomes a factor of 10^(-6/20), about 0.501.
    EXPECT_FLOAT_EQ(r[0]->tune, -0.125f);
    EXPECT_NEAR(r[0]->gain, 0.501f, 0.001f);
    EXPECT_EQ(r[1]->lowKey, 36);
    EXPECT_EQ(r[1]->highKey, 40);
    EXPECT_EQ(r[1]->rootKey, 0) << "no key tracking";
    // The region's transpose adds to the tune it inherits from the group: 2 - 0.125 = 1.875.
    EXPECT_FLOAT_EQ(r[1]->tune, 1.875f);
    // Key 38 lies in both regions, 36 to 127 and 36 to 40, so the first in the list wins. Key 20
    // lies below both.
    EXPECT_EQ(m->findRegion(38, 64), r[0]) << "equal lowest keys keep their file order";
    EXPECT_EQ(m->findRegion(20, 64), nullptr);
}

TEST_F(SampleMapTest, RegionsAreOrderedByLowestKeyThenVelocity)
{
    // The file lists the regions in exactly the reverse of the expected order, so the checks pass
    // only if the loader sorts them.
    SampleMap* m = loadMap("/maps/o.sfz",
                           "<region> sample=a.wav lokey=50\n<region> sample=a.wav lokey=10 lovel=64\n"
                           "<region> sample=a.wav lokey=10\n");
    ASSERT_NE(m, nullptr);
    const auto r = regionsOf(m);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0]->lowVelocity, 0);
    EXPECT_EQ(r[1]->lowVelocity, 64);
    EXPECT_EQ(r[2]->lowKey, 50);
}

TEST_F(SampleMapTest, SampleNamesMayHoldSpacesAndDigits)
{
    SampleMap* spaced = loadMap("/maps/s.sfz", "<region> sample=b c.wav lokey=5\n<region> sample=x0.wav\n");
    ASSERT_NE(spaced, nullptr);
    const auto r = regionsOf(spaced);
    ASSERT_EQ(r.size(), 2u);
    // The second region of the file comes first in the list, since its lowest key defaults to 0
    // and the other one starts at 5.
    EXPECT_STREQ(r[0]->sample->getPath(), "/maps/x0.wav");
    EXPECT_STREQ(r[1]->sample->getPath(), "/maps/b c.wav") << "the name ends before the next opcode's space";
    EXPECT_EQ(r[1]->lowKey, 5);
}

TEST_F(SampleMapTest, AnSfzMapReachesNoFileOutsideItsFolder)
{
    // Three ways out are tried: a parent folder, an absolute path and a drive letter. The first
    // two both lead to the /secret.wav that SetUp stored.
    EXPECT_EQ(
        loadMap("/maps/escape.SFZ", "sample=../secret.wav\n<region> sample=/secret.wav\n<region> sample=C:/x.wav\n"),
        nullptr)
        << "no region outside the folder: no map";
    EXPECT_EQ(loadMap("/maps/none.sfz", "sample=missing.wav\n"), nullptr) << "a map without a loadable sample";
    EXPECT_NE(loadMap("/maps/upper.SFZ", "sample=kit/t.wav\n"), nullptr) << "sub-folders are fine, upper-case .SFZ too";
}

namespace {

/** A HALion program with one sample entry of version 4111 or later. */
std::string halionProgram(const std::string& storedPath, std::uint8_t highVelocity, double gain, int payloadPad = 200)
{
    std::string entry = be32(4111) + be32(0) + storedPath + '\0' + "name" + '\0';
    // The fixed fields start right after the two zero-terminated strings, so their offsets count
    // from here and hold for any path length.
    const std::size_t b = entry.size();
    std::string fields(56, '\0');
    entry += fields;
    entry.replace(b, 8, beDouble(gain));
    entry.replace(b + 39, 1, 1, '\x40');      // root key 64
    entry.replace(b + 40, 4, be32(5));        // octave
    entry.replace(b + 44, 4, be32(1));        // semitones
    entry.replace(b + 48, 4, beFloat(0.25f)); // fine
    entry += std::string(static_cast<std::size_t>(payloadPad), '\0');
    // The key and velocity bytes are placed by their distance from the end of the entry. With the
    // default padding of 200 they fall at padding bytes 45 to 57; a payloadPad below 155 would let
    // them overwrite the fields written above.
    const std::size_t p = entry.size();
    entry[p - 155] = 10;
    entry[p - 151] = 20;
    entry[p - 147] = 1;
    entry[p - 143] = static_cast<char>(highVelocity);
    std::string program = std::string(60, '\0') + "HaPa" + be32(0);
    program += "HaSm" + be32(static_cast<std::uint32_t>(entry.size())) + entry;
    program += std::string(1100, '\0'); // records within the last 1000 bytes are not read
    return program;
}

} // namespace

TEST_F(SampleMapTest, AHalionEntryIsFoundInTheMapsFolderWhenItsOwnHasMoved)
{
    SampleMap* m = loadMap("/maps/prog.fxp", halionProgram("C:\\Old\\Place\\Samples\\s.wav", 100, 1.0));
    ASSERT_NE(m, nullptr);
    const auto r = regionsOf(m);
    ASSERT_EQ(r.size(), 1u);
    // The stored folder does not exist here. The last folder and the file name are looked up under
    // /maps instead, and the entry's "Samples" still finds "samples".
    EXPECT_STREQ(r[0]->sample->getPath(), "/maps/samples/s.wav");
    EXPECT_EQ(r[0]->rootKey, 64);
    EXPECT_FLOAT_EQ(r[0]->tune, 0.5f) << "12 (5 - 5) + 1 + 2 x 0.25 - 1";
    EXPECT_EQ(r[0]->lowKey, 10);
    EXPECT_EQ(r[0]->highKey, 20);
    EXPECT_EQ(r[0]->highVelocity, 100);
}

TEST_F(SampleMapTest, HalionEntriesThatAreSilentOrDamagedAreDropped)
{
    // The wave kit/t.wav exists and the same entry is otherwise complete, so the zero alone causes
    // the drop, here and in the gain case.
    EXPECT_EQ(loadMap("/maps/v0.fxp", halionProgram("kit/t.wav", 0, 1.0)), nullptr) << "highest velocity 0";
    EXPECT_EQ(loadMap("/maps/g0.fxp", halionProgram("kit/t.wav", 100, 0.0)), nullptr) << "gain 0";
    EXPECT_EQ(loadMap("/maps/up.fxp", halionProgram("../../secret.wav", 100, 1.0)), nullptr) << "climbing out";

    // Short payloads: the key bytes would lie before the payload's start.
    std::string shortEntry = std::string(60, '\0') + "HaPa" + be32(0) + "HaSm" + be32(40) + be32(4111) + be32(0) +
                             "kit/t.wav" + '\0' + "n" + '\0' + std::string(18, '\0') + std::string(1100, '\0');
    // The payload claims 40 bytes, while the first key byte sits 155 before the payload's end,
    // which would be 115 bytes ahead of its start.
    EXPECT_EQ(loadMap("/maps/short.fxp", shortEntry), nullptr);
    // A path without its zero byte inside the payload.
    std::string endless = std::string(60, '\0') + "HaPa" + be32(0) + "HaSm" + be32(12) + be32(1) + be32(0) + "abcd" +
                          std::string(1100, 'z');
    // The 12 bytes hold two numbers and "abcd". The filler has no zero byte either, so a search
    // that ignored the payload length would run through the rest of the file.
    EXPECT_EQ(loadMap("/maps/endless.fxp", endless), nullptr);
    // A header length and record lengths that point past the file.
    EXPECT_EQ(loadMap("/maps/far.fxp", std::string(60, '\0') + "HaPa" + be32(0xFFFFFFF0) + std::string(2000, '\0')),
              nullptr);
    // Read as a signed 32-bit number, 0xFFFFFFF0 is -16, so a careless sum of offset and length
    // could land backwards and pass a bounds check.
    EXPECT_EQ(loadMap("/maps/rec.fxp",
                      std::string(60, '\0') + "HaPa" + be32(0) + "HaSm" + be32(0xFFFFFFF0) + std::string(2000, '\x01')),
              nullptr);

    const std::string good = halionProgram("kit/t.wav", 100, 1.0);
    // Cuts the program at every third length, from empty to nearly whole. Either result is
    // accepted; the point is that no cut makes the loader read past the data.
    for (std::size_t n = 0; n < good.size(); n += 3)
        if (SampleMap* m = loadMap("/maps/cut.fxp", good.substr(0, n)))
        {
            m->release();
            // Without this, TearDown would release the same map a second time if the later cuts
            // give none.
            map = nullptr;
        }
}
