/*
 * These tests drive the registry that maps type names to a kind and an optional creator. A fresh
 * registry holds its whole built-in table with no creators; registering a class fills the creator
 * of its row, and createDSP then builds the object and writes the pointer, name, kind and MIDI
 * flags into a part record. The local effect classes stand for the hard cases, a constructor that
 * throws and a class wider than default alignment. Order matters in several tests, since an
 * earlier registration or lookup decides what a later call may still change.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>

#include "TestGainEffect.h"
#include "dsplib/core/Q7Registry.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using DspTest::TestGainEffect;

namespace {

// What a patch keeps of a part's DSP.
struct PartRecord
{
    // The initial values double as the "untouched" state: the failure tests look for these nulls
    // after a refused or failed creation.
    const char* typeName = nullptr;
    kxDSP* dsp = nullptr;
    std::int32_t kind = 0;
    bool wantsMidi = false;
    bool producesMidi = false;
};

// The base constructor has finished when the body throws, so C++ destroys the base part and its
// members. The storage of the object itself is a separate matter for whoever allocated it, which
// is what the throwing test measures.
class ThrowingEffect : public TestGainEffect
{
public:
    ThrowingEffect(kxDSP_Parent* parent, kxStreamInfo* info) : TestGainEffect(parent, info)
    {
        throw std::runtime_error("no memory for the delay line");
    }
};

class WideEffect : public TestGainEffect
{
public:
    using TestGainEffect::TestGainEffect;
    // One over-aligned member raises the alignment of the whole class to at least 32, so the
    // object must start on a multiple of 32.
    alignas(32) float lanes[8] = {};
};

} // namespace

TEST(Q7RegistryTest, TheTableNamesEveryTypeOnceWithItsKind)
{
    Q7Registry registry;
    const auto& rows = registry.rows();
    ASSERT_EQ(rows.size(), Q7Registry::tableSize);
    EXPECT_STREQ(rows.front().name, "Q7Part");
    EXPECT_STREQ(rows.back().name, "GranularSynth");
    std::set<std::string> names;
    // Indexed directly by kind. Kinds run from 1 to 4, so slot 0 stays unused.
    int perKind[5] = {};
    for (const Q7Registry::Row& row : rows)
    {
        names.insert(row.name);
        // The range checks are ASSERTs because a kind outside 1..4 would otherwise index past
        // perKind on the increment below.
        ASSERT_GE(row.kind, 1);
        ASSERT_LE(row.kind, 4);
        ++perKind[row.kind];
        EXPECT_EQ(row.create, nullptr) << row.name << ": a class is built by its library";
    }
    // The set drops repeated names, so a single duplicate would make it one smaller than the
    // table. The four counts that follow add up to 128 rows.
    EXPECT_EQ(names.size(), Q7Registry::tableSize);
    EXPECT_EQ(perKind[Q7Registry::Effect], 103) << "effects and the part node";
    EXPECT_EQ(perKind[Q7Registry::Instrument], 22);
    EXPECT_EQ(perKind[Q7Registry::MidiEffect], 2);
    EXPECT_EQ(perKind[Q7Registry::MidiProcessor], 1);
}

TEST(Q7RegistryTest, KindsAreFoundByTheExactName)
{
    Q7Registry registry;
    const struct
    {
        const char* name;
        std::int32_t kind;
        const char* why;
    } cases[] = {
        {"Chorus", Q7Registry::Effect, "an effect"},
        {"FM6", Q7Registry::Instrument, "an instrument among the aligned ones"},
        {"Harmonizer", Q7Registry::MidiEffect, "an effect played by MIDI"},
        {"StepSequencerV2", Q7Registry::MidiProcessor, "the MIDI processor"},
        {"Q7Part", Q7Registry::Effect, "the part node"},
        {"chorus", -1, "names are case-sensitive"},
        {"HarmonicEQ", -1, "reached through its bridge row only"},
        {nullptr, -1, "no name"},
    };
    // A miss is answered with -1, which no kind uses, so callers can tell it from a real row.
    for (const auto& c : cases)
        EXPECT_EQ(registry.kindOf(c.name), c.kind) << c.why;
}

TEST(Q7RegistryTest, ALibraryFillsItsRowsCreatorAndTheFirstStays)
{
    Q7Registry registry;
    // The row for "Gain" is an Effect. This wrong-kind attempt comes first, while the row has no
    // creator, so a null lookup proves that nothing was stored.
    registry.registerDSP("Gain", &Q7Registry::create<ThrowingEffect>, Q7Registry::Instrument);
    EXPECT_EQ(registry.findCreatable("Gain"), nullptr) << "a creator of another kind is refused";
    registry.registerDSP("Gain", &Q7Registry::create<TestGainEffect>, Q7Registry::Effect);
    // Same name and matching kind, but the row already has a creator. The second call must change
    // nothing, or the pointer comparison below would find ThrowingEffect.
    registry.registerDSP("Gain", &Q7Registry::create<ThrowingEffect>, Q7Registry::Effect);
    const Q7Registry::Row* gain = registry.findCreatable("Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->create, &Q7Registry::create<TestGainEffect>);
    EXPECT_EQ(registry.rows().size(), Q7Registry::tableSize) << "a known name is not added twice";

    // A name absent from the table gets a new row at the end, so the existing rows keep their
    // positions.
    registry.registerDSP("TestOnly", &Q7Registry::create<TestGainEffect>, Q7Registry::Effect);
    EXPECT_EQ(registry.rows().size(), Q7Registry::tableSize + 1);
    EXPECT_STREQ(registry.rows().back().name, "TestOnly");
    EXPECT_EQ(registry.kindOf("TestOnly"), Q7Registry::Effect);
}

TEST(Q7RegistryTest, CreatingFillsThePartRecordWithTheDSPAndItsMidiFlags)
{
    Q7Registry registry;
    registry.registerDSP("Gain", &Q7Registry::create<TestGainEffect>, Q7Registry::Effect);
    // All three names get the same class, so the different MIDI flags checked below can come only
    // from the kind. Each kind has to match that of its row, or the creator would be refused.
    registry.registerDSP("AmpSimulator", &Q7Registry::create<TestGainEffect>, Q7Registry::MidiEffect);
    registry.registerDSP("StepSequencerV2", &Q7Registry::create<TestGainEffect>, Q7Registry::MidiProcessor);
    kxStreamInfo stream;
    const struct
    {
        const char* name;
        std::int32_t kind;
        bool wantsMidi;
        bool producesMidi;
    } cases[] = {
        {"Gain", Q7Registry::Effect, false, false},
        {"AmpSimulator", Q7Registry::MidiEffect, true, false},
        {"StepSequencerV2", Q7Registry::MidiProcessor, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PartRecord part;
        const std::string name = c.name; // the record keeps the table's own text, not the caller's
        ASSERT_TRUE(registry.createDSP(&part, name.c_str(), nullptr, &stream));
        // The record holds a plain pointer and deletes nothing, so the test takes ownership at
        // once. A failing check further down then cannot leak the DSP.
        std::unique_ptr<kxDSP> dsp(part.dsp);
        EXPECT_NE(dynamic_cast<TestGainEffect*>(part.dsp), nullptr);
        EXPECT_EQ(part.dsp->getStreamInfo(), &stream);
        // Compares addresses, not text. Keeping the caller's pointer would leave the record
        // dangling once the local string is gone.
        EXPECT_NE(part.typeName, name.c_str());
        EXPECT_STREQ(part.typeName, c.name);
        EXPECT_EQ(part.kind, c.kind);
        EXPECT_EQ(part.wantsMidi, c.wantsMidi);
        EXPECT_EQ(part.producesMidi, c.producesMidi);
    }
}

TEST(Q7RegistryTest, AnUnknownOrUnbuiltTypeLeavesThePartRecordAlone)
{
    Q7Registry registry;
    // "Chorus" has a row but no creator here, while the other two have no row at all. Both cases
    // must end in the same refusal.
    for (const char* name : {"NoSuchDSP", "Chorus", "chorus"})
    {
        PartRecord part;
        // 7 lies outside the kinds 1..4 and differs from the default, so any write to the field
        // would show.
        part.kind = 7;
        EXPECT_FALSE(registry.createDSP(&part, name, nullptr, nullptr)) << name;
        EXPECT_EQ(part.dsp, nullptr);
        EXPECT_EQ(part.typeName, nullptr);
        EXPECT_EQ(part.kind, 7);
    }
}

TEST(Q7RegistryTest, AThrowingConstructorFreesItsMemoryAndLeavesTheRecord)
{
    Q7Registry registry;
    registry.registerDSP("Gain", &Q7Registry::create<ThrowingEffect>, Q7Registry::Effect);
    PartRecord part;
    // Declared after the registration, so that filling the table comes before the counting starts.
    TestSupport::AllocationCounter counter;
    EXPECT_THROW(registry.createDSP(&part, "Gain", nullptr, nullptr), std::runtime_error);
    // A block larger than the failed DSP: the most held at once is then what is still
    // held plus the probe, so anything left over shows as excess.
    void* probe = ::operator new(1 << 20);
    // Read before the block is freed, because the pointer is invalid afterwards. The usable size
    // may exceed the 1 << 20 bytes asked for, so the rounded size is the one to compare.
    const std::size_t probeBytes = malloc_usable_size(probe);
    ::operator delete(probe);
    EXPECT_GE(counter.allocations(), 2u) << "the DSP and its values were allocated";
    // If, say, 400 bytes of the failed DSP were still held, the peak would be probeBytes + 400 and
    // the equality would fail.
    EXPECT_EQ(counter.peakBytes(), probeBytes);
    EXPECT_EQ(part.dsp, nullptr);
    EXPECT_EQ(part.typeName, nullptr);
}

TEST(Q7RegistryTest, AClassDeclaredWideGetsAlignedStorage)
{
    // Repeated because one block can land on a multiple of 32 by chance even from an allocator
    // that promises less.
    for (int i = 0; i < 8; ++i)
    {
        std::unique_ptr<kxDSP> dsp(Q7Registry::create<WideEffect>(nullptr, nullptr));
        // dynamic_cast to void* gives the start of the complete object, which is the address that
        // must be aligned even if the kxDSP base sat at an offset inside it.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(dynamic_cast<void*>(dsp.get())) % 32, 0u);
    }
}

TEST(Q7RegistryTest, RegisteringThePartAloneFirstKeepsTheOtherRowsOut)
{
    Q7Registry partsOnly;
    // Must be the first call on this registry: the table is then written with the part's row
    // alone, and later lookups do not add the rest.
    partsOnly.registerPartOnly();
    EXPECT_EQ(partsOnly.kindOf("Q7Part"), Q7Registry::Effect);
    EXPECT_EQ(partsOnly.kindOf("Chorus"), -1);
    EXPECT_EQ(partsOnly.rows().size(), 1u);

    Q7Registry full;
    // This lookup comes before registerPartOnly on purpose. It makes the table whole, and the
    // later call must not shrink it to one row.
    EXPECT_EQ(full.kindOf("Chorus"), Q7Registry::Effect);
    full.registerPartOnly();
    EXPECT_EQ(full.rows().size(), Q7Registry::tableSize) << "once written, the table stays whole";
}
