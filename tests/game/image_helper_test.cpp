/*
 * Checks how a picture URL is turned into a cache file name and what the image helper shows for
 * it. Setting a URL derives a path under the writable directory, and a file already there is shown
 * at once, scaled to the requested width. A URL that gives no acceptable name leaves the path
 * empty, the placeholder showing and the network untouched. The last test covers the URL splitting
 * functions on their own.
 */
#include "profile/ImageHelper.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "engine/http.h"
#include "engine/image.h"
#include "profile/UrlHelper.h"
#include "screens_test_support.h"

namespace vexbolt {
namespace {

class ImageHelperTest : public test::ShippedScreenTest {
protected:
    void SetUp() override {
        ShippedScreenTest::SetUp();
        // Works on a copy of the installed settings, so that apart from the two hosts they stay as
        // the base fixture set them.
        GameSettings settings = *GameSettings::shared();
        settings.socialLoginHost = "https://graph.social.test/";
        settings.googleContentHost = "https://lh3.usercontent.test/";
        GameSettings::install(settings);
        loadAtlases({"vexbolt_texture_0.plist"});
    }
    std::string writable() const { return engine::Files::instance().writablePath(); }
    // Puts a `width` x 10 picture at the cache path of `helper`.
    void cachePicture(const std::string& relative, int width) {
        // The cache path has a directory per host, which does not exist in a fresh writable
        // directory.
        std::filesystem::create_directories(std::filesystem::path(writable() + relative).parent_path());
        engine::AutoreleasePool::Scope pool;
        // Four bytes per pixel, all 200: a width of 40 needs 40 * 10 * 4 = 1600 bytes.
        ASSERT_TRUE(engine::Image::create(width, 10, std::vector<uint8_t>(size_t(width) * 10 * 4, 200))
                        ->saveToFile(writable() + relative));
    }
};

TEST_F(ImageHelperTest, CacheNamesFollowTheHostOfTheUrl) {
    struct Case {
        std::string url;
        std::string path;
    };
    // In the last two cases the dot in "dir.old" is not taken for an extension, and the query
    // "?v=2" is cut off before the name is read, while the port stays part of the directory name.
    const Case cases[] = {
        // A profile picture: the user id after the social graph base.
        {"https://graph.social.test/4711/picture?type=large", "images/graph.social.test/4711.png"},
        {"https://lh3.usercontent.test/abc123/photo.jpg", "images/lh3.usercontent.test/abc123.png"},
        // Any other host: the last segment, its extension kept only for jpg and png.
        {"http://avatars.test/a/b/face.jpg", "images/avatars.test/face.jpg"},
        {"http://avatars.test/a/b/face.gif", "images/avatars.test/face.png"},
        {"http://avatars.test/dir.old/face", "images/avatars.test/face.png"},
        {"http://127.0.0.1:8470/avatars/0a1b2c3d.png?v=2", "images/127.0.0.1:8470/0a1b2c3d.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ImageHelper* helper = ImageHelper::create();
        helper->setImageUrl(c.url);
        EXPECT_EQ(helper->getFilePath(), c.path);
        EXPECT_EQ(helper->getFullPath(), writable() + c.path);
    }
}

TEST_F(ImageHelperTest, ANameThatWouldLeaveTheCacheFetchesAndWritesNothing) {
    // The length is spelled out because the text contains a zero byte. Built from the bare
    // literal, the string would end after "/a", at 21 characters, and the case would test an
    // ordinary name.
    const std::string nul("http://avatars.test/a\0b.png", 27);
    for (const std::string& url :
         {std::string("http://../x.png"), std::string("http://./x.png"),
          std::string("http://avatars.test/a/.."), std::string("http://avatars.test/a/."),
          std::string("http://avatars.test/"), std::string(""), std::string("/etc/passwd"),
          std::string("http://h\\..\\x/a.png"), std::string("https://graph.social.test/../p"), nul}) {
        SCOPED_TRACE(url);
        ImageHelper* helper = ImageHelper::create();
        helper->setScaleAfterLoad(50, true);
        helper->setImageUrl(url);
        EXPECT_EQ(helper->getFilePath(), "");
        EXPECT_EQ(engine::HttpClient::instance().pendingCount(), 0u) << "nothing is fetched";
        EXPECT_NE(helper->getSpriteFrame(), nullptr) << "the placeholder stays";
    }
    // Checked after all the URLs: not even the cache directory was created.
    EXPECT_FALSE(std::filesystem::exists(writable() + "images"));
}

TEST_F(ImageHelperTest, ACachedPictureShowsAtOnceScaledToTheTargetWidth) {
    ImageHelper* helper = ImageHelper::create();
    helper->setScaleAfterLoad(63, true);
    const float placeholder = helper->getContentSize().width;
    ASSERT_GT(placeholder, 0);
    EXPECT_FLOAT_EQ(helper->getScaleX(), 63 / placeholder);

    // The file has to exist before the URL is set. The "u" directory of the URL plays no part in
    // the name, so this is the path the helper looks up.
    cachePicture("images/avatars.test/face.png", 40);
    helper->setImageUrl("http://avatars.test/u/face.png");
    EXPECT_TRUE(helper->isFromCache());
    EXPECT_EQ(engine::HttpClient::instance().pendingCount(), 0u);
    EXPECT_FLOAT_EQ(helper->getContentSize().width, 40);
    // The scale is worked out again from the new picture: 63 / 40 = 1.575, no longer 63 over the
    // placeholder's width.
    EXPECT_FLOAT_EQ(helper->getScaleX(), 63.0f / 40);
    EXPECT_TRUE(helper->isVisible()) << "a cached picture does not fade in";
}

TEST_F(ImageHelperTest, TheFacebookRulesOnlyApplyUnderTheirBase) {
    EXPECT_EQ(UrlHelper::getUrlHostName("https://a.test/x/y"), "a.test");
    EXPECT_EQ(UrlHelper::getUrlHostName("http://a.test"), "a.test");
    // The path looks like a profile picture, but the host is not the configured one, so no user id
    // is returned.
    EXPECT_EQ(UrlHelper::getUrlNameFaceBook("https://elsewhere.test/4711/picture"), "");
    EXPECT_EQ(UrlHelper::getUrlNameFaceBook("https://graph.social.test/4711"), "4711");
    EXPECT_EQ(UrlHelper::getUrlExtZing("http://a.test/x/face"), "");
}

} // namespace
} // namespace vexbolt
