/*
 * Checks the life of a bridged module around its library object: construction, the stream it
 * receives, the host it sees, its descriptor, its memory alignment, destruction and failed
 * construction. The recording members log each library call in a shared list, which a test reads
 * through calls() and clears when earlier calls would blur the count. Failures and a destruction
 * hook are shared in the same way, so a test that sets them puts them back before going on.
 */
#include "BridgeFixture.h"

#include "tests/support/AllocationCounter.h"

#include <cstdint>
#include <malloc.h>
#include <new>
#include <vector>

using namespace BridgeTests;

namespace {

// True when p points into the module's own block: the host the library object was given.
bool insideModule(const void* p, const void* module, std::size_t size)
{
    const auto* first = static_cast<const char*>(module);
    const auto* at = static_cast<const char*>(p);
    // The range is half open: the address just past the block already counts as outside.
    return at >= first && at < first + size;
}

} // namespace

TEST_F(BridgeTest, ConstructionHandsTheLibraryObjectTheWholeStreamOnce)
{
    // Rate, tempo and control block size are set before the module is made, because its
    // constructor reads them into the stream. Set later, they would leave the first stream update
    // with other values.
    setProcessingRate(48000.0f);
    setHostTempo(90.0f);
    project.controlBlockSize = 64;
    auto module = make<RecordingModule>();

    // Built with the module as host and no stream, then prepared once for the complete stream.
    std::vector<Call> trace;
    // Descriptor lookups are left out, so the trace holds what was built and prepared, however
    // often parameters were asked about.
    for (const Call& call : calls())
        if (call.kind != Call::Lookup)
            trace.push_back(call);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].kind, Call::Construct);
    EXPECT_EQ(trace[0].stream, nullptr);
    EXPECT_TRUE(insideModule(trace[0].parent, module.get(), sizeof(RecordingModule)));
    EXPECT_EQ(trace[0].parent, module->getLibraryObject().getParent());
    EXPECT_EQ(trace[1].kind, Call::StreamUpdate);
    EXPECT_EQ(trace[1].stream, &module->getStreamInfo());
    EXPECT_EQ(trace[1].sampleRate, 48000.0f);
    EXPECT_EQ(trace[1].blockSize, 64) << "the control block, not the host's block";
    EXPECT_EQ(trace[1].numInputs, 2);
    EXPECT_EQ(trace[1].numOutputs, 2);
    EXPECT_EQ(trace[1].tempo, 90.0);
    // 48000 samples a second times 60, divided by 90 beats a minute, gives 32000 samples per beat.
    EXPECT_DOUBLE_EQ(trace[1].samplesPerBeat, 32000.0);
}

TEST_F(BridgeTest, WithoutFaceOrProjectTheStreamHoldsTheDefaults)
{
    // With a null instrument the constructor still asks for rate, block size and tempo, and must
    // get usable defaults.
    Owned<RecordingModule> module(new RecordingModule(nullptr, "Loose"));
    const Fenn::Q7M::kxStreamInfo& stream = module->getStreamInfo();
    EXPECT_EQ(stream.sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(stream.invSampleRate, 1.0f / 44100.0f);
    EXPECT_EQ(stream.blockSize, 128);
    EXPECT_EQ(stream.numInputs, 2);
    EXPECT_EQ(stream.numOutputs, 2);
    EXPECT_EQ(stream.songPosition, 0.0);
    EXPECT_EQ(stream.barStartPosition, 0.0);
    EXPECT_EQ(stream.beatsPerBar, 4.0);
    EXPECT_EQ(stream.tempo, 120.0);
    EXPECT_DOUBLE_EQ(stream.beatsPerSample, 120.0 / (44100.0 * 60.0));
    // 44100 times 60, divided by 120, gives 22050.
    EXPECT_DOUBLE_EQ(stream.samplesPerBeat, 22050.0);
    EXPECT_EQ(module->getLibraryObject().getStreamInfo(), &stream);
}

TEST_F(BridgeTest, DestroyingThroughAnyBaseEndsTheLibraryObjectOnceAfterTheSettings)
{
    using Deleter = void (*)(RecordingModule*);
    const struct
    {
        const char* why;
        Deleter end;
    } cases[] = {
        {"the framework's way: stop, unregister, delete", [](RecordingModule* m) { m->destroy(); }},
        {"deleted as an effect", [](RecordingModule* m) { delete static_cast<Znt::ZntEffect*>(m); }},
        {"deleted as a serializable object", [](RecordingModule* m) { delete static_cast<Tamber::Serializable*>(m); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // release() gives up ownership, so the deleter of the case is the only one to end the
        // module; keeping the owner would destroy it twice.
        RecordingModule* module = make<RecordingModule>().release();
        play(*module);
        bool settingsGone = false;
        // The hook looks at the module in the middle of its destruction. The destructor body drops
        // the settings before the members go, so by the time the library object ends the pointer
        // must be null.
        onDestroy() = [&] { settingsGone = module->getSettings() == nullptr; };
        // Clearing here keeps the calls of construction and play out of the count below.
        calls().clear();
        c.end(module);
        onDestroy() = nullptr;
        EXPECT_EQ(callsOf(Call::Destroy).size(), 1u);
        EXPECT_TRUE(settingsGone) << "the settings object goes before the library object";
    }
}

TEST_F(BridgeTest, TheLibraryObjectsHostAnswersWithTheInterfaceDefaults)
{
    auto module = make<RecordingModule>();
    Fenn::Q7M::kxDSP_Parent* host = module->getLibraryObject().getParent();
    ASSERT_NE(host, nullptr);
    // A start value other than 0 shows that getData itself writes the size.
    std::size_t size = 99;
    EXPECT_EQ(host->getData(Fenn::Q7M::kxFourCC("KNEE"), &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(host->isDataReady(Fenn::Q7M::kxFourCC("KNEE")));
    const float block[2] = {1.0f, 2.0f};
    EXPECT_FALSE(host->setData(Fenn::Q7M::kxFourCC("KNEE"), block, sizeof block));
    EXPECT_EQ(host->queryReserved(), 0);
}

TEST_F(BridgeTest, ModulesOfOneMemberShareTheirDescriptorAndMembersDiffer)
{
    auto first = make<RecordingModule>("A");
    auto second = make<RecordingModule>("B");
    auto other = make<IdlingModule>("C");
    // Addresses are compared, not contents: the descriptor is a static pointer per library class,
    // so two modules of one class must answer the very same object.
    EXPECT_EQ(&first->getPluginInfo(), &recordingInfo());
    EXPECT_EQ(&second->getPluginInfo(), &first->getPluginInfo());
    EXPECT_EQ(&other->getPluginInfo(), &idlingInfo());
    EXPECT_EQ(first->getPath(), "@Q7Recording");
    EXPECT_EQ(first->getPluginName(), "Recording");
}

TEST_F(BridgeTest, ALibraryClassAskingForWideAlignmentGetsAnAlignedModule)
{
    static_assert(alignof(AlignedModule) >= 32);
    for (int i = 0; i < 8; ++i)
    {
        Owned<Znt::ZntEffect> module(AlignedModule::create(instrument.get(), "Aligned" + std::to_string(i)));
        // dynamic_cast to void* yields the start of the whole module, whichever base the pointer
        // names. That start is what the allocation must align; the library object's own block is
        // checked separately below.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(dynamic_cast<void*>(module.get())) % 32, 0u);
        auto* member = dynamic_cast<AlignedModule*>(module.get());
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(member->getLibraryObject().block) % 32, 0u);
    }
}

TEST_F(BridgeTest, AFailingConstructionLeavesNoModuleAndNothingAllocated)
{
    const struct
    {
        const char* why;
        Failures failure;
    } cases[] = {
        {"the library constructor throws", {true, false}},
        {"the library's first stream update throws", {false, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // A fresh counter for each case, so the peak of one failure does not carry over into the
        // next.
        TestSupport::AllocationCounter counter;
        failures() = c.failure;
        EXPECT_THROW(RecordingModule::create(instrument.get(), "Failing"), std::runtime_error);
        // Lowered at once, so that no later construction fails by a leftover flag.
        failures() = {};
        // A block larger than all the failed construction held: the most held at once is
        // then exactly what is still held plus the probe, so nothing left over shows as excess.
        void* probe = ::operator new(1 << 20);
        // The allocator may round the request up, so the probe is measured by its usable size
        // rather than by 1 << 20.
        const std::size_t probeBytes = malloc_usable_size(probe);
        ::operator delete(probe);
        // The probe is one allocation by itself, so only a count above 1 shows that the
        // construction allocated too. Without this the peak check could pass with nothing tested.
        EXPECT_GT(counter.allocations(), 1u) << "the construction did allocate";
        EXPECT_EQ(counter.peakBytes(), probeBytes) << "bytes still held after the failure";
        // The name must be gone from the registry as well, or it would lead to freed memory.
        EXPECT_EQ(instrument->getRegistry()->get("Failing"), nullptr);
    }
}
