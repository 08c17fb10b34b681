/*
 * Loads avatar pictures over HTTP from the fixture's server and checks what ends up on disk and on
 * screen. Each test calls show(), which waits in settle() before returning, so the delegate
 * counters and the helper's state can be checked straight afterwards. The counters add up over
 * every show() in a test.
 */
#include "profile/ImageHelper.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "online_fixture.h"

namespace vexbolt {
namespace {

class ImageDownloadTest : public test::OnlineTest, public ImageDelegateHelper {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        loadAtlases({"vexbolt_texture_0.plist"});
    }
    void imageHelperDidLoad(ImageHelper*) override { ++loaded_; }
    void imageHelperDidFail(ImageHelper*) override { ++failed_; }

    ImageHelper* show(const std::string& url) {
        ImageHelper* helper = ImageHelper::create();
        helper->setDelegate(this);
        helper->setScaleAfterLoad(60, true);
        scene()->addChild(helper);
        // The delegate and the target size are set before the address, so they are in place
        // however early the load reports back.
        helper->setImageUrl(url);
        settle();
        return helper;
    }

    int loaded_ = 0;
    int failed_ = 0;
};

TEST_F(ImageDownloadTest, ADownloadedAvatarIsCachedAndFadesIn) {
    ImageHelper* helper = show(server_.baseUrl() + "/avatars/p1.png");
    EXPECT_EQ(loaded_, 1);
    EXPECT_FALSE(helper->isFromCache());
    EXPECT_TRUE(std::filesystem::exists(helper->getFullPath()));
    // Scale times unscaled width is the width on screen: a picture 120 wide needs a scale of 0.5
    // to give 60.
    EXPECT_FLOAT_EQ(helper->getScaleX() * helper->getContentSize().width, 60);
    EXPECT_LT(helper->getOpacity(), 255) << "a fresh picture fades in";
    run(0.3);
    EXPECT_EQ(helper->getOpacity(), 255);
    EXPECT_TRUE(helper->isVisible());

    ImageHelper* again = show(server_.baseUrl() + "/avatars/p1.png");
    EXPECT_TRUE(again->isFromCache());
    // Two shows but one request: the second was served from the cache.
    EXPECT_EQ(server_.requestsTo("/avatars/", 1), 1u);
}

TEST_F(ImageDownloadTest, AnAnswerThatIsNotAPictureCachesNothingAndIsTriedAgain) {
    // "/ping" answers 200 with text; an unknown path answers 404.
    for (const std::string path : {"/ping", "/no/such/face.png"}) {
        SCOPED_TRACE(path);
        // Only failed_ restarts for each path; loaded_ must stay 0 throughout.
        failed_ = 0;
        ImageHelper* helper = show(server_.baseUrl() + path);
        EXPECT_EQ(failed_, 1);
        EXPECT_EQ(loaded_, 0);
        EXPECT_FALSE(std::filesystem::exists(helper->getFullPath()));
        EXPECT_NE(helper->getSpriteFrame(), nullptr) << "the placeholder stays";
    }
    show(server_.baseUrl() + "/ping");
    // One request from the loop plus one from the show above makes 2.
    EXPECT_EQ(server_.requestsTo("/ping", 2), 2u) << "nothing was cached, so the next use asks again";
}

} // namespace
} // namespace vexbolt
