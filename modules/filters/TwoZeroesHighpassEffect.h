#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "modules/filters/polezero/PolePair.h"
#include "modules/filters/polezero/PoleZeroFilter.h"
#include "modules/filters/polezero/PoleZeroVoice.h"

#include <string>
#include <vector>

namespace Znt {

// "@2ZHP", "2-Zeroes HP": a zero pair at the Cutoff angle and radius w (parameter 6),
// a three-tap filter 1, −2r cos θ, r² that carves a dip at the angle and so thins
// out everything below it. No recursion: it cannot ring or run away.
class TwoZeroesHighpassEffect : public ModuleKit<TwoZeroesHighpassEffect, PoleZeroFilter, "@2ZHP">
{
public:
    // One sample of x − 2r cos θ · x1 + r² · x2; the delays hold the last two inputs.
    struct Section
    {
        /** V is float, or the lanes of both channels. */
        template <class V>
        static V process(V x, V& x1, V& x2, const PolePair& p) noexcept
        {
            const V y = V(p.coeff2) * x2 + (x - V(p.coeff1) * x1);
            x2 = x1;
            x1 = x;
            return y;
        }
    };
    using Voice = PoleZeroVoice<Section>;

    TwoZeroesHighpassEffect(InstrumentContext* instrument, const std::string& name);

    /** 1, −2r cos θ, r², then zeros, at the module's stored values. */
    void computeImpulseResponse(std::vector<float>& buffer) override { sectionResponse<Section>(buffer); }
    /** The radius is the value itself. */
    float radiusFor(float value) const noexcept override { return value; }
};

} // namespace Znt
