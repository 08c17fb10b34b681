/*
 * Checks the reference-counted boxes, array and dictionary, and the weak reference: what they
 * return, in which order, and when they let go of an object. Factories hand out autoreleased
 * objects, so a new object's first reference belongs to the current pool. The ownership tests
 * drain that pool to leave a container as the sole owner, then watch the number of live Probe
 * objects fall.
 */
#include "engine/value.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Counts live instances so tests can see when a container lets go.
class Probe : public RefCounted {
public:
    static Probe* create() { return autoreleased(new Probe()); }
    static int alive;

private:
    Probe() { ++alive; }
    ~Probe() override { --alive; }
};
// Shared by the tests in this program, so the fixture sets it to 0 before each of its own.
int Probe::alive = 0;

class ValueTest : public ::testing::Test {
protected:
    void SetUp() override { Probe::alive = 0; }
    // Collects what the factories autorelease during a test and lives as long as the fixture.
    AutoreleasePool::Scope pool_;
};

TEST_F(ValueTest, BoxesHoldTheirValueAndAreAutoreleased) {
    size_t before = AutoreleasePool::pendingCount();
    EXPECT_EQ(StringBox::create("gem")->value(), "gem");
    // The value does not fit in 32 bits, so a narrower box would change it.
    EXPECT_EQ(IntegerBox::create(-9000000000LL)->value(), -9000000000LL);
    EXPECT_FLOAT_EQ(FloatBox::create(1.5f)->value(), 1.5f);
    EXPECT_DOUBLE_EQ(DoubleBox::create(0.25)->value(), 0.25);
    EXPECT_TRUE(BoolBox::create(true)->value());
    // Five boxes were created, so five references wait in the pool; reading a value adds none.
    EXPECT_EQ(AutoreleasePool::pendingCount(), before + 5);
}

TEST_F(ValueTest, ArrayInsertRemoveAndLookup) {
    Array* array = Array::create();
    StringBox* a = StringBox::create("a");
    StringBox* b = StringBox::create("b");
    StringBox* c = StringBox::create("c");
    array->add(a);
    array->add(c);
    array->insert(1, b);
    // The array now reads a, b, c, a: the same object may appear twice.
    array->add(a);
    ASSERT_EQ(array->count(), 4u);
    EXPECT_EQ(array->objectAt<StringBox>(1)->value(), "b");
    EXPECT_EQ(array->objectAt(4), nullptr);
    EXPECT_EQ(array->objectAt<IntegerBox>(0), nullptr) << "wrong type casts to null";
    EXPECT_EQ(array->indexOf(c), 2);

    // Leaves b, c, a, so the other a is found at index 2. After removeAt(0) the array is c, a.
    EXPECT_TRUE(array->remove(a)) << "removes the first occurrence only";
    EXPECT_EQ(array->indexOf(a), 2);
    EXPECT_FALSE(array->remove(StringBox::create("x")));
    array->removeAt(0);
    EXPECT_EQ(array->objectAt(0), c);
    EXPECT_FALSE(array->contains(b));
    array->clear();
    EXPECT_TRUE(array->empty());
}

TEST_F(ValueTest, ArrayRetainsUntilRemovedOrDestroyed) {
    Array* array = Array::create();
    // Without this reference the drain below would destroy the array along with its contents.
    array->retain();
    Probe* kept = Probe::create();
    Probe* removed = Probe::create();
    array->add(kept);
    array->add(removed);
    // One reference is the pool's and one the array's.
    EXPECT_EQ(kept->referenceCount(), 2u);
    AutoreleasePool::drain(); // the factories' references are gone, the array's remain
    EXPECT_EQ(Probe::alive, 2);
    EXPECT_EQ(kept->referenceCount(), 1u);

    array->removeAt(1);
    EXPECT_EQ(Probe::alive, 1);
    // Drops the array's last reference, and kept goes with it.
    array->release();
    EXPECT_EQ(Probe::alive, 0);
}

TEST_F(ValueTest, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    Dictionary* dict = Dictionary::create();
    for (const char* key : {"zeta", "alpha", "mid"}) {
        dict->setObject(key, StringBox::create(key));
    }
    // The new value has another type but keeps the key's place, so alpha stays second in allKeys.
    dict->setObject("alpha", IntegerBox::create(7));
    EXPECT_EQ(dict->allKeys(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(dict->objectForKey<IntegerBox>("alpha")->value(), 7);
    EXPECT_EQ(dict->objectForKey<StringBox>("alpha"), nullptr);
    EXPECT_EQ(dict->objectForKey("missing"), nullptr);
    EXPECT_EQ(dict->count(), 3u);

    std::vector<std::string> walked;
    for (const auto& [key, value] : *dict) {
        walked.push_back(key);
    }
    EXPECT_EQ(walked, dict->allKeys());
}

TEST_F(ValueTest, DictionaryLookupsStayRightAfterRemovals) {
    // Removing shifts later entries down; every key must still find its own value.
    const std::vector<std::string> keys = {"k0", "k1", "k2", "k3", "k4", "k5"};
    struct Case {
        std::vector<std::string> remove;
        std::vector<std::string> left;
    };
    // Covers the first entry, the last, two neighbours, several out of order and a key that is not
    // there. In the fourth case k5 starts at position 5 and moves to 4, 3 and then 2 as k4, k1 and
    // k0 go, so a position remembered from before would find the wrong entry.
    const Case cases[] = {
        {{"k0"}, {"k1", "k2", "k3", "k4", "k5"}},
        {{"k5"}, {"k0", "k1", "k2", "k3", "k4"}},
        {{"k2", "k3"}, {"k0", "k1", "k4", "k5"}},
        {{"k4", "k1", "k0"}, {"k2", "k3", "k5"}},
        {{"nope"}, keys},
    };
    for (const Case& c : cases) {
        Dictionary* dict = Dictionary::create();
        for (const std::string& key : keys) {
            dict->setObject(key, StringBox::create(key));
        }
        for (const std::string& key : c.remove) {
            dict->removeObjectForKey(key);
        }
        EXPECT_EQ(dict->allKeys(), c.left);
        for (const std::string& key : c.left) {
            // Asserted first, because the next line reads through the pointer.
            ASSERT_NE(dict->objectForKey<StringBox>(key), nullptr) << key;
            EXPECT_EQ(dict->objectForKey<StringBox>(key)->value(), key);
        }
        for (const std::string& key : c.remove) {
            EXPECT_FALSE(dict->contains(key));
        }
        // Re-adding after a removal appends at the end.
        dict->setObject("new", StringBox::create("new"));
        EXPECT_EQ(dict->allKeys().back(), "new");
        EXPECT_EQ(dict->objectForKey<StringBox>("new")->value(), "new");
    }
}

TEST_F(ValueTest, DictionaryReleasesReplacedRemovedAndOwnedValues) {
    Dictionary* dict = Dictionary::create();
    dict->retain();
    dict->setObject("a", Probe::create());
    dict->setObject("b", Probe::create());
    dict->setObject("c", Probe::create());
    // From here on the dictionary is the only owner, so replacing, removing and destroying must
    // each lower the count at once: 3, 2, 1, 0.
    AutoreleasePool::drain();
    ASSERT_EQ(Probe::alive, 3);

    dict->setObject("a", StringBox::create("replaced"));
    EXPECT_EQ(Probe::alive, 2);
    dict->removeObjectForKey("b");
    EXPECT_EQ(Probe::alive, 1);
    dict->release();
    EXPECT_EQ(Probe::alive, 0);
}

TEST_F(ValueTest, SettingTheSameObjectAgainKeepsItAlive) {
    Dictionary* dict = Dictionary::create();
    dict->retain();
    Probe* probe = Probe::create();
    dict->setObject("p", probe);
    AutoreleasePool::drain();
    ASSERT_EQ(probe->referenceCount(), 1u) << "only the dictionary holds it now";
    // The dictionary's reference is the last one. If it released the old value before retaining
    // the new one, this call would destroy the very object it is storing.
    dict->setObject("p", probe);
    EXPECT_EQ(Probe::alive, 1);
    EXPECT_EQ(dict->objectForKey("p"), probe);
    dict->release();
    EXPECT_EQ(Probe::alive, 0);
}

} // namespace
} // namespace engine

namespace engine {
namespace {

TEST(WeakRefTest, SeesTheObjectWhileItLivesAndNullAfter) {
    WeakRef<Probe> weak;
    WeakRef<Probe> copy;
    {
        // The pool holds the only counted reference, so the probe dies when this block ends, while
        // weak and copy live on outside it.
        AutoreleasePool::Scope pool;
        Probe* probe = Probe::create();
        weak = probe;
        copy = weak;
        EXPECT_EQ(weak.get(), probe);
        EXPECT_EQ(probe->referenceCount(), 1u) << "a weak reference does not retain";
        WeakRef<Probe> another(probe); // shares the link
        EXPECT_EQ(another.get(), probe);
    }
    // No fixture zeroes the counter for this test, so the check also needs earlier tests to have
    // released their probes.
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
    WeakRef<Probe> empty;
    EXPECT_EQ(empty.get(), nullptr);
    // Copying a reference whose object is gone gives null again, not a stale pointer.
    empty = copy;
    EXPECT_EQ(empty.get(), nullptr);
}

} // namespace
} // namespace engine
