#pragma once

#include <type_traits>

/**
    Run-time switches turned into a call of the template compiled for their combination:

        dispatchFlags([&]<bool Sweeping, bool Feeding>() { runBlock<Sweeping, Feeding>(...); }, sweeping, feeding);

    calls runBlock<true, false> when sweeping is true and feeding false. A render loop
    specialised this way carries no test of a switch per sample, and the one choice per
    block costs a branch per flag; the 2^n forms are all compiled, as a hand-written switch
    over the combinations would compile them.
*/
template <bool... Chosen, class Body>
inline decltype(auto) dispatchFlags(Body&& body)
{
    return body.template operator()<Chosen...>();
}

template <bool... Chosen, class Body, class... Rest>
inline decltype(auto) dispatchFlags(Body&& body, bool flag, Rest... rest)
{
    static_assert((std::is_same_v<Rest, bool> && ...), "every switch is a bool");
    if (flag)
        return dispatchFlags<Chosen..., true>(body, rest...);
    return dispatchFlags<Chosen..., false>(body, rest...);
}
