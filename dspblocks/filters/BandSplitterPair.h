#pragma once

#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    A left and a right BandSplitter as the two lanes of one register per history, for
    a block: the two share their cutoff, and each lane does the scalar splitter's
    arithmetic. Loaded from the two splitters, stored back into them after the block.
*/
struct BandSplitterPair : BandSplitterState<VSimd<double, 2>>
{
    using Doubles = VSimd<double, 2>;

    BandSplitterPair(const BandSplitter& l, const BandSplitter& r) noexcept
    {
        x1 = Doubles(l.x1, r.x1);
        x2 = Doubles(l.x2, r.x2);
        a1 = Doubles(l.a1, r.a1);
        a2 = Doubles(l.a2, r.a2);
        b1 = Doubles(l.b1, r.b1);
        b2 = Doubles(l.b2, r.b2);
        z1 = Doubles(l.z1, r.z1);
        c = Doubles(l.c, r.c);
        A1 = Doubles(l.A1, r.A1);
        A2 = Doubles(l.A2, r.A2);
        B1 = Doubles(l.B1, r.B1);
        B2 = Doubles(l.B2, r.B2);
        inputOffset = Doubles(l.inputOffset, r.inputOffset);
    }

    /** The histories back into the two splitters. */
    void store(BandSplitter& l, BandSplitter& r) const noexcept
    {
        l.x1 = x1[0];
        r.x1 = x1[1];
        l.x2 = x2[0];
        r.x2 = x2[1];
        l.a1 = a1[0];
        r.a1 = a1[1];
        l.a2 = a2[0];
        r.a2 = a2[1];
        l.b1 = b1[0];
        r.b1 = b1[1];
        l.b2 = b2[0];
        r.b2 = b2[1];
        l.z1 = z1[0];
        r.z1 = z1[1];
    }
};

} // namespace Fenn::Q7M
