#pragma once

namespace Znt {

/**
 * The memory one voice of a module type takes at most, as its module builds it: fixed
 * bytes plus bytes per hertz of the processing rate (its delay lines and histories
 * grow with the rate). A module playing globally has one voice, per voice its pool's.
 * The instrument adds them up over a state before it builds anything of it.
 */
struct ModuleFootprint
{
    double bytes = 0.0;
    double bytesPerHertz = 0.0;

    /** The bytes of one voice at rate (hertz). */
    double at(double rate) const noexcept { return bytes + bytesPerHertz * rate; }
};

} // namespace Znt
