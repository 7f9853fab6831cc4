/*
 * Applies a width and levels to the front and rear pairs and a level to centre and LFE, then mixes
 * the rear, centre and LFE into the front outputs or sends them to their own. applyParameter turns
 * levels and widths into glide targets, with the output gain multiplied into the levels; process
 * advances them once per sample during a glide. The three routing switches are plain flags that
 * process reads directly.
 */
#include "dsplib/effects/utility/SurroundDownmix.h"

#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypedB surroundDownmixLevelType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypeFloat widthType("%.0f", "%", 0.0f, 200.0f);
using EffectParameterTypes::onOffType;
const kxParameterTypeCutBoost outputType(20.0f);

const kxParameterInfo downmixParameters[SurroundDownmix::NumParameters] = {
    {"LevelL", "Front Left Level", &surroundDownmixLevelType, nullptr, 0, 0, 1.0f, 0},
    {"LevelR", "Front Right Level", &surroundDownmixLevelType, nullptr, 1, 0, 1.0f, 0},
    {"WidthLR", "Front Width", &widthType, nullptr, 2, 0, 0.5f, 0},
    {"LevelLs", "Rear Left Level", &surroundDownmixLevelType, nullptr, 3, 0, 1.0f, 0},
    {"LevelRs", "Rear Right Level", &surroundDownmixLevelType, nullptr, 4, 0, 1.0f, 0},
    {"WidthLsRs", "Rear Width", &widthType, nullptr, 5, 0, 0.5f, 0},
    {"DownmixLsRs", "Rear Downmix", &onOffType, "Mix Ls,Rs into L,R", 6, 0, 1.0f, 0},
    {"LevelC", "Center Level", &surroundDownmixLevelType, nullptr, 7, 0, 0.708f, 0},
    {"DownmixC", "Center Downmix", &onOffType, "Mix C into L,R", 8, 0, 1.0f, 0},
    {"LevelLFE", "LFE Level", &surroundDownmixLevelType, nullptr, 9, 0, 0.316f, 0},
    {"DownmixLFE", "LFE Downmix", &onOffType, "Mix LFE into L,R", 10, 0, 1.0f, 0},
    {"Output", "Output", &outputType, nullptr, 11, 0, 0.5f, 0},
};

// Bits of the flag word that process clears when a downmix leaves the matching outputs at zero.
constexpr std::uint64_t downmixSurroundActive = 0x100000;
constexpr std::uint64_t downmixCentreActive = 0x200000;
constexpr std::uint64_t downmixLfeActive = 0x400000;

/** The level parameter behind each gliding gain. */
struct LevelOf
{
    SurroundDownmix::Parameter parameter;
    SurroundDownmix::Value value;
};
// Parameters and values are numbered differently (LevelC is 7, GainC is 6), so this table links
// them. It serves a single level change as well as Output, which touches all six.
constexpr LevelOf levels[] = {
    {SurroundDownmix::LevelL, SurroundDownmix::GainL},   {SurroundDownmix::LevelR, SurroundDownmix::GainR},
    {SurroundDownmix::LevelLs, SurroundDownmix::GainLs}, {SurroundDownmix::LevelRs, SurroundDownmix::GainRs},
    {SurroundDownmix::LevelC, SurroundDownmix::GainC},   {SurroundDownmix::LevelLFE, SurroundDownmix::GainLFE},
};

} // namespace

SurroundDownmix::SurroundDownmix(kxDSP_Parent* parent_, kxStreamInfo* info) : UtilityEffect(parent_, info)
{
    initParameters(downmixParameters, NumParameters, NumParameters);
}

SurroundDownmix::~SurroundDownmix() = default;

void SurroundDownmix::applyParameter(std::int64_t index, float value)
{
    glide.changed = true;
    switch (index)
    {
    case WidthLR: glide.target[FrontWidth] = 0.5f - value; return;
    case WidthLsRs: glide.target[RearWidth] = 0.5f - value; return;
    case DownmixLsRs: rearDownmix = value >= 0.5f; return;
    case DownmixC: centreDownmix = value >= 0.5f; return;
    case DownmixLFE: lfeDownmix = value >= 0.5f; return;
    // The level targets contain master, so a new output gain recomputes them from the stored
    // parameters. Applying a level before or after Output therefore leads to the same target.
    case Output:
        // 4.605 is ln 100: the ends are -20 and +20 dB.
        master = std::exp((value - 0.5f) * 4.605f);
        for (const LevelOf& level : levels)
        {
            const float x = getParameter(level.parameter);
            glide.target[level.value] = master * x * x;
        }
        return;
    default: break;
    }
    // Levels are squared: the centre default of 0.708 gives about 0.501, or -6 dB, and the LFE
    // default of 0.316 gives about 0.1, or -20 dB.
    for (const LevelOf& level : levels)
        if (level.parameter == index)
            glide.target[level.value] = master * value * value;
}

bool SurroundDownmix::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reapplyParameters(NumParameters);
    glide.settle();
    return true;
}

void SurroundDownmix::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                              std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    const bool gliding = glide.startBlock(smoothingStep);
    if (!utilitySilenceTail(flags, numSamples, gliding))
        return;
    const auto& g = glide.current;
    // The channel pointers are indexed from offset here; io serves only for its flag word.
    for (std::int64_t j = offset; j < offset + numSamples; ++j)
    {
        if (gliding)
            glide.advance();
        // The six inputs are read before the first output is written, which is what lets input and
        // output share buffers.
        const float inL = inputs[0][j], inR = inputs[1][j], inLs = inputs[2][j], inRs = inputs[3][j];
        const float inC = inputs[4][j], inLfe = inputs[5][j];
        // d shifts the two sides by the same amount in opposite directions, so their sum stays and
        // their difference is scaled by 1 - 2k. With L = 1 and R = 0, 200 % (k = -0.5) gives d =
        // 0.5 and the pair 1.5 and -0.5, while 0 % (k = 0.5) gives 0.5 on both.
        const float d = (inR - inL) * g[FrontWidth];
        const float l = (inL + d) * g[GainL];
        const float r = (inR - d) * g[GainR];
        const float e = (inRs - inLs) * g[RearWidth];
        const float ls = (inLs + e) * g[GainLs];
        const float rs = (inRs - e) * g[GainRs];
        const float c = g[GainC] * inC;
        const float f = g[GainLFE] * inLfe;
        const float shared = (centreDownmix ? c : 0.0f) + (lfeDownmix ? f : 0.0f);
        outputs[0][j] = l + shared + (rearDownmix ? ls : 0.0f);
        outputs[1][j] = r + shared + (rearDownmix ? rs : 0.0f);
        // A channel is either folded into the front or passed on, so a folded one writes zeros to
        // its own output.
        outputs[4][j] = centreDownmix ? 0.0f : c;
        outputs[5][j] = lfeDownmix ? 0.0f : f;
        outputs[2][j] = rearDownmix ? 0.0f : ls;
        outputs[3][j] = rearDownmix ? 0.0f : rs;
    }
    // The bits are cleared only now, after utilitySilenceTail has been given the flags as they
    // came in.
    std::uint64_t& word = io.flags();
    if (lfeDownmix)
        word &= ~downmixLfeActive;
    if (centreDownmix)
        word &= ~downmixCentreActive;
    if (rearDownmix)
        word &= ~downmixSurroundActive;
}

} // namespace Fenn::Q7M
