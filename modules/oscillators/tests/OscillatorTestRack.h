#pragma once

// Oscillators of this family made by identifier in an oscillator rack of a stand-in
// instrument, with a main timer that tests tick by hand; and, for the wavetable
// oscillator, a data folder with the product's content (expansion "MAIN", with its
// "wavetables/" folder) and the user's content.

#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/modules/racks/OscsStack.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/TestModules.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/tests/ProjectFixtures.h"
#include "framework/json/Serializable.h"
#include "framework/singletons/Executionner.h"
#include "framework/timer/MainTimer.h"
#include "modules/oscillators/OscillatorCreators.h"
#include "modules/sampler/tests/SampleFixtures.h"
#include "platform/TimerDriver.h"
#include "platform/UiThread.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace OscillatorTests {

/** Interleaved 16-bit samples of a mono file of rows single cycles of length samples: row r is shape(r, phase). */
template <class Shape>
std::vector<std::int32_t> wavetableRows(int rows, int length, Shape shape)
{
    std::vector<std::int32_t> samples;
    samples.reserve(static_cast<std::size_t>(rows * length));
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < length; ++i)
            samples.push_back(static_cast<std::int32_t>(
                std::lround(32000.0 * shape(r, static_cast<double>(i) / static_cast<double>(length)))));
    return samples;
}

/** A mono WAV file of rows sine cycles of length samples (row r at amplitude (r + 1) / rows). */
inline std::string sineWavetable(int rows, int length)
{
    SampleFixtures::WavOptions mono;
    mono.channels = 1;
    return SampleFixtures::makeWav(wavetableRows(rows, length,
                                                 [rows](int r, double phase) {
                                                     return (r + 1.0) / rows * std::sin(2.0 * std::numbers::pi * phase);
                                                 }),
                                   mono);
}

/** Settings of the small wavetables the tests load: 16 rows of 512 samples, one table per octave. */
inline const char* smallWavetableSettings = R"({"numWavetablesIdx":0,"wavetableLengthIdx":0,"tablesPerOctave":0})";

// A stereo block that render calls add into.
struct Block
{
    explicit Block(int n) : left(static_cast<std::size_t>(n), 0.0f), right(static_cast<std::size_t>(n), 0.0f) {}
    float** channels()
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    void clear()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    }
    std::vector<float> left, right;
    float* pointers[2] = {nullptr, nullptr};
};

class OscillatorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::UiThread::setCurrent();
        Tamber::IExecutionner::executeAll(nullptr);
        Znt::registerOscillatorCreators(*Znt::PluginFactory::getInstance());
        Tamber::LocalEvents::InstanceServices services;
        services.mainTimer = &timer;
        hub.setInstanceServices(services);
        makeInstrument(&testProject);
    }

    void TearDown() override
    {
        rack.reset();
        instrument.reset();
        projectContext.reset();
        project.reset();
        Tamber::IExecutionner::executeAll(nullptr);
        Platform::UiThread::reset();
    }

    void makeInstrument(Znt::ProjectContext* context)
    {
        rack.reset();
        instrument = std::make_unique<Znt::Testing::TestInstrument>(&hub, context);
        instrument->start();
    }

    /**
     * Writes the data folder (the files given go into the product's content, relative
     * to it; user files into the user's folder) and loads the project from it; the
     * instrument reads that project from then on.
     */
    void loadProject(const std::vector<std::pair<std::string, std::string>>& contentFiles,
                     const std::vector<std::pair<std::string, std::string>>& userFiles = {})
    {
        folder.write("main/contentDescription.json", ProjectFixtures::contentDescription("Vantor", "VNTQ", "MAIN"));
        for (const auto& [path, bytes] : contentFiles)
            folder.write("main/" + path, bytes);
        folder.write("user/placeholder.txt", "");
        for (const auto& [path, bytes] : userFiles)
            folder.write("user/" + path, bytes);
        host = std::make_unique<ProjectFixtures::TestHost>(ProjectFixtures::description(), folder.file("user"));
        project = std::make_unique<Znt::ZntProject>(nullptr, host.get());
        project->loadProject(folder.file("main"));
        projectContext = std::make_unique<Znt::ZntProjectContext>(*project);
        makeInstrument(projectContext.get());
    }

    /** A module of identifier id in the rack, its voices built per note. */
    template <class T>
    T* add(const std::string& id, const std::string& name = {})
    {
        if (rack == nullptr)
            rack = std::make_unique<Rack>(instrument.get());
        auto* module = dynamic_cast<T*>(rack->addPlugin(id, name.empty() ? "O" + std::to_string(rack->size()) : name));
        if (module != nullptr)
        {
            module->setProcessingLevel(0);
            module->rebuildVoices(false, true);
        }
        return module;
    }

    /** Settings from JSON text, as a program load reads them. */
    static void applySettings(Znt::ZntPlugin& module, const std::string& json)
    {
        picojson::value settings;
        ASSERT_EQ(Tamber::parseJson(settings, json), "") << json;
        module.getSettings()->setState(settings);
        module.notifyVoicesSettingsChanged();
    }

    /** The newest active voice of module, as type V. */
    template <class V>
    static V* newestVoice(Znt::ZntPlugin& module)
    {
        Znt::ZntPlugin::Reader manager(&module);
        return manager ? static_cast<V*>(manager->getLastActiveVoice()) : nullptr;
    }

    /** Renders frames samples in control blocks of block samples (ticks between them) into out (added). */
    static void render(Znt::ZntPlugin& module, Block& out, int frames, int block = 32)
    {
        for (int start = 0; start < frames; start += block)
        {
            const int n = std::min(block, frames - start);
            module.controlBlockTick();
            module.renderReplacing(out.channels(), out.channels(), start, n);
        }
    }

    /** One tick of the main timer: 100 ms later. */
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            static_cast<Platform::ManualTimerDriver&>(timer.driver()).tick();
    }

    // An oscillator rack that destroys its modules when it goes, as the instrument does.
    struct Rack : Znt::OscsStack
    {
        explicit Rack(Znt::InstrumentContext* owner) : Znt::OscsStack(owner, owner) {}
        ~Rack() override
        {
            forEach([](Znt::ZntOsc* module) { module->destroy(); });
        }
    };

    Tamber::MainTimer timer{0, std::make_unique<Platform::ManualTimerDriver>()};
    Znt::ModuleEvents hub;
    Znt::Testing::TestProject testProject;
    TestSupport::TemporaryFolder folder;
    std::unique_ptr<ProjectFixtures::TestHost> host;
    std::unique_ptr<Znt::ZntProject> project;
    std::unique_ptr<Znt::ZntProjectContext> projectContext;
    std::unique_ptr<Znt::Testing::TestInstrument> instrument;
    std::unique_ptr<Rack> rack;
    TestSupport::RecordingAlertSink alerts;
};

/**
 * The frequency of a periodic signal from its rising zero crossings (interpolated
 * between samples), over the samples from skip on.
 */
inline double measureFrequency(const std::vector<float>& signal, std::size_t skip, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = std::max<std::size_t>(skip, 1); i < signal.size(); ++i)
    {
        const float a = signal[i - 1], b = signal[i];
        if (a < 0.0f && b >= 0.0f)
        {
            const double t = static_cast<double>(i - 1) + static_cast<double>(a / (a - b));
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

} // namespace OscillatorTests
