#pragma once

#include <string>

namespace Znt {

class ZntPlugin;

// The "Speed" and "Speed x" parameters that the LFOs of this family share: a free
// rate between two limits on a fourth-power law, or the module's tempo division
// while it is synced, times a multiplier of /16 to x16.
namespace LfoRate {

/** Hz of a "Speed" value v: the tempo division while the module is synced, else minFreq + (maxFreq − minFreq) × v⁴. */
float forValue(const ZntPlugin& module, float minFreq, float maxFreq, float v);

/** "Speed" at v: the division's label while "Tempo sync" is on, else "{:.2f} Hz" of rateHz times the current "Speed x".
 */
std::string speedText(ZntPlugin& module, int multiplierIndex, float v, float rateHz);

} // namespace LfoRate

} // namespace Znt
