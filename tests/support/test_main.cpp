// Test programs' entry point: GoogleTest plus a fresh world for every test. After each test the
// listener resets every process-wide object (`resetWorld`) and drains the autorelease pool (as
// the stage does after every frame), so no test inherits a manager, a scene or a setting from
// the one before, and objects a test created outside a frame are not leaked.
#include <gtest/gtest.h>

#include "engine/ref.h"
#include "reset_world.h"

namespace {

class FreshWorldForEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { vexbolt::test::resetWorld(); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { engine::AutoreleasePool::drain(); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshWorldForEachTest());
    int result = RUN_ALL_TESTS();
    engine::AutoreleasePool::drain();
    return result;
}
