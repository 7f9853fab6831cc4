/*
 * Drives, filters and optionally limits one sample at a time, using one of five filters chosen by
 * algorithm. setParameters prepares all five, while processSample steps only the chosen one, so
 * the others hold their states until selected again. reset clears the filters' states;
 * coefficients for a new rate come from a later setParameters or updateCoefficients call.
 */
#include "modules/filters/vellum/ZivudeFilter.h"

#include <algorithm>
#include <cmath>

namespace Vellum {

bool ZivudeFilter::reset(double sampleRate) noexcept
{
    onePole.reset(sampleRate);
    stateVariable.reset(sampleRate);
    korg35.reset(sampleRate);
    ladder.reset(sampleRate);
    diode.reset(sampleRate);
    detector.reset(static_cast<float>(sampleRate));
    detector.setAttackTime(0.01f);
    detector.setReleaseTime(0.2f);
    return true;
}

bool ZivudeFilter::updateCoefficients() noexcept
{
    onePole.updateCoefficients();
    stateVariable.updateCoefficients();
    korg35.updateCoefficients();
    ladder.updateCoefficients();
    diode.updateCoefficients();
    return true;
}

void ZivudeFilter::setParameters(const FilterParams& params) noexcept
{
    onePole.setParameters(params);
    stateVariable.setParameters(params);
    korg35.setParameters(params);
    ladder.setParameters(params);
    diode.setParameters(params);
    drive = params.drive;
    algorithm = params.algorithm;
    analogMatched = params.analogMatched;
    outputLimiter = params.outputLimiter;
}

double ZivudeFilter::processSample(double input) noexcept
{
    if (drive > 1.05)
    {
        // tanh drive, normalised so that full scale stays full scale, then a fourth-order
        // fit of the loudness the drive adds.
        input = std::tanh(input * drive) / std::tanh(drive);
        // The fit is evaluated only within 1 to 10, while the tanh above takes drive unclamped. A
        // full-scale input leaves this block at about 0.60 for drive 2 and 0.40 for drive 10.
        const double c = std::clamp(drive, 1.0, 10.0);
        input *= 0.999996 - 0.2979094 * c + 0.05881076 * c * c - 0.005281829 * c * c * c + 0.0001783854 * c * c * c * c;
    }

    // setParameters gives the same flag to the ladder and the diode, which write their matched
    // taps only while it is on. The high-pass, all-pass and band outputs are read the same way in
    // either mode.
    const FilterTap low1 = analogMatched ? ANM_LPF1 : LPF1;
    const FilterTap low2 = analogMatched ? ANM_LPF2 : LPF2;
    double y;
    switch (algorithm)
    {
    case 0: y = onePole.processSample(input)[low1]; break;
    case 1: y = onePole.processSample(input)[HPF1]; break;
    case 2: y = onePole.processSample(input)[APF1]; break;
    case 3: y = stateVariable.processSample(input)[low2]; break;
    case 4: y = stateVariable.processSample(input)[HPF2]; break;
    case 5: y = stateVariable.processSample(input)[BPF2]; break;
    case 6: y = stateVariable.processSample(input)[BSF2]; break;
    case 7: y = korg35.processSample(input)[low2]; break;
    case 8: y = korg35.processSample(input)[HPF2]; break;
    case 9: y = ladder.processSample(input)[low1]; break;
    case 10: y = ladder.processSample(input)[low2]; break;
    case 11: y = ladder.processSample(input)[analogMatched ? ANM_LPF3 : LPF3]; break;
    case 12: y = ladder.processSample(input)[analogMatched ? ANM_LPF4 : LPF4]; break;
    case 13: y = diode.processSample(input)[analogMatched ? ANM_LPF4 : LPF4]; break;
    // An algorithm outside 0 to 13 passes the input, after any drive, through unfiltered.
    default: y = input; break;
    }
    return outputLimiter ? limitOutput(y) : y;
}

double ZivudeFilter::limitOutput(double y) noexcept
{
    // The detector is fed on each call, limited or not, so its envelope follows the signal before
    // limiting. A level at twice the limit halves y; below the limit y passes unchanged.
    const double level = detector.process(static_cast<float>(y));
    return limit - level > 0.0 ? y : y * limit / level;
}

void ZivudeFilter::copyCoefficientsFrom(const ZivudeFilter& other) noexcept
{
    // Alpha is the only coefficient the one-pole's own processing uses, so nothing else of it
    // needs copying. The filters' states stay separate.
    onePole.setAlpha(other.onePole.getAlpha());
    stateVariable.copyCoefficientsFrom(other.stateVariable);
    korg35.copyCoefficientsFrom(other.korg35);
    ladder.copyCoefficientsFrom(other.ladder);
    diode.copyCoefficientsFrom(other.diode);
    drive = other.drive;
    algorithm = other.algorithm;
    analogMatched = other.analogMatched;
    outputLimiter = other.outputLimiter;
}

} // namespace Vellum
