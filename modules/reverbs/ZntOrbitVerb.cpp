#include "modules/reverbs/ZntOrbitVerb.h"

#include "dspblocks/filters/SectionDesign.h"
#include "dspblocks/simd/LaneMoves.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cmath>
#include <type_traits>
#include <utility>

namespace Znt {

namespace {

struct Preset
{
    const char* name;
    const char* json;
};

// Entries 0 to 8 are empty: a preset keeps "Room Size", "Decay Time", "HF Damping" and "Diffusion".
#define OVERB_KEEP R"("", "", "", "", "", "", "", "", "", )"
constexpr std::array<Preset, ZntOrbitVerb::numPresets> presets{{
    {"Default",
     R"({"parameters": [)" OVERB_KEEP
     R"(0.28, 0.5, 0.5, 0.0, 0.53909999, 0.2723, 0.2579, 0.41889998, 0.63810003, 0.50279999, 0.47, 0.38, 0.37, 1.0, 0.68456024, 0.31543976]})"},
    {"Small Room",
     R"({"parameters": [)" OVERB_KEEP
     R"(0.20999999, 0.5, 0.5, 0.48999998, 0.49999997, 0.61229998, 0.2879, 0.49889997, 0.49810001, 0.49279997, 0.29999995, 0.28000003, 0.13, 1.0, 0.62826192, 0.37173808]})"},
    {"Small Stage",
     R"({"parameters": [)" OVERB_KEEP
     R"(0.18000001, 0.5, 0.5, 0.0, 0.5, 0.36229998, 0.30789998, 0.49889997, 0.49810001, 0.49279997, 0.24999997, 0.36000001, 0.32999998, 1.0, 0.35071683, 0.64928317]})"},
    {"Bright Hall",
     R"({"parameters": [)" OVERB_KEEP
     R"(0.63999999, 0.5, 0.47999999, 0.64999998, 0.5, 0.17229997, 0.68789995, 0.49889997, 0.48809999, 0.48279995, 0.53999996, 0.81999999, 0.81999999, 1.0, 0.61070395, 0.38929605]})"},
    {"Dark Hall",
     R"({"parameters": [)" OVERB_KEEP
     R"(0.63999999, 0.5, 0.47999999, 0.51999998, 0.5, 0.28229997, 0.74789995, 0.49889997, 0.48809999, 0.48279995, 0.53999996, 0.81999999, 0.81999999, 1.0, 0.61070395, 0.38929605]})"},
    {"Medium Hall",
     R"({"parameters": [)" OVERB_KEEP
     R"(0.63999999, 0.5, 0.47999999, 0.25, 0.5, 0.28229997, 0.74789995, 0.49889997, 0.48809999, 0.48279995, 0.53999996, 0.64999998, 0.74000001, 1.0, 0.61070395, 0.38929605]})"},
    {"Medium Plate",
     R"({"parameters": [)" OVERB_KEEP
     R"(0.34, 0.5, 0.5, 0.75999999, 0.5, 0.31229997, 0.65789998, 0.49889997, 0.49810001, 0.49279997, 0.63, 0.47, 0.37, 1.0, 0.68456024, 0.31543976]})"},
    {"Large Plate",
     R"({"parameters": [)" OVERB_KEEP
     R"(0.63999999, 0.5, 0.5, 0.75999999, 0.5, 0.13229999, 0.80789995, 0.49889997, 0.49810001, 0.49279997, 0.63, 0.47, 0.37, 1.0, 0.68456024, 0.31543976]})"},
    {"Silo",
     R"({"parameters": [)" OVERB_KEEP
     R"(0.63999999, 0.5, 0.5, 0.20999998, 0.5, 0.79229999, 0.30789992, 0.49889997, 0.49810001, 0.49279997, 0.65999997, 0.67000002, 0.69999999, 1.0, 0.64908183, 0.35091817]})"},
}};
#undef OVERB_KEEP

struct Named
{
    const char* name;
    float fallback;
};

// "Dry Level" and "Wet Level" are what "Dry/Wet" at its default (1.0) makes them: a module
// that never had "Dry/Wet" set (a new one, a state without "parameters") must hold the
// levels that a load of its saved "Dry/Wet" gives back, or its state would not load back
// to itself.
constexpr std::array<Named, 20> ownParameters{{
    {"Room Size", 0.9f},   {"Decay Time", 0.5f},   {"HF Damping", 0.3f}, {"Diffusion", 1.0f},  {"Pre-Delay", 0.5f},
    {"Bass EQ", 0.5f},     {"Treble EQ", 0.5f},    {"Color", 0.0f},      {"Src L/R", 0.5391f}, {"Src F/B", 0.1723f},
    {"Src D/U", 0.0779f},  {"Mic L/R", 0.4389f},   {"Mic F/B", 0.4681f}, {"Mic D/U", 0.0928f}, {"Room Length", 1.0f},
    {"Room Width", 0.47f}, {"Room Height", 0.37f}, {"Unused", 1.0f},     {"Dry Level", 0.0f},  {"Wet Level", 1.0f},
}};

bool isRoomParameter(int index) noexcept
{
    return index == ZntOrbitVerb::RoomSize ||
           (index >= ZntOrbitVerb::SourceLeftRight && index <= ZntOrbitVerb::RoomHeight);
}

// The gain in dB of a shelf parameter: -48 to 0 dB below the middle, 0 to +18 above.
double shelfDecibels(float v) noexcept
{
    if (v >= 0.0f && v <= 0.5f)
        return (static_cast<double>(v) - 0.5) * 96.0;
    if (v > 0.5f && v <= 1.0f)
        return (static_cast<double>(v) - 0.5) * 36.0;
    return 0.0;
}

// Audio-EQ-cookbook shelves with 2√A·α = K; each coefficient rounded to float and divided by a0 in float.
std::array<float, 5> shelf(bool high, float v, double w) noexcept
{
    const double A = std::pow(10.0, shelfDecibels(v) / 40.0);
    const double K = std::sqrt(A) * std::sin(w) / static_cast<double>(0.2f);
    const double c = std::cos(w);
    const auto design = high ? Tamber::Dsp::cookbookHighShelf(c, A, K) : Tamber::Dsp::cookbookLowShelf(c, A, K);
    const auto n = design.normalisedAfterRounding<float>();
    return {n.b0, n.b1, n.b2, n.a1, n.a2};
}

// A shelf in direct form I, b2 x[n-2] + (b1 x[n-1] + b0 x) - a1 y[n-1] - a2 y[n-2], for the
// left and right channels in lanes 0 and 1 of one vector.
struct PairShelf
{
    using Pair = VSimd<float, 2>;
    Pair c0, c1, c2, c3, c4;
    Pair s0, s1, s2, s3;

    PairShelf(const std::array<float, 5>& c, const std::array<float, 4>& left,
              const std::array<float, 4>& right) noexcept
        : c0(c[0]), c1(c[1]), c2(c[2]), c3(c[3]), c4(c[4]), s0(left[0], right[0]), s1(left[1], right[1]),
          s2(left[2], right[2]), s3(left[3], right[3])
    {
    }
    Pair run(Pair x) noexcept
    {
        const Pair y = ((c2 * s0 + (c1 * s1 + c0 * x)) - c3 * s3) - c4 * s2;
        s0 = s1;
        s1 = x;
        s2 = s3;
        s3 = y;
        return y;
    }
    void keep(std::array<float, 4>& left, std::array<float, 4>& right) const noexcept
    {
        const Pair s[4] = {s0, s1, s2, s3};
        for (std::size_t i = 0; i < 4; ++i)
            s[i].store(left[i], right[i]);
    }
};

// The near side of a line's input is its left input for sectors 8 to 15, its right for 0 to 7.
bool nearSideIsLeft(std::int32_t sector) noexcept
{
    return std::clamp(sector, 0, RoomModel::numSectors - 1) > 7;
}

int reflectionsOf(const RoomModel::Lines& r, std::size_t k) noexcept
{
    return std::clamp(r.reflections[k], 0, RoomModel::maxReflections);
}

void storeRaw(float& slot, float value) noexcept
{
    std::atomic_ref<float>(slot).store(value, std::memory_order_relaxed);
}

// A room's values one by one as relaxed atomics, from a copy or into one: what the
// prepared room's writer and its readers touch of it.
template <class Move>
void eachRoomValue(RoomModel::Lines& shared, RoomModel::Lines& own, Move move) noexcept
{
    for (std::size_t k = 0; k < RoomModel::numLines; ++k)
    {
        move(shared.length[k], own.length[k]);
        move(shared.sector[k], own.sector[k]);
        move(shared.spacing[k], own.spacing[k]);
        move(shared.imageDelay[k], own.imageDelay[k]);
        move(shared.reflections[k], own.reflections[k]);
        move(shared.amplitude[k], own.amplitude[k]);
    }
    move(shared.preDelayGap, own.preDelayGap);
    move(shared.directGain, own.directGain);
    move(shared.directGainLeft, own.directGainLeft);
    move(shared.directGainRight, own.directGainRight);
}

std::uint64_t roomStamp(std::uint32_t restarts, std::uint32_t changes) noexcept
{
    return (static_cast<std::uint64_t>(restarts) << 32) | changes;
}

// Four frames of each line, in[k] + frame on, loaded straight into place: an array of
// lanes declared first and loaded after would be cleared first.
template <std::size_t... K>
[[gnu::always_inline]] inline std::array<VSimd<float, 4>, sizeof...(K)> loadLineFrames(
    const float* const* in, std::size_t frame, std::index_sequence<K...>) noexcept
{
    return {VSimd<float, 4>::load(in[K] + frame)...};
}

} // namespace

// Settings -------------------------------------------------------------------------------------------------

const SettingsFields<ZntOrbitVerb::ReverbSettings>& ZntOrbitVerb::ReverbSettings::fields()
{
    using S = ReverbSettings;
    static const SettingsFields<S> table{
        field("clearOnTransportStop", &S::clearOnTransportStop, false),
        field("clearOnTransportStart", &S::clearOnTransportStart, false),
        field("inputAttenuation", &S::inputAttenuation, -6.0f, gainDecibels),
    };
    return table;
}

bool ZntOrbitVerb::ReverbSettings::setState(picojson::value& in)
{
    TableSettings<ReverbSettings>::setState(in);
    inputGain = std::exp(inputAttenuation * 0.115129255f);
    return true;
}

void ZntOrbitVerb::ReverbSettings::reset()
{
    TableSettings<ReverbSettings>::reset();
    inputGain = std::exp(inputAttenuation * 0.115129255f);
}

// Room updater ---------------------------------------------------------------------------------------------

bool ZntOrbitVerb::RoomUpdater::isDue(const ZntOrbitVerb& owner) noexcept
{
    const std::uint32_t restarts = owner.getRoomRestarts();
    const std::uint32_t changes = owner.getRoomChanges();
    restart = false;
    if (!started || restarts != seenRestarts)
    {
        // The room is computed from the values as they are now, changes included.
        started = true;
        restart = true;
        seenRestarts = restarts;
        seenChanges = changes;
        waiting = false;
        return true;
    }
    if (changes != seenChanges)
    {
        seenChanges = changes;
        waiting = true;
        framesLeft = static_cast<std::int64_t>(delaySeconds * static_cast<double>(owner.getSampleRate()));
    }
    if (waiting && framesLeft <= 0)
    {
        waiting = false;
        return true;
    }
    return false;
}

void ZntOrbitVerb::RoomUpdater::advance(int frames) noexcept
{
    if (waiting)
        framesLeft -= frames;
}

// Module ---------------------------------------------------------------------------------------------------

ZntOrbitVerb::ZntOrbitVerb(InstrumentContext* instrument, const std::string& name) : ModuleRow(instrument, name)
{
    setSettings(std::make_unique<ReverbSettings>());
}

ZntOrbitVerb::~ZntOrbitVerb() = default;

std::string ZntOrbitVerb::getParameterName(int index)
{
    if (index >= NumEffectParameters && index < NumParameters)
        return ownParameters[static_cast<std::size_t>(index - NumEffectParameters)].name;
    return ZntEffect::getParameterName(index);
}

float ZntOrbitVerb::getParameterDefaultValue(int index)
{
    if (index >= NumEffectParameters && index < NumParameters)
        return ownParameters[static_cast<std::size_t>(index - NumEffectParameters)].fallback;
    return ZntEffect::getParameterDefaultValue(index);
}

void ZntOrbitVerb::storeWithoutChange(int index, float value)
{
    if (index < 0 || static_cast<std::size_t>(index) >= parameterValues.size())
        return;
    value = validParameterValue(index, value);
    adjustParameterValue(index, value);
    storeRaw(parameterValues[static_cast<std::size_t>(index)], value);
}

void ZntOrbitVerb::setParameter(int index, float value)
{
    if (index == DryWet)
    {
        ZntEffect::setParameter(DryLevel, 1.0f - value);
        ZntEffect::setParameter(WetLevel, value);
        ZntEffect::setParameter(DryWet, value);
        return;
    }
    if (index == DryLevel || index == WetLevel)
        return;
    if (isRoomParameter(index))
    {
        // Any thread: the value is stored and the voices recompute the room from it.
        storeWithoutChange(index, value);
        roomChanges.fetch_add(1, std::memory_order_release);
        return;
    }
    ZntEffect::setParameter(index, value);
}

Tamber::IVoiceManager* ZntOrbitVerb::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 2);
}

void ZntOrbitVerb::startGlobalVoice()
{
    ZntEffect::startGlobalVoice();
    prepareRoom();
}

std::string ZntOrbitVerb::getPresetParametersName(int index)
{
    return index >= 0 && index < numPresets ? presets[static_cast<std::size_t>(index)].name : std::string();
}

std::string ZntOrbitVerb::getPresetParametersJson(int index)
{
    return index >= 0 && index < numPresets ? presets[static_cast<std::size_t>(index)].json : std::string();
}

void ZntOrbitVerb::cachePresetParameters(int pass)
{
    ZntEffect::cachePresetParameters(pass);
    if (pass == 0)
        prepareRoom();
}

void ZntOrbitVerb::prepareRoom() noexcept
{
    // The stamp of the restart this makes: a restart counted meanwhile by another thread
    // leaves it answering none, and the voices compute their room themselves.
    const std::uint32_t changes = getRoomChanges();
    const std::uint32_t restarts = getRoomRestarts() + 1;
    preparedStamp.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    RoomModel::Lines lines;
    RoomModel::compute(currentGeometry(), lines, preparedWork);
    eachRoomValue(preparedRoom, lines,
                  [](auto& shared, auto& own) { std::atomic_ref(shared).store(own, std::memory_order_relaxed); });
    preparedStamp.store(roomStamp(restarts, changes), std::memory_order_release);
    restartRoom();
}

bool ZntOrbitVerb::takePreparedRoom(std::uint32_t restarts, std::uint32_t changes, RoomModel::Lines& lines) noexcept
{
    const std::uint64_t stamp = roomStamp(restarts, changes);
    if (preparedStamp.load(std::memory_order_acquire) != stamp)
        return false;
    eachRoomValue(preparedRoom, lines,
                  [](auto& from, auto& own) { own = std::atomic_ref(from).load(std::memory_order_relaxed); });
    std::atomic_thread_fence(std::memory_order_acquire);
    return preparedStamp.load(std::memory_order_relaxed) == stamp;
}

RoomModel::Geometry ZntOrbitVerb::currentGeometry()
{
    RoomModel::Geometry g;
    g.roomSize = getParameter(RoomSize);
    g.sourceLeftRight = getParameter(SourceLeftRight);
    g.sourceFrontBack = getParameter(SourceFrontBack);
    g.sourceDownUp = getParameter(SourceDownUp);
    g.micLeftRight = getParameter(MicLeftRight);
    g.micFrontBack = getParameter(MicFrontBack);
    g.micDownUp = getParameter(MicDownUp);
    g.length = getParameter(RoomLength);
    g.width = getParameter(RoomWidth);
    g.height = getParameter(RoomHeight);
    return g;
}

// Voice ------------------------------------------------------------------------------------------------------

ZntOrbitVerb::Voice::Voice(ZntOrbitVerb* module) : ZntPlugin::ZntVoice(module), reverb(module)
{
    clearState();
}

void ZntOrbitVerb::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if ((index >= DecayTime && index <= Color) || index == DryLevel || index == WetLevel)
        coefficientsChanged = true;
}

void ZntOrbitVerb::Voice::clearState()
{
    // The lines and the pre-delay go back to a fresh voice's settings: the next block takes
    // the room anew, and its lines mute as a first room's do.
    lines.clear();
    preDelay.clear();
    roomUpdater.startAgain();
    bassLeft = bassRight = trebleLeft = trebleRight = {};
    feedback = {};
    inputDecay = 0.0f;
    glideLeft = 0;
    denormalOffset = 1.0e-24f;
    coefficientsChanged = true;
    // Nothing rings: the input gains may jump to the decay without a click.
    snapInputDecay = true;
}

void ZntOrbitVerb::Voice::setInputGains(float b) noexcept
{
    for (std::size_t k = 0; k < TappedLineBank::numLines; ++k)
    {
        TappedLineBank::Line& line = lines.line(k);
        const int p = reflectionsOf(room, k);
        const float amplitude = room.amplitude[k];
        const float near = std::pow(b, static_cast<float>(p)) * (amplitude * 0.5f);
        const float far = std::pow(b, static_cast<float>(p + 1)) * (amplitude * -0.1f * 0.5f);
        if (nearSideIsLeft(room.sector[k]))
        {
            line.setInputTapGain1(near);
            line.setInputTapGain2(far);
        }
        else
        {
            line.setInputTapGain2(near);
            line.setInputTapGain1(far);
        }
    }
}

void ZntOrbitVerb::Voice::glideInputGains() noexcept
{
    // The targets' powers by multiplication, a few roundings off std::pow: the glide's
    // end sets the exact gains, so a new target (automation moves one every block)
    // costs no std::pow.
    std::array<float, RoomModel::maxReflections + 2> powers;
    powers[0] = 1.0f;
    for (std::size_t p = 1; p < powers.size(); ++p)
        powers[p] = powers[p - 1] * inputDecay;
    std::array<float, TappedLineBank::numLines> target1, target2;
    for (std::size_t k = 0; k < TappedLineBank::numLines; ++k)
    {
        const auto p = static_cast<std::size_t>(reflectionsOf(room, k));
        const float amplitude = room.amplitude[k];
        const float near = powers[p] * (amplitude * 0.5f);
        const float far = powers[p + 1] * (amplitude * -0.1f * 0.5f);
        const bool left = nearSideIsLeft(room.sector[k]);
        target1[k] = left ? near : far;
        target2[k] = left ? far : near;
    }
    const float rate = reverb->getSampleRate();
    lines.glideInputTapGains(target1, target2, Tamber::Dsp::OnePoleGlide::coefficientFor(glideMs, rate));
    // Within 0.2 % of the last jump by then.
    glideLeft = std::max(1, static_cast<int>(std::lround(glideMs * 0.001f * rate)));
}

void ZntOrbitVerb::Voice::applyRoom() noexcept
{
    const RoomModel::Lines& r = room;
    for (std::size_t k = 0; k < TappedLineBank::numLines; ++k)
    {
        TappedLineBank::Line& line = lines.line(k);
        const auto s = static_cast<std::size_t>(std::clamp(r.sector[k], 0, RoomModel::numSectors - 1));
        const int p = reflectionsOf(r, k);
        const float o = r.spacing[k];
        const float x = r.imageDelay[k];
        line.setDelay(r.length[k]);
        const float nearDamping = RoomModel::inputDamping[static_cast<std::size_t>(p)];
        const float farDamping = RoomModel::inputDamping[static_cast<std::size_t>(p + 1)];
        if (nearSideIsLeft(r.sector[k]))
        {
            line.setInputTapDelay1(o);
            line.setInputTapDamping1(nearDamping);
            line.setInputTapDelay2(o * 0.5f);
            line.setInputTapDamping2(farDamping);
        }
        else
        {
            line.setInputTapDelay2(o);
            line.setInputTapDamping2(nearDamping);
            line.setInputTapDelay1(o * 0.5f);
            line.setInputTapDamping1(farDamping);
        }
        line.setOutputTapDelay2(o + x + RoomModel::rightExtra[s]);
        line.setOutputTapGain2(RoomModel::rightGain[s]);
        line.setOutputTapDamping2(RoomModel::rightDamping[s]);
        line.setOutputTapDelay1(o + x + RoomModel::leftExtra[s]);
        line.setOutputTapGain1(RoomModel::leftGain[s]);
        line.setOutputTapDamping1(RoomModel::leftDamping[s]);
    }
    // While the gains glide they glide on to the new room's, else they are its own.
    if (glideLeft > 0)
        glideInputGains();
    else
        setInputGains(inputDecay);
    preDelayGap = r.preDelayGap;
    directGain = r.directGain;
    directGainLeft = r.directGainLeft;
    directGainRight = r.directGainRight;
}

void ZntOrbitVerb::Voice::updateCoefficients() noexcept
{
    const float color = getWorkingValue(Color);
    colorFactor = 1.0f - color > 0.98f ? 1.0f : 1.0f - color;
    const double theta = static_cast<double>(getWorkingValue(Diffusion)) * 0.78539816339744828;
    diffusionCos = static_cast<float>(std::cos(theta));
    diffusionTan = static_cast<float>(std::sin(theta) / static_cast<double>(diffusionCos));
    const float c4 = diffusionCos * diffusionCos * diffusionCos * diffusionCos;
    const float decay = std::sqrt(std::sqrt(getWorkingValue(DecayTime)));
    loopGain = decay * c4;
    // The early reflections' input gains (decay^p of each line) glide to the new decay.
    if (decay != inputDecay)
    {
        inputDecay = decay;
        glideInputGains();
    }
    const float e = getWorkingValue(HfDamping);

    const float p = reverb->getParameter(PreDelay);
    const float tap = std::min(5999.0f, preDelayGap * (p * p * 4.0f * reverb->getParameter(RoomSize)));
    preDelay.setDistance(tap);
    preDelay.setDamping(e);

    float shortest = 1e9f;
    for (std::size_t k = 0; k < TappedLineBank::numLines; ++k)
    {
        lines.line(k).setInputGain(loopGain);
        shortest = std::min(shortest, lines.line(k).getDelay());
    }

    // Damping grows with a line's length relative to the shortest (v[n] = 1 - (1 - e)^(n+1)),
    // blended towards e alone by "Color".
    std::array<float, 100> curve;
    curve[0] = e;
    for (std::size_t n = 1; n < curve.size(); ++n)
        curve[n] = (1.0f - curve[n - 1]) * e + curve[n - 1];
    for (std::size_t k = 0; k < TappedLineBank::numLines; ++k)
    {
        TappedLineBank::Line& line = lines.line(k);
        const float ratio = shortest > 0.0f ? line.getDelay() / shortest : 0.0f;
        const float whole = std::trunc(ratio);
        const auto i = static_cast<std::size_t>(std::clamp(whole, 0.0f, 98.0f));
        const float f = ratio - whole;
        line.setInputDamping(((1.0f - f) * curve[i] + f * curve[i + 1]) * (1.0f - color) + color * e);
    }

    const double rate = static_cast<double>(reverb->getSampleRate());
    bass = shelf(false, reverb->getParameter(BassEq), 314.15926535897933 / rate);
    const double trebleCorner = rate >= 22050.0 ? 50265.482457436687 / rate : (rate * 0.25 * 6.283185307179586) / rate;
    treble = shelf(true, reverb->getParameter(TrebleEq), trebleCorner);
}

void ZntOrbitVerb::Voice::mixMatrix(const float* in, float* out, float t, float c) noexcept
{
    // Four butterfly passes, one per index bit: F = ((1, -t), (t, 1)), and for bit 0
    // ((1, -t), (t, c)); then row P(i) of the product is output i. Four values to a
    // vector, each computed as a pass over single values computes it: bits 3 and 2 pair
    // whole vectors; for bits 1 and 0 two vectors are regrouped into their a's and b's.
    using Lanes = VSimd<float, 4>;
    const Lanes tan(t), one(1.0f), last(c);
    const auto butterfly = [&tan](Lanes& a, Lanes& b, Lanes d) {
        const Lanes top = a - tan * b;
        b = tan * a + d * b;
        a = top;
    };
    Lanes v[4] = {Lanes::load(in), Lanes::load(in + 4), Lanes::load(in + 8), Lanes::load(in + 12)};
    butterfly(v[0], v[2], one);
    butterfly(v[1], v[3], one);
    butterfly(v[0], v[1], one);
    butterfly(v[2], v[3], one);
    for (std::size_t h = 0; h < 4; h += 2)
    {
        // Values 8h' + 0..7 of this half, with x = v[h] and y = v[h + 1].
        const Lanes x = v[h], y = v[h + 1];
        Lanes a = lowHalves(x, y), b = highHalves(x, y); // (0 1 4 5) and (2 3 6 7)
        butterfly(a, b, one);
        // Back to (0 1 2 3) (4 5 6 7), then (0 2 4 6) against (1 3 5 7).
        const Lanes low = lowHalves(a, b), high = highHalves(a, b);
        Lanes even = evenLanes(low, high);
        Lanes odd = oddLanes(low, high);
        butterfly(even, odd, last);
        // The permutation (0 4 2 1) (6 5 3 7) of the half, from (0 2 4 6) and (1 3 5 7).
        const Lanes first = pick<1, 1, 0, 0>(even, odd);  // (2 2 1 1)
        const Lanes second = pick<3, 3, 2, 2>(even, odd); // (6 6 5 5)
        pick<0, 2, 0, 2>(even, first).store(out + h * 4);
        pick<0, 2, 1, 3>(second, odd).store(out + h * 4 + 4);
    }
}

void ZntOrbitVerb::Voice::mixFrames(const float* const* in, float* out, std::size_t outStride, int frames, float t,
                                    float c) noexcept
{
    // mixMatrix's passes with each line's four frames in one vector: a pass pairs whole
    // vectors and the permutation only picks them. Where mixMatrix multiplies by one the
    // product is the value itself, so that product is left out.
    using Lanes = VSimd<float, 4>;
    const Lanes tan(t), last(c);
    const auto butterfly = [tan](Lanes& a, Lanes& b) {
        const Lanes top = a - tan * b;
        b = tan * a + b;
        a = top;
    };
    const auto lastButterfly = [tan, last](Lanes& a, Lanes& b) {
        const Lanes top = a - tan * b;
        b = tan * a + last * b;
        a = top;
    };
    // Row P(j) of each half of the product is output j of that half.
    constexpr std::array<std::size_t, 8> rows{0, 4, 2, 1, 6, 5, 3, 7};
    for (int f = 0; f < frames; f += 4)
    {
        const auto frame = static_cast<std::size_t>(f);
        std::array<Lanes, RoomModel::numLines> v =
            loadLineFrames(in, frame, std::make_index_sequence<RoomModel::numLines>());
        for (std::size_t i = 0; i < 8; ++i)
            butterfly(v[i], v[i + 8]);
#pragma GCC unroll 2
        // The other passes stay within each half: one half at a time, both halves written
        // out (the compiler leaves them a loop of two otherwise, and the reverb is 3 % slower).
        for (std::size_t h = 0; h < RoomModel::numLines; h += 8)
        {
            for (std::size_t i : {0, 1, 2, 3})
                butterfly(v[h + i], v[h + i + 4]);
            for (std::size_t i : {0, 1, 4, 5})
                butterfly(v[h + i], v[h + i + 2]);
            for (std::size_t i = 0; i < 8; i += 2)
                lastButterfly(v[h + i], v[h + i + 1]);
            for (std::size_t j = 0; j < 8; ++j)
                v[h + rows[j]].store(out + (h + j) * outStride + frame);
        }
    }
}

void ZntOrbitVerb::Voice::takeRoom() noexcept
{
    // A start's room was computed on its own thread; any other, or one whose values have
    // changed since, is computed here: bounded work without allocation or lock, in the
    // voice's own workspace.
    if (!roomUpdater.answeredRestart() ||
        !reverb->takePreparedRoom(roomUpdater.restartsSeen(), roomUpdater.changesSeen(), room))
    {
        RoomModel::compute(reverb->currentGeometry(), room, roomWork);
        ++computedRooms;
    }
    room.version = ++appliedRoom;
    coefficientsChanged = true;
    applyRoom();
}

bool ZntOrbitVerb::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    // A room lands at the frame it falls due: the block is split there, so that the same
    // frame hears it whatever the blocks of the host and of the engine.
    int done = 0;
    do
    {
        if (roomUpdater.isDue(*reverb))
            takeRoom();
        const int part = roomUpdater.framesBeforeDue(frames - done);
        roomUpdater.advance(part);
        renderPart(inputs, outputs, offset + done, part);
        done += part;
    } while (done < frames);
    return true;
}

void ZntOrbitVerb::Voice::renderPart(float** inputs, float** outputs, int offset, int frames) noexcept
{
    if (coefficientsChanged)
    {
        coefficientsChanged = false;
        updateCoefficients();
    }
    if (snapInputDecay)
    {
        snapInputDecay = false;
        glideLeft = 0;
        lines.endInputTapGlide();
        if (appliedRoom != 0)
            setInputGains(inputDecay);
    }

    const float g = reverb->reverbSettings().inputGain;
    const float dry = reverb->getParameter(DryLevel);
    const float wet = reverb->getParameter(WetLevel) * 4.0f;
    const float directLeft = dry * directGain * directGainLeft;
    const float directRight = dry * directGain * directGainRight;
    float eps = denormalOffset;

    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    // Chunks of at most one block: the inputs and the pre-delay, then the lines (in
    // blocks where they allow it, else frame by frame), then the wet shelves and the mix.
    constexpr int chunkFrames = TappedLineBank::maxBlock;
    alignas(16) float dryLeft[chunkFrames], dryRight[chunkFrames];
    alignas(16) float pdLeft[chunkFrames], pdRight[chunkFrames];
    alignas(16) float accLeft[chunkFrames], accRight[chunkFrames];
    // The block path's feedback, one row of frames per line, one frame late.
    constexpr std::size_t rowLength = chunkFrames + 4;
    alignas(16) float mains[RoomModel::numLines];
    alignas(16) float feedbacks[rowLength * RoomModel::numLines];
    using Lanes = VSimd<float, 4>;
    using Pair = PairShelf::Pair;
    PairShelf bassShelves(bass, bassLeft, bassRight), trebleShelves(treble, trebleLeft, trebleRight);
    const auto renderChunk = [&](int begin, int count) noexcept {
        // The tiny alternating offset keeps the lines out of denormal numbers.
        int m = 0;
        if (count >= 4)
        {
            const Lanes gain(g), offsets(eps, -eps, eps, -eps);
            for (; m + 4 <= count; m += 4)
            {
                (Lanes::load(inLeft + begin + m) * gain + offsets).storeAligned(dryLeft + m);
                (Lanes::load(inRight + begin + m) * gain - offsets).storeAligned(dryRight + m);
            }
        }
        for (; m < count; ++m)
        {
            dryLeft[m] = inLeft[begin + m] * g + eps;
            dryRight[m] = inRight[begin + m] * g - eps;
            eps = -eps;
        }
        // Where the pre-delay reads only what earlier chunks wrote, its inputs are written
        // in the shelves' loop, whose recursions run beside its own.
        const bool readAhead = preDelay.readsAhead(count);
        if (readAhead)
            preDelay.readAhead(pdLeft, pdRight, count);
        else
            preDelay.process(dryLeft, dryRight, pdLeft, pdRight, count);

        for (int n = 0; n < count;)
        {
            if (const int block = lines.blockFrames(count - n); block > 0)
            {
                // Line k's input at frame j is the matrix of the main outputs at frame j - 1.
                const float* rows[RoomModel::numLines];
                lines.mainOutputs(rows);
                for (std::size_t k = 0; k < RoomModel::numLines; ++k)
                    feedbacks[k * rowLength] = feedback[k];
                mixFrames(rows, feedbacks + 1, rowLength, block, diffusionTan, colorFactor);
                for (std::size_t k = 0; k < RoomModel::numLines; ++k)
                    feedback[k] = feedbacks[k * rowLength + static_cast<std::size_t>(block)];
                lines.processBlock(block, feedbacks, rowLength, pdLeft + n, pdRight + n, accLeft + n, accRight + n);
                n += block;
                continue;
            }
            accLeft[n] = accRight[n] = 0.0f;
            if (lines.runIsMasked())
                lines.processFrame<true>(feedback.data(), pdLeft[n], pdRight[n], accLeft[n], accRight[n], mains);
            else
                lines.processFrame<false>(feedback.data(), pdLeft[n], pdRight[n], accLeft[n], accRight[n], mains);
            mixMatrix(mains, feedback.data(), diffusionTan, colorFactor);
            ++n;
        }

        // The wet shelves, bass then treble, both channels at once.
        PairShelf bassPair = bassShelves, treblePair = trebleShelves;
        const auto shelve = [&](int n) noexcept {
            const Pair one(1.0f);
            const Pair acc = Pair::gather(accLeft + n, accRight + n);
            treblePair.run(bassPair.run((acc + one) - one)).store(accLeft[n], accRight[n]);
        };
        if (readAhead)
        {
            StereoPreDelay::Writer writer(preDelay);
            for (int n = 0; n < count; ++n)
            {
                shelve(n);
                writer.write(dryLeft[n], dryRight[n]);
            }
        }
        else
            for (int n = 0; n < count; ++n)
                shelve(n);
        bassShelves = bassPair;
        trebleShelves = treblePair;
        const auto mix = [&](float* out, const float* shelved, const float* dryIn, float direct) noexcept {
            int j = 0;
            const Lanes wetGain(wet), directGain(direct);
            for (; j + 4 <= count; j += 4)
            {
                const Lanes sum =
                    Lanes::loadAligned(shelved + j) * wetGain + Lanes::loadAligned(dryIn + j) * directGain;
                (Lanes::load(out + begin + j) + sum).store(out + begin + j);
            }
            for (; j < count; ++j)
                out[begin + j] += shelved[j] * wet + dryIn[j] * direct;
        };
        mix(outLeft, accLeft, dryLeft, directLeft);
        mix(outRight, accRight, dryRight, directRight);
    };
    // A short pre-delay shortens the chunks (to whole blocks of four), so that it can read ahead.
    int chunkLimit = chunkFrames;
    if (const std::uint32_t reach = preDelay.getDistance(); reach >= 16 && reach < std::uint32_t(chunkFrames))
        chunkLimit = static_cast<int>(reach) & ~3;
    // Runs of frames in which no line's mute starts or ends; once the room has settled
    // that is the whole block. A glide of the input gains runs within the runs, and one
    // ends where the glide lands, on the same frame of the stream however the blocks fall.
    for (int i = 0; i < frames;)
    {
        const int limit = glideLeft > 0 ? std::min(frames - i, glideLeft) : frames - i;
        const int run = lines.beginRun(limit);
        for (int j = i; j < i + run; j += chunkLimit)
            renderChunk(j, std::min(chunkLimit, i + run - j));
        lines.endRun(run);
        i += run;
        if (glideLeft > 0 && (glideLeft -= run) == 0)
        {
            lines.endInputTapGlide();
            setInputGains(inputDecay);
        }
    }
    denormalOffset = eps;
    bassShelves.keep(bassLeft, bassRight);
    trebleShelves.keep(trebleLeft, trebleRight);
}

} // namespace Znt
