// vantor-module-prints: a recorded render of every module the table builds, so that a
// change meant to keep the sound can be checked module by module.
//
//   vantor-module-prints record <folder>                 writes one file per module
//   vantor-module-prints compare <folder> [--tolerance T] renders again and compares
//
// Each module is made by identifier as a preset makes it, at its defaults, playing
// (global, else per voice with a note held), ticked every control block of 128 frames
// as the engine runs it, on fixed stereo noise in blocks of 512 frames at 44.1 kHz:
// 40 blocks at its defaults, then every parameter of its own moved by 0.2 (so that the
// glides run), then 40 blocks more. A MIDI player gets a chord every 43 blocks. What
// is recorded is both channels of every frame and, for a modulator, its outputs at
// every control block. The engine's shared random generator and the library's noise
// source start from fixed seeds for each module, so that a render does not depend on
// the ones before it, nor on the run.
//
// The library's instruments are recorded the same way, each made by name in a patch
// with every voice it asks for granted: four notes held for 60 blocks of silence in,
// released, then 20 blocks more. Their files are named "instrument_<type>".
//
// A module whose two renders in one run differ (it draws on other randomness) is
// reported as "unstable" and is not held to the tolerance.

#include "bench/InstrumentPatchHost.h"
#include "bench/ModuleMidiPlayback.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/random/RandomState.h"
#include "dsplib/core/Q7Registry.h"
#include "dsplib/instruments/registry/LibraryInstruments.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/ModuleStage.h"
#include "modules/all/ModuleFamilies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int blockSize = 512;
constexpr int controlBlock = 128;
constexpr int blocksPerPhase = 40;


// A module's whole render, or empty when its row makes none.
std::vector<float> render(const Znt::ModuleTableRow& row)
{
    Tamber::randomState.store(Tamber::randomSeed, std::memory_order_relaxed);
    Fenn::Q7M::RandomDetail::threadState = {Fenn::Q7M::seededRandomState(20261219u), true};
    Znt::Testing::ModuleStage stage(controlBlock);
    Znt::ZntPlugin* module = stage.add(row, "Print");
    if (module == nullptr)
        return {};
    Znt::Testing::ModuleStage::play(*module);
    auto* player = dynamic_cast<Znt::ZntMidiPlayer*>(module);
    auto* modulator = dynamic_cast<Znt::ZntModulator*>(module);

    std::minstd_rand random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> left(blockSize), right(blockSize), recorded;
    for (int b = 0; b < 2 * blocksPerPhase; ++b)
    {
        if (b == blocksPerPhase)
            for (int p = Znt::ZntPlugin::NumCommonParameters; p < module->getNumParameters(); ++p)
            {
                const float value = module->getParameter(p);
                module->setParameter(p, value < 0.5f ? value + 0.2f : value - 0.2f);
            }
        if (player != nullptr)
            ModuleMidiPlayback::playMidi(*player, b, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            left[static_cast<std::size_t>(i)] = uniform(random);
            right[static_cast<std::size_t>(i)] = uniform(random);
        }
        float* channels[2] = {left.data(), right.data()};
        for (int offset = 0; offset < blockSize; offset += controlBlock)
        {
            module->controlBlockTick();
            module->renderReplacing(channels, channels, offset, controlBlock);
            if (modulator != nullptr)
                for (int o = 0; o < modulator->getNumModulationOutputs(); ++o)
                    recorded.push_back(modulator->getModulatorOutput(o));
        }
        for (int i = 0; i < blockSize; ++i)
        {
            recorded.push_back(left[static_cast<std::size_t>(i)]);
            recorded.push_back(right[static_cast<std::size_t>(i)]);
        }
    }
    return recorded;
}

// An instrument's whole render, or empty when its type makes none.
std::vector<float> renderInstrument(const char* type)
{
    using namespace Fenn::Q7M;
    Tamber::randomState.store(Tamber::randomSeed, std::memory_order_relaxed);
    RandomDetail::threadState = {seededRandomState(20261219u), true};
    InstrumentPatchHost host(44100.0f, blockSize, std::size_t{1} << 17);  // room for the largest voice
    Q7Patch& patch = *host.patch;
    const std::string text = std::string("<Q7Part Type=\"") + type + "\"></Q7Part>";
    if (!patch.insertPart(0, text.c_str(), static_cast<std::int32_t>(text.size())))
        return {};
    patch.tempoChanged(0);
    kxDSP* instrument = patch.getPartDSP(0);
    if (instrument == nullptr)
        return {};
    GrantEverything listener;
    instrument->setListener(&listener);
    instrument->setStreamInfo(&host.stream);

    std::vector<float> left(blockSize), right(blockSize), recorded;
    float* outputs[2] = {left.data(), right.data()};
    const auto notes = [&](bool on) {
        for (int v = 0; v < 4; ++v)
        {
            Q7MidiRecord record;
            record.type = on ? Q7MidiRecord::NoteOn : Q7MidiRecord::NoteOff;
            record.data1 = static_cast<std::uint8_t>(48 + 5 * v);
            record.data2 = on ? 100 : 0;
            if (on)
                record.payload.noteOn = {0, 0.0f, 1.0f};
            instrument->midiEvent(&record);
        }
    };
    for (int b = 0; b < 80; ++b)
    {
        if (b == 1)
            notes(true);
        if (b == 60)
            notes(false);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::uint64_t flags = kxProcessOutputSilent;
        instrument->process(outputs, outputs, blockSize, &flags, 0);
        for (int i = 0; i < blockSize; ++i)
        {
            recorded.push_back(left[static_cast<std::size_t>(i)]);
            recorded.push_back(right[static_cast<std::size_t>(i)]);
        }
    }
    instrument->setListener(nullptr);
    return recorded;
}

std::string fileName(const std::string& folder, const std::string& id)
{
    std::string name;
    for (const char c : id)
        name += (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-') ? c : '_';
    return folder + "/" + name + ".f32";
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
               return std::memcmp(&x, &y, sizeof x) == 0;
           });
}

// The largest difference; NaN against NaN counts as none, NaN against a number as infinite.
double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double largest = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (std::isnan(a[i]) || std::isnan(b[i]))
        {
            if (std::isnan(a[i]) != std::isnan(b[i]))
                return INFINITY;
            continue;
        }
        largest = std::max(largest, std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i])));
    }
    return largest;
}

int usage()
{
    std::fprintf(stderr, "usage: vantor-module-prints record <folder>\n"
                         "       vantor-module-prints compare <folder> [--tolerance T] [--only ID]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1], folder = argv[2];
    double tolerance = 1e-5;
    std::string only;
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--tolerance")
            tolerance = std::atof(argv[i + 1]);
        else if (option == "--only")
            only = argv[i + 1];
        else
            return usage();
    }
    if (command != "record" && command != "compare")
        return usage();

    Znt::registerModuleFamilies(*Znt::PluginFactory::getInstance());
    Fenn::Q7M::registerLibraryInstruments(Fenn::Q7M::Q7Registry::shared());
    struct Print
    {
        std::string id;
        std::function<std::vector<float>()> render;
    };
    std::vector<Print> prints;
    for (const Znt::ModuleTableRow& row : Znt::moduleTable())
        prints.push_back({row.info.id, [&row] { return render(row); }});
    for (const Fenn::Q7M::Q7Registry::Row& row : Fenn::Q7M::Q7Registry::shared().rows())
        if (row.create != nullptr && (row.kind == Fenn::Q7M::Q7Registry::Instrument ||
                                      row.kind == Fenn::Q7M::Q7Registry::MidiEffect))
            prints.push_back({std::string("instrument_") + row.name, [name = row.name] { return renderInstrument(name); }});

    int made = 0, same = 0, within = 0, unstable = 0, failed = 0;
    for (const Print& print : prints)
    {
        if (!only.empty() && print.id != only)
            continue;
        const std::vector<float> first = print.render();
        if (first.empty())
            continue;
        ++made;
        const bool stable = sameBits(first, print.render());
        const std::string path = fileName(folder, print.id);
        if (command == "record")
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(first.data()),
                      static_cast<std::streamsize>(first.size() * sizeof(float)));
            if (!out)
            {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%-32s %s\n", print.id.c_str(), stable ? "recorded" : "recorded (unstable)");
            unstable += stable ? 0 : 1;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            std::printf("%-32s no recording\n", print.id.c_str());
            ++failed;
            continue;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> recorded(bytes.size() / sizeof(float));
        std::memcpy(recorded.data(), bytes.data(), recorded.size() * sizeof(float));
        if (sameBits(first, recorded))
        {
            ++same;
            continue;
        }
        const double difference = largestDifference(first, recorded);
        if (!stable)
        {
            ++unstable;
            std::printf("%-32s unstable (largest difference %g)\n", print.id.c_str(), difference);
        }
        else if (difference <= tolerance)
        {
            ++within;
            std::printf("%-32s within tolerance (largest difference %g)\n", print.id.c_str(), difference);
        }
        else
        {
            ++failed;
            std::printf("%-32s DIFFERS (largest difference %g)\n", print.id.c_str(), difference);
        }
    }
    if (command == "record")
        std::printf("%d modules recorded in %s (%d unstable)\n", made, folder.c_str(), unstable);
    else
        std::printf("%d modules: %d the same to the bit, %d within %g, %d unstable, %d differ or missing\n", made,
                    same, within, tolerance, unstable, failed);
    return failed == 0 ? 0 : 1;
}
