/*
 * Loads pictures through ImageHelper from a local test server and checks the sprite, the cache on
 * disk and the number of requests made. The fixture is its own delegate: show() starts a load,
 * settle() lets it finish, and the callbacks have then raised the counters. Cached files outlast a
 * single helper, so asking twice for the same address tells a cache hit from a new download.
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
        // The delegate and the scale are in place before the address is set, so the load finds
        // both ready.
        helper->setDelegate(this);
        helper->setScaleAfterLoad(60, true);
        scene()->addChild(helper);
        helper->setImageUrl(url);
        settle();
        return helper;
    }

    // Both counters add up over several show() calls within a test; a new fixture object starts
    // them at zero.
    int loaded_ = 0;
    int failed_ = 0;
};

TEST_F(ImageDownloadTest, ADownloadedAvatarIsCachedAndFadesIn) {
    ImageHelper* helper = show(server_.baseUrl() + "/avatars/p1.png");
    EXPECT_EQ(loaded_, 1);
    EXPECT_FALSE(helper->isFromCache());
    EXPECT_TRUE(std::filesystem::exists(helper->getFullPath()));
    // The width on screen is scale times content width, so a picture 120 wide would need a scale
    // of 0.5.
    EXPECT_FLOAT_EQ(helper->getScaleX() * helper->getContentSize().width, 60);
    EXPECT_LT(helper->getOpacity(), 255) << "a fresh picture fades in";
    run(0.3);
    EXPECT_EQ(helper->getOpacity(), 255);
    EXPECT_TRUE(helper->isVisible());

    ImageHelper* again = show(server_.baseUrl() + "/avatars/p1.png");
    EXPECT_TRUE(again->isFromCache());
    EXPECT_EQ(server_.requestsTo("/avatars/", 1), 1u);
}

TEST_F(ImageDownloadTest, TheCacheIsOpenToThisUserOnlyAndFollowsNoPlantedLink) {
    namespace fs = std::filesystem;
    const std::string images = engine::Files::instance().writablePath() + ImageHelper::kCacheFolder;
    // An older version left the cache folder open to everyone, and another user planted links: one
    // where an older version put its temporary file, at a file of ours, and one where the picture
    // goes, at a place where it would create a file.
    fs::create_directories(images);
    fs::permissions(images, fs::perms::all);
    const std::string victim = dir_.file("victim.txt");
    const std::string created = dir_.file("created.png");
    test::writeFile(victim, "mine");
    // The cache keeps a subfolder per host and port. The search runs from the end because the
    // scheme has a colon too: a base URL ending in :8080 gives a folder ending in :8080.
    const std::string host = "127.0.0.1:" + server_.baseUrl().substr(server_.baseUrl().rfind(':') + 1);
    fs::create_directories(images + host);
    fs::create_symlink(victim, images + host + "/.part-p9.png");
    fs::create_symlink(created, images + host + "/p9.png");

    ImageHelper* helper = show(server_.baseUrl() + "/avatars/p9.png");
    EXPECT_EQ(loaded_, 1);
    EXPECT_EQ(test::readFile(victim), "mine");
    EXPECT_FALSE(fs::exists(created)) << "the link was replaced, not written through";
    // is_symlink() looks at the entry itself, whereas exists() follows a link to its target.
    EXPECT_FALSE(fs::is_symlink(helper->getFullPath()));
    for (const std::string& folder : {images, images + host}) {
        // Only group and other bits are tested: 0700 passes, while 0750 leaves 0050 and fails. The
        // outer folder was opened wide above, so existing folders must be tightened too.
        EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none)
            << folder;
    }
    // This planted link may still be there and is not the download's own leftover. Removing it
    // deletes the link, not its target, and does no harm if it is already gone.
    fs::remove(images + host + "/.part-p9.png");
    for (const auto& entry : fs::directory_iterator(images + host)) {
        EXPECT_EQ(entry.path().filename(), "p9.png") << "no temporary file is left";
    }
}

TEST_F(ImageDownloadTest, AnAnswerThatIsNotAPictureCachesNothingAndIsTriedAgain) {
    // "/ping" answers 200 with text; an unknown path answers 404.
    for (const std::string path : {"/ping", "/no/such/face.png"}) {
        SCOPED_TRACE(path);
        // Failures are counted afresh per path, while loaded_ must stay 0 through both.
        failed_ = 0;
        ImageHelper* helper = show(server_.baseUrl() + path);
        EXPECT_EQ(failed_, 1);
        EXPECT_EQ(loaded_, 0);
        EXPECT_FALSE(std::filesystem::exists(helper->getFullPath()));
        EXPECT_NE(helper->getSpriteFrame(), nullptr) << "the placeholder stays";
    }
    // The loop made the first request to this path, so this one brings the total to 2.
    show(server_.baseUrl() + "/ping");
    EXPECT_EQ(server_.requestsTo("/ping", 2), 2u) << "nothing was cached, so the next use asks again";
}

} // namespace
} // namespace vexbolt
