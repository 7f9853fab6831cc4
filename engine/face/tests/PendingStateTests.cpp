#include "engine/face/vst/PendingState.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Tamber::PendingState;

// Applies whatever waits and notes it.
struct Recorder
{
    std::vector<std::string> applied;
    bool operator()(PendingState& state)
    {
        return state.apply([this](const std::string& text) { applied.push_back(text); });
    }
};

TEST(PendingState, APublishedTextIsAppliedOnceAndThenForgotten)
{
    PendingState state;
    Recorder apply;
    EXPECT_FALSE(apply(state)) << "nothing waits yet";

    state.publish("{\"a\":1}");
    EXPECT_TRUE(state.isPending());
    EXPECT_TRUE(apply(state));
    EXPECT_FALSE(state.isPending());
    EXPECT_FALSE(apply(state));
    EXPECT_EQ(apply.applied, std::vector<std::string>{"{\"a\":1}"});
}

TEST(PendingState, OnlyTheLatestOfSeveralTextsIsApplied)
{
    PendingState state;
    Recorder apply;
    state.publish("first");
    state.publish("second");
    state.publish("third");
    EXPECT_TRUE(apply(state));
    EXPECT_FALSE(apply(state));
    EXPECT_EQ(apply.applied, std::vector<std::string>{"third"}) << "replaced texts are dropped, never applied";
}

TEST(PendingState, AFailedApplyDropsItsTextAndPassesTheErrorOn)
{
    // The engine keeps what it had; applying the same broken text again at every
    // tick would only fail again.
    PendingState state;
    state.publish("broken");
    EXPECT_THROW(state.apply([](const std::string&) { throw std::runtime_error("bad state"); }), std::runtime_error);
    EXPECT_FALSE(state.isPending());

    Recorder apply;
    state.publish("good");
    EXPECT_TRUE(apply(state));
    EXPECT_EQ(apply.applied, std::vector<std::string>{"good"});
}

TEST(PendingState, ClearDropsAWaitingText)
{
    PendingState state;
    state.publish("never applied");
    state.clear();
    EXPECT_FALSE(state.isPending());
    Recorder apply;
    EXPECT_FALSE(apply(state));
    EXPECT_TRUE(apply.applied.empty());
}

} // namespace
