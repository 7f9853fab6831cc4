#include "framework/singletons/Executionner.h"
#include "framework/singletons/Registry.h"
#include "framework/singletons/VstInstancesTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tamber::IExecutionner;
using Tamber::Singleton;

std::vector<std::string>& deletions()
{
    static std::vector<std::string> log;
    return log;
}

template <int N>
struct Shared : Singleton<Shared<N>>
{
    ~Shared() { deletions().push_back("shared" + std::to_string(N)); }
};

using First = Shared<1>;
using Second = Shared<2>;
using Third = Shared<3>;

// A singleton whose destructor uses another one: registration during teardown.
struct LateUser : Singleton<LateUser>
{
    ~LateUser()
    {
        deletions().push_back("lateUser");
        Third::getInstance();
    }
};

// Every test starts and ends with no singleton alive.
class Teardown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IExecutionner::executeAll(nullptr);
        deletions().clear();
    }
    void TearDown() override { IExecutionner::executeAll(nullptr); }
};

TEST_F(Teardown, DeletesLazilyCreatedSingletonsNewestFirst)
{
    First::getInstance();
    Second::getInstance();
    Third::getInstance();
    EXPECT_EQ(First::getInstance(), First::getInstanceIfExists());
    EXPECT_EQ(IExecutionner::registeredCount(), 3u);

    IExecutionner::executeAll(nullptr);

    EXPECT_EQ(deletions(), (std::vector<std::string>{"shared3", "shared2", "shared1"}));
    EXPECT_EQ(IExecutionner::registeredCount(), 0u);
    EXPECT_EQ(First::getInstanceIfExists(), nullptr);
}

TEST_F(Teardown, ATargetedTeardownRemovesOnlyItsOwnSingletonAndKeepsTheOrder)
{
    First::getInstance();
    auto* second = Second::getInstance();
    Third::getInstance();

    IExecutionner::executeAll(second);

    EXPECT_EQ(deletions(), std::vector<std::string>{"shared2"});
    EXPECT_EQ(Second::getInstanceIfExists(), nullptr);
    EXPECT_NE(First::getInstanceIfExists(), nullptr);
    deletions().clear();
    IExecutionner::executeAll(nullptr);
    EXPECT_EQ(deletions(), (std::vector<std::string>{"shared3", "shared1"}));
}

TEST_F(Teardown, TheNextUseAfterTeardownCreatesAndRegistersAgain)
{
    First::getInstance();
    IExecutionner::executeAll(nullptr);
    EXPECT_EQ(First::getInstanceIfExists(), nullptr);

    EXPECT_NE(First::getInstance(), nullptr);
    EXPECT_EQ(IExecutionner::registeredCount(), 1u);
    deletions().clear();
    IExecutionner::executeAll(nullptr);
    EXPECT_EQ(deletions(), std::vector<std::string>{"shared1"});
}

TEST_F(Teardown, ASingletonCreatedByADestructorDuringTeardownIsTornDownToo)
{
    LateUser::getInstance();
    IExecutionner::executeAll(nullptr);
    EXPECT_EQ(deletions(), (std::vector<std::string>{"lateUser", "shared3"}));
    EXPECT_EQ(Third::getInstanceIfExists(), nullptr);
    EXPECT_EQ(IExecutionner::registeredCount(), 0u);
}

TEST_F(Teardown, AnUnknownKeyTearsDownNothing)
{
    First::getInstance();
    int unrelated = 0;
    IExecutionner::executeAll(&unrelated);
    EXPECT_TRUE(deletions().empty());
    EXPECT_EQ(IExecutionner::registeredCount(), 1u);
}

// The instance tracker: the last engine instance takes every singleton with it.
TEST_F(Teardown, DestroyingTheLastOfTwoInstancesTearsEverythingDown)
{
    auto* a = reinterpret_cast<Tamber::VstPlugin*>(0x1000);
    auto* b = reinterpret_cast<Tamber::VstPlugin*>(0x2000);
    Tamber::VstInstancesTracker::instanceCreated(a);
    First::getInstance();
    Tamber::VstInstancesTracker::instanceCreated(b);
    Tamber::VstInstancesTracker::instanceCreated(b);
    EXPECT_EQ(Tamber::VstInstancesTracker::getInstance()->size(), 2u);

    Tamber::VstInstancesTracker::instanceDestroyed(a);
    EXPECT_TRUE(deletions().empty());
    EXPECT_NE(First::getInstanceIfExists(), nullptr);

    Tamber::VstInstancesTracker::instanceDestroyed(b);
    EXPECT_EQ(deletions(), std::vector<std::string>{"shared1"});
    EXPECT_EQ(Tamber::VstInstancesTracker::getInstanceIfExists(), nullptr);
    EXPECT_EQ(IExecutionner::registeredCount(), 0u);
}

TEST_F(Teardown, RemovingAnUnknownInstanceStillTearsDownWhenNoneIsLeft)
{
    First::getInstance();
    Tamber::VstInstancesTracker::instanceDestroyed(reinterpret_cast<Tamber::VstPlugin*>(0x3000));
    EXPECT_EQ(deletions(), std::vector<std::string>{"shared1"});
}

// ---- the named registry ----------------------------------------------------------

TEST(Registry, ANameMakerRenamesATakenNameInPlaceOncePerCollision)
{
    Tamber::Registry<int*, std::string> registry([](const std::string& name) { return name + "_"; });
    int a = 1, b = 2, c = 3;
    std::string first = "osc", second = "osc", third = "osc";
    EXPECT_TRUE(registry.add(first, &a));
    EXPECT_TRUE(registry.add(second, &b));
    EXPECT_TRUE(registry.add(third, &c));

    EXPECT_EQ(first, "osc");
    EXPECT_EQ(second, "osc_");
    EXPECT_EQ(third, "osc__");
    EXPECT_EQ(registry.get("osc__"), &c);
}

TEST(Registry, WithoutANameMakerACollisionKeepsTheExistingEntry)
{
    Tamber::Registry<int*, std::string> registry;
    int a = 1, b = 2;
    std::string name = "lfo";
    EXPECT_TRUE(registry.add(name, &a));
    EXPECT_FALSE(registry.add(name, &b));
    EXPECT_EQ(name, "lfo");
    EXPECT_EQ(registry.get("lfo"), &a);
}

TEST(Registry, LookupsCompareNamesExactlyAndRemoveAnswersWhetherTheNameWasThere)
{
    Tamber::Registry<int*, std::string> registry;
    int a = 1;
    registry.add(std::string("Filter"), &a);
    EXPECT_FALSE(registry.find("filter").has_value());
    EXPECT_FALSE(registry.find("Filter ").has_value());
    ASSERT_TRUE(registry.find("Filter").has_value());
    EXPECT_TRUE(registry.remove("Filter"));
    EXPECT_FALSE(registry.remove("Filter"));
    EXPECT_TRUE(registry.empty());
}

TEST(Registry, AnEntryMayHoldNull)
{
    Tamber::Registry<int*, std::string> registry;
    registry.add(std::string("placeholder"), nullptr);
    auto found = registry.find("placeholder");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, nullptr);
}

} // namespace
