/*
 * Checks who a notification bus calls, and above all what happens when handlers change the
 * observer list while a post is running. Handlers append tags to calls_, so one comparison covers
 * both who ran and in what order. The rule the tests pin down is that a removal takes effect at
 * once, while an addition waits for the next post of that name.
 */
#include "engine/notification.h"

#include <gtest/gtest.h>

#include "engine/value.h"

namespace engine {
namespace {

// Each test gets its own bus; the process-wide one is only a static instance of the same class.
class NotificationTest : public ::testing::Test {
protected:
    NotificationBus bus_;
    std::vector<std::string> calls_;
    // Only the addresses matter: they are the identities under which observers are registered and
    // removed.
    int a_ = 0, b_ = 0, c_ = 0;
    int extraTargets_[50] = {};
    // Counts runs of a handler that should change the bus during its first run only.
    int runs_ = 0;

    // The tag is copied into the handler, since the argument is gone by the time a post runs it.
    NotificationBus::Handler record(const std::string& tag) {
        return [this, tag](RefCounted*) { calls_.push_back(tag); };
    }
};

TEST_F(NotificationTest, PostReachesObserversOfTheNameWithTheObject) {
    AutoreleasePool::Scope pool;
    RefCounted* received = nullptr;
    bus_.addObserver(&a_, "coins", [&](RefCounted* object) { received = object; });
    bus_.addObserver(&b_, "gems", record("b"));
    IntegerBox* amount = IntegerBox::create(5);
    bus_.post("coins", amount);
    EXPECT_EQ(received, amount);
    EXPECT_TRUE(calls_.empty());
    // A post without an object still reaches the observer and passes null, overwriting the earlier
    // pointer.
    bus_.post("coins");
    EXPECT_EQ(received, nullptr);
}

TEST_F(NotificationTest, AddingTheSameTargetAndNameReplacesTheObserver) {
    bus_.addObserver(&a_, "n", record("first"));
    bus_.addObserver(&a_, "n", record("second"));
    bus_.post("n");
    EXPECT_EQ(calls_, (std::vector<std::string>{"second"}));
    EXPECT_EQ(bus_.observerCount("n"), 1u);
}

TEST_F(NotificationTest, SenderFilter) {
    int senderX = 0, senderY = 0;
    bus_.addObserver(&a_, "n", record("any"));
    // The last argument limits this observer to posts from senderX; without it an observer hears
    // every sender.
    bus_.addObserver(&b_, "n", record("onlyX"), &senderX);
    struct Case {
        const void* sender;
        std::vector<std::string> expected;
    };
    // A null sender is no wildcard: the filtered observer stays silent when the post names no
    // sender.
    const Case cases[] = {
        {&senderX, {"any", "onlyX"}},
        {&senderY, {"any"}},
        {nullptr, {"any"}},
    };
    for (const Case& c : cases) {
        calls_.clear();
        bus_.post("n", nullptr, c.sender);
        EXPECT_EQ(calls_, c.expected);
    }
}

TEST_F(NotificationTest, RemoveAllObserversOfATarget) {
    bus_.addObserver(&a_, "n", record("a-n"));
    bus_.addObserver(&a_, "m", record("a-m"));
    bus_.addObserver(&b_, "n", record("b-n"));
    // Removes a's entries under both names and leaves b's entry under "n" alone.
    bus_.removeAllObservers(&a_);
    bus_.post("n");
    bus_.post("m");
    EXPECT_EQ(calls_, (std::vector<std::string>{"b-n"}));
    EXPECT_EQ(bus_.observerCount("m"), 0u);
    bus_.removeObserver(&b_, "n");
    EXPECT_EQ(bus_.observerCount("n"), 0u);
}

TEST_F(NotificationTest, ObserverRemovedDuringAPostIsNotCalled) {
    // The first observer removes the later ones (one by name, one by target) mid-post.
    bus_.addObserver(&a_, "n", [this](RefCounted*) {
        calls_.push_back("a");
        bus_.removeObserver(&b_, "n");
        bus_.removeAllObservers(&c_);
    });
    bus_.addObserver(&b_, "n", record("b"));
    bus_.addObserver(&c_, "n", record("c"));
    bus_.post("n");
    EXPECT_EQ(calls_, (std::vector<std::string>{"a"}));
    EXPECT_EQ(bus_.observerCount("n"), 1u);
    calls_.clear();
    // A second post shows that the list is still usable after the removals.
    bus_.post("n");
    EXPECT_EQ(calls_, (std::vector<std::string>{"a"}));
}

TEST_F(NotificationTest, ObserverRemovingItselfDuringAPost) {
    bus_.addObserver(&a_, "n", [this](RefCounted*) {
        // The handler being run must stay alive until it returns, even though its entry is gone;
        // the next line reads the captured this pointer.
        bus_.removeObserver(&a_, "n");
        calls_.push_back("a"); // its captures must still be usable after removing itself
    });
    bus_.addObserver(&b_, "n", record("b"));
    bus_.post("n");
    bus_.post("n");
    // Removing a must not make the first post skip b, which follows it: b runs in both posts.
    EXPECT_EQ(calls_, (std::vector<std::string>{"a", "b", "b"}));
}

TEST_F(NotificationTest, ObserverAddedDuringAPostIsCalledFromTheNextPost) {
    bus_.addObserver(&a_, "n", [this](RefCounted*) {
        calls_.push_back("a");
        if (++runs_ > 1) {
            return; // adds only during the first post
        }
        // Many additions force the list to grow while this handler runs.
        for (int& target : extraTargets_) {
            bus_.addObserver(&target, "other", record("x"));
        }
        bus_.addObserver(&b_, "n", record("b"));
    });
    bus_.post("n");
    EXPECT_EQ(calls_, (std::vector<std::string>{"a"}));
    calls_.clear();
    bus_.post("n");
    EXPECT_EQ(calls_, (std::vector<std::string>{"a", "b"}));
}

TEST_F(NotificationTest, ReplacingAnObserverDuringAPostTakesEffectNextPost) {
    bus_.addObserver(&a_, "n", [this](RefCounted*) {
        calls_.push_back("a");
        if (++runs_ == 1) {
            // Replacing acts as a removal plus an addition: b1 is dropped before its turn in this
            // post, and b2 is new and has to wait.
            bus_.addObserver(&b_, "n", record("b2"));
        }
    });
    bus_.addObserver(&b_, "n", record("b1"));
    bus_.post("n");
    EXPECT_EQ(calls_, (std::vector<std::string>{"a"}))
        << "the replaced b1 is gone, b2 waits for the next post";
    calls_.clear();
    bus_.post("n");
    EXPECT_EQ(calls_, (std::vector<std::string>{"a", "b2"}));
}

TEST_F(NotificationTest, NestedPostsCompactOnlyAfterTheOutermost) {
    bus_.addObserver(&a_, "outer", [this](RefCounted*) {
        calls_.push_back("outer");
        // The first inner post runs b, which removes itself, so the second finds nobody. The outer
        // post is still walking the list meanwhile; if the end of an inner post shifted the
        // entries, outer-c could be skipped.
        bus_.post("inner");
        // The inner post has finished; entries removed inside it must still be skipped here.
        bus_.post("inner");
    });
    bus_.addObserver(&b_, "inner", [this](RefCounted*) {
        calls_.push_back("inner-b");
        bus_.removeObserver(&b_, "inner");
    });
    bus_.addObserver(&c_, "outer", record("outer-c"));
    bus_.post("outer");
    EXPECT_EQ(calls_, (std::vector<std::string>{"outer", "inner-b", "outer-c"}));
    EXPECT_EQ(bus_.observerCount("inner"), 0u);
    // The two outer observers survive the clean-up; only b's entry is gone.
    EXPECT_EQ(bus_.observerCount("outer"), 2u);
}

} // namespace
} // namespace engine
