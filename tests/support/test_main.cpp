// Test programs' entry point: GoogleTest plus one rule of the engine. Objects
// handed to the autorelease pool are released after every test (as the stage
// does after every frame), so a test that creates objects outside a frame
// neither leaks them nor leaves them to the next test.
#include <gtest/gtest.h>

#include "engine/ref.h"

namespace {

class DrainAfterEachTest : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { engine::AutoreleasePool::drain(); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { engine::AutoreleasePool::drain(); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachTest());
    int result = RUN_ALL_TESTS();
    engine::AutoreleasePool::drain();
    return result;
}
