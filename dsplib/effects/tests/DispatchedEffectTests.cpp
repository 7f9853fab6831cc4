/*
 * Checks in which order a dispatched effect stores, applies and announces a parameter. A small
 * effect and the listener it attaches to itself append to one list owned by the test, so the order
 * of the entries is the order of the calls. Both read the value back through getParameter, which
 * shows that it was stored before either of them ran. The test sets one parameter on a fresh
 * effect and compares the whole list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dsplib/core/kxObserver.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

using namespace Fenn::Q7M;

namespace {

/** What a dispatched effect did, in order: a step of its own or a listener's event. */
struct DispatchStep
{
    std::string what; ///< "apply" or "event"
    std::int64_t index;
    float stored; ///< the value getParameter answered at that moment

    // Compares the float exactly, which works because the test's 0.25 has no rounding in binary.
    bool operator==(const DispatchStep&) const = default;
};

/** A dispatched effect whose parameter A announces before applying, B after and C never;
    its applyParameter and its listener write into one list. */
class AnnouncingEffect : public DispatchedEffect
{
public:
    // The values double as indices into the table, so the two must keep the same order.
    // NumParameters is also the first index past the end, which the test uses as such.
    enum Parameter : std::int32_t
    {
        A = 0,
        B,
        C,
        NumParameters
    };

    // Has to stand before the table, whose rows take its address.
    static inline const kxParameterTypePercent percent{};
    static inline const kxParameterInfo table[NumParameters] = {
        {"A", "A", &percent, nullptr, A, 0, 0.0f, 0},
        {"B", "B", &percent, nullptr, B, 0, 0.0f, 0},
        {"C", "C", &percent, nullptr, C, 0, 0.0f, 0},
    };

    // The reference is bound before the body runs, so callbacks made from here on would find the
    // list. The two empty expected lists also require that construction records nothing.
    explicit AnnouncingEffect(std::vector<DispatchStep>& steps_) : DispatchedEffect(nullptr, nullptr), steps(steps_)
    {
        initParameters(table, NumParameters, NumParameters);
        setListener(new Listener(*this));
    }

    void process(float**, float**, std::int64_t, std::uint64_t*, std::int64_t) noexcept override {}

private:
    class Listener : public kxObserver
    {
    public:
        // Holding a plain reference works because the effect owns its listener, so the listener
        // does not outlive it.
        explicit Listener(AnnouncingEffect& effect_) : effect(effect_) {}
        void dspEvent(kxDSP*, std::int32_t kind, std::int64_t index, void*, std::size_t, float) override
        {
            if (kind == kxEventParameterChanged)
                effect.steps.push_back({"event", index, effect.getParameter(index)});
        }

    private:
        AnnouncingEffect& effect;
    };

    // Ignores the value passed in and asks getParameter instead, so a value applied before it was
    // stored would show up as a wrong entry.
    void applyParameter(std::int64_t index, float) override { steps.push_back({"apply", index, getParameter(index)}); }

    Announce announcement(std::int64_t index, float) override
    {
        return index == A ? Announce::BeforeApplying : index == B ? Announce::AfterApplying : Announce::Never;
    }

    std::vector<DispatchStep>& steps;
};

} // namespace

TEST(DispatchedEffect, EachParameterIsAnnouncedWhenItsAnnouncementSaysWithTheValueStoredThroughout)
{
    struct Case
    {
        std::int64_t index;
        std::vector<DispatchStep> expected;
        const char* why;
    };
    const Case cases[] = {
        {AnnouncingEffect::A,
         {{"event", 0, 0.25f}, {"apply", 0, 0.25f}},
         "hosts hear of the value first, as kxDSP tells"},
        {AnnouncingEffect::B,
         {{"apply", 1, 0.25f}, {"event", 1, 0.25f}},
         "a listener finds the value already in force"},
        {AnnouncingEffect::C, {{"apply", 2, 0.25f}}, "stored and applied quietly"},
        {-1, {}, "an index below the table is ignored"},
        {AnnouncingEffect::NumParameters, {}, "an index past the table is ignored"},
    };
    for (const Case& c : cases)
    {
        // Declared before the effect, which keeps a reference to it, and so destroyed after it.
        std::vector<DispatchStep> steps;
        AnnouncingEffect effect(steps);
        effect.setParameter(c.index, 0.25f);
        EXPECT_EQ(steps, c.expected) << c.why;
    }
}
