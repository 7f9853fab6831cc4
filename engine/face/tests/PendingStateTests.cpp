#include "engine/face/vst/PendingState.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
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

TEST(PendingState, AWaitingTextAnswersItsHostValuesAndTheWritesMadeSince)
{
    PendingState state;
    float value = -1.0f;
    EXPECT_FALSE(state.readHostValue(0, value)) << "nothing waits";
    EXPECT_FALSE(state.noteHostWrite(0, 0.5f));

    state.publish("state", {0.25f, std::nullopt, 0.75f});
    EXPECT_TRUE(state.readHostValue(0, value));
    EXPECT_EQ(value, 0.25f);
    value = -1.0f;
    EXPECT_FALSE(state.readHostValue(1, value)) << "a value the text does not bring";
    EXPECT_EQ(value, -1.0f);
    EXPECT_FALSE(state.readHostValue(3, value)) << "past the host values";

    EXPECT_TRUE(state.noteHostWrite(1, 0.5f));
    EXPECT_TRUE(state.noteHostWrite(2, 0.125f));
    EXPECT_TRUE(state.noteHostWrite(2, 0.375f));
    EXPECT_FALSE(state.noteHostWrite(3, 0.5f));
    EXPECT_TRUE(state.readHostValue(1, value));
    EXPECT_EQ(value, 0.5f);
    EXPECT_TRUE(state.readHostValue(2, value));
    EXPECT_EQ(value, 0.375f) << "the last write";

    std::vector<std::pair<std::size_t, float>> madeAgain;
    std::vector<std::string> applied;
    EXPECT_TRUE(state.apply([&](const std::string& text) { applied.push_back(text); },
                            [&](std::size_t index, float written) { madeAgain.emplace_back(index, written); }));
    EXPECT_EQ(applied, std::vector<std::string>{"state"});
    EXPECT_EQ(madeAgain, (std::vector<std::pair<std::size_t, float>>{{1, 0.5f}, {2, 0.375f}}))
        << "after the text, in index order";
    EXPECT_FALSE(state.readHostValue(0, value)) << "applied, nothing waits";
}

TEST(PendingState, ATextWithoutHostValuesAnswersNone)
{
    PendingState state;
    state.publish("an engine's state with no host values");
    float value = -1.0f;
    EXPECT_FALSE(state.readHostValue(0, value));
    EXPECT_FALSE(state.noteHostWrite(0, 0.5f));
    bool madeAgain = false;
    EXPECT_TRUE(state.apply([](const std::string&) {}, [&](std::size_t, float) { madeAgain = true; }));
    EXPECT_FALSE(madeAgain);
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
