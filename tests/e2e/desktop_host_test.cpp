/*
 * Drives the desktop host through the game's own bridge and service calls and checks what comes
 * back: answers to callbacks, the video overlay, copied files and logged lines. A test typically
 * starts a host, sends a message and then steps the stage, because answers are delivered while
 * frames run and not inside the call. Waits are measured on the stage's virtual clock, so
 * simulated seconds need no real waiting. Logging is checked in two places, the host's own file
 * and the captured engine log.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "host.h"
#include "log_capture.h"
#include "options.h"
#include "services/AdsHelper.h"
#include "services/AdsManager.h"
#include "services/NativeBridge.h"
#include "services/Tracking.h"
#include "shell/version.h"
#include "stage_fixture.h"
#include "test_paths.h"

namespace vexbolt::desktop {
namespace {

using engine::Variant;

constexpr float kFrame = 1.0f / 60.0f;

// A desktop host installed on a fresh stage and bridge, writing into a temporary data folder;
// the engine log is captured.
class DesktopHostTest : public test::StageTest {
protected:
    // The data folder is set before a test can start a host, so that nothing is written under an
    // earlier path. Capture of the log starts last, which keeps lines from the stage's own set-up
    // out of the counts.
    void SetUp() override {
        StageTest::SetUp();
        engine::Files::instance().setWritablePath(data_.path());
        log_.emplace();
    }
    // Runs in the reverse order of the set-up: the host is destroyed while the log is still
    // captured and the stage still exists.
    void TearDown() override {
        host_.reset();
        log_.reset();
        StageTest::TearDown();
    }
    // Replaces the running host, if there is one. The new host is constructed first, the
    // assignment then destroys the old one, and install() runs last, so the old host's destructor
    // cannot undo the new installation. A reference returned by an earlier call dangles after
    // that.
    DesktopHost& startHost(HostOptions options = {}) {
        host_ = std::make_unique<DesktopHost>(options);
        host_->install();
        return *host_;
    }
    // Splits the host's log file at each newline. Text after the last newline is left out, so a
    // line counts only once it is ended. A file that does not exist gives an empty list.
    std::vector<std::string> hostLogFile() const {
        std::vector<std::string> lines;
        std::string text =
            engine::Files::fileExists(DesktopHost::logPath()) ? test::readFile(DesktopHost::logPath()) : "";
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
            lines.push_back(text.substr(start, nl - start));
        }
        return lines;
    }
    // Counts lines and not occurrences: a line that holds `part` twice adds one.
    size_t logCount(const std::string& part) const {
        size_t n = 0;
        for (const std::string& line : log_->lines) {
            n += line.find(part) != std::string::npos;
        }
        return n;
    }
    // Asks for a reward video through the game's own call and records the answer.
    void requestVideo(engine::Node* screen) {
        AdsManager::getInstance()->showVideoAdsReward(
            [this](engine::Node*, const Variant& value) { answers_.push_back(value); }, screen);
    }
    // The node that receives video answers: a screen in the running scene.
    engine::Node* addScreen() {
        engine::Node* screen = engine::Node::create();
        scene()->addChild(screen);
        return screen;
    }
    // Recognises the overlay by its z-order alone, 100000 or above among the scene's direct
    // children. An ordinary screen from addScreen() stays below that.
    bool overlayShown() const {
        for (engine::Node* child : scene_->getChildren()) {
            if (child->getLocalZOrder() >= 100000) {
                return true;
            }
        }
        return false;
    }

    // Declared before the host and the log, so it is destroyed after them.
    test::TempDir data_;
    std::unique_ptr<DesktopHost> host_;
    std::optional<test::LogCapture> log_;
    std::vector<Variant> answers_;
};

TEST_F(DesktopHostTest, AnswersTheVersionUnderTheSelectorOnALaterFrame) {
    startHost();
    std::vector<Variant> versions;
    NativeBridge& bridge = NativeBridge::getInstance();
    bridge.removeCallbacksOfGroup("getVersionNative");
    bridge.addCallback("getVersionNative", "getVersionNative",
                       [&](engine::Node*, const Variant& value) { versions.push_back(value); });
    // `to_be_called` names the callback that the answer goes to. The reply waits for the next
    // step, hence the check for no answer before it.
    bridge.sendMessageWithParams("VersionSelector",
                                 Variant(Variant::Map{{"to_be_called", "getVersionNative"}}));
    EXPECT_TRUE(versions.empty()) << "no synchronous answer";
    step(kFrame);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0], Variant(Variant::Map{{"version", gameVersion()}}));
}

TEST_F(DesktopHostTest, RewardVideoAnswersAfterTheSimulatedDelayWithAnOverlay) {
    DesktopHost& host = startHost(HostOptions{.noVideo = false, .videoSeconds = 3.0});
    engine::Node* screen = addScreen();
    requestVideo(screen);
    EXPECT_TRUE(host.isVideoPlaying());
    EXPECT_TRUE(overlayShown());

    run(2.9);
    EXPECT_TRUE(answers_.empty()) << "answered before the video ended";
    EXPECT_TRUE(overlayShown());
    // A second request while the video plays joins it: one answer, to the newest caller.
    requestVideo(screen);
    // The second request came at 2.9 s. Had it restarted the 3 s, nothing would be answered here,
    // at about 3.03 s. The two extra frames cover rounding in the summed steps and the frame that
    // delivers the answer.
    run(0.1 + 2 * kFrame);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0], Variant(Variant::Map{{"error", false}, {"skiped", true}}));
    EXPECT_FALSE(host.isVideoPlaying());
    EXPECT_FALSE(overlayShown());

    // A separate answer to the second request would be due at about 5.9 s; running on past 8 s
    // shows that none follows.
    run(5);
    EXPECT_EQ(answers_.size(), 1u);
}

TEST_F(DesktopHostTest, VideoTimeIsTheStagesVirtualClockAtAnyFrameRate) {
    startHost(HostOptions{.noVideo = false, .videoSeconds = 3.0});
    requestVideo(addScreen());
    step(0.5f, 5); // 2.5 s
    EXPECT_TRUE(answers_.empty());
    // The sixth step brings the clock to 3.0 s and the seventh to 3.5 s, which leaves one frame
    // for delivery. 0.5 is exact in binary, so the sums carry no rounding.
    step(0.5f, 2); // the frame after the 3rd second has passed
    EXPECT_EQ(answers_.size(), 1u);
}

TEST_F(DesktopHostTest, NoVideoAnswersAnErrorAtOnce) {
    DesktopHost& host = startHost(HostOptions{.noVideo = true});
    requestVideo(addScreen());
    EXPECT_FALSE(host.isVideoPlaying());
    EXPECT_FALSE(overlayShown());
    step(kFrame, 2);
    ASSERT_EQ(answers_.size(), 1u);
    // The whole map is compared, so an error must come without a `skiped` entry.
    EXPECT_EQ(answers_[0], Variant(Variant::Map{{"error", true}}));
}

TEST_F(DesktopHostTest, NoVideoFlagIsParsed) {
    auto parsed = parseOptions({"--headless", "--no-video"});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->noVideo);
    EXPECT_FALSE(parseOptions({"--headless"}).options->noVideo);
}

TEST_F(DesktopHostTest, AdsAnalyticsAndNotificationsAreLoggedOneLineEach) {
    startHost();
    AdsHelper::setupFANFullScreenAds("unit-7");
    Tracking::trackScreenName("HomeLayer");
    Tracking::trackEvent("ADS", "PlayVideoReward", "On Click");
    NativeBridge& bridge = NativeBridge::getInstance();
    bridge.sendMessageWithParams(
        "scheduleNotificationForLife",
        Variant(Variant::Map{{"msg", "Energy was recovered."}, {"time_after", "800"}}));
    bridge.sendMessageWithParams("RemoveOldLocalNotification", Variant(Variant::Map{}));
    // The file must hold exactly these lines, in the order of the calls above. They are compared
    // as text, so the order of the JSON keys matters too, and a message with an empty map is
    // logged as its bare name without braces.
    const std::vector<std::string> expected = {
        R"(setupFANFullScreenAds {"ID":"unit-7"})",
        R"(trackScreen {"screenName":"HomeLayer"})",
        R"(trackEvent {"group":"ADS","action":"PlayVideoReward","label":"On Click"})",
        R"(scheduleNotificationForLife {"msg":"Energy was recovered.","time_after":"800"})",
        "RemoveOldLocalNotification",
    };
    EXPECT_EQ(hostLogFile(), expected);
    for (const std::string& line : expected) {
        EXPECT_EQ(logCount(line), 1u) << line;
    }
}

TEST_F(DesktopHostTest, TheLifeNotificationWaitsOnTheDesktopUntilTheGameComesBack) {
    DesktopHost& host = startHost(HostOptions{.desktopNotifications = true});
    NativeBridge& bridge = NativeBridge::getInstance();
    // Only the first delay is usable; the others are negative, not a number and too large, and
    // must leave nothing pending.
    const struct {
        const char* timeAfter;
        bool pending;
    } cases[] = {{"800", true}, {"-5", false}, {"soon", false}, {"99999999", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeAfter);
        bridge.sendMessageWithParams("scheduleNotificationForLife",
                                     Variant(Variant::Map{{"msg", "Energy"}, {"time_after", c.timeAfter}}));
        EXPECT_EQ(host.isNotificationPending(), c.pending);
        // Withdrawing after each case keeps a pending notification from leaking into the next one.
        bridge.sendMessageWithParams("RemoveOldLocalNotification", Variant(Variant::Map{}));
        EXPECT_FALSE(host.isNotificationPending());
    }
    // Headless hosts only log it.
    DesktopHost& quiet = startHost();
    // Starting `quiet` destroyed the host that `host` refers to, so `host` must not be used from
    // here on.
    bridge.sendMessageWithParams("scheduleNotificationForLife",
                                 Variant(Variant::Map{{"msg", "Energy"}, {"time_after", "800"}}));
    EXPECT_FALSE(quiet.isNotificationPending());
}

TEST_F(DesktopHostTest, ShareCopiesTheImageIntoSharedAndLogsThePath) {
    DesktopHost& host = startHost();
    const std::string image = data_.file("image_1.png");
    // The visible text is 16 bytes; the length of 17 takes in the literal's closing zero byte, so
    // the copied data includes a NUL.
    test::writeFile(image, std::string("\x89PNG\r\n\x1a\n-pixels-", 17));
    auto share = [](const std::string& path) {
        NativeBridge::getInstance().sendMessageWithParams("ShareImageFBSelector",
                                                          Variant(Variant::Map{{"img_to_share", path}}));
    };
    share(image);
    const std::string first = data_.path() + "/shared/image_1.png";
    EXPECT_EQ(host.lastSharedPath(), first);
    EXPECT_EQ(test::readFile(first), test::readFile(image));
    EXPECT_EQ(logCount("share: the image is in " + first), 1u);

    // Sharing again keeps the first copy.
    share(image);
    EXPECT_EQ(host.lastSharedPath(), data_.path() + "/shared/image_1-2.png");
    EXPECT_TRUE(engine::Files::fileExists(first));

    // A missing file or a folder is reported, not copied.
    share(data_.file("missing.png"));
    share(data_.path());
    share("");
    // Each of the three calls above adds one such line, and the last shared path stays at the
    // earlier copy.
    EXPECT_EQ(logCount("nothing shared"), 3u);
    EXPECT_EQ(host.lastSharedPath(), data_.path() + "/shared/image_1-2.png");
}

TEST_F(DesktopHostTest, UnknownMessagesAreLoggedOnceAndIgnored) {
    startHost();
    NativeBridge& bridge = NativeBridge::getInstance();
    int answers = 0;
    bridge.addCallback("invite", "inviteFriends", [&](engine::Node*, const Variant&) { ++answers; });
    // The two names alternate, so comparing with just the previous message would not be enough to
    // log each name once.
    for (int i = 0; i < 3; ++i) {
        bridge.sendMessageWithParams("inviteFriends",
                                     Variant(Variant::Map{{"to_be_called", "inviteFriends"}}));
        bridge.sendMessageWithParams("doSomethingNew");
    }
    step(kFrame, 2);
    EXPECT_EQ(logCount("unknown message \"inviteFriends\" ignored"), 1u);
    EXPECT_EQ(logCount("unknown message \"doSomethingNew\" ignored"), 1u);
    EXPECT_EQ(answers, 0);
}

TEST_F(DesktopHostTest, EncodingUrlAnswersThePercentEncodedText) {
    startHost();
    std::vector<std::string> texts;
    NativeBridge& bridge = NativeBridge::getInstance();
    bridge.addCallback("EncodingURLNative", "EncodingURLNative", [&](engine::Node*, const Variant& value) {
        texts.push_back(value["text"].asString());
    });
    bridge.sendMessageWithParams("EncodingURL", Variant(Variant::Map{{"to_be_called", "EncodingURLNative"},
                                                                     {"text", "Lê Văn A&b=c"}}));
    step(kFrame);
    // Each UTF-8 byte is escaped on its own, in capital hex: ê is C3 AA and gives %C3%AA, ă is C4
    // 83 and gives %C4%83. A space becomes %20 and not a plus sign.
    EXPECT_EQ(texts, (std::vector<std::string>{"L%C3%AA%20V%C4%83n%20A%26b%3Dc"}));
}

TEST_F(DesktopHostTest, AnswersQueuedByAHostThatIsGoneAreDropped) {
    startHost();
    int answers = 0;
    NativeBridge& bridge = NativeBridge::getInstance();
    bridge.addCallback("getVersionNative", "getVersionNative",
                       [&](engine::Node*, const Variant&) { ++answers; });
    bridge.sendMessageWithParams("VersionSelector",
                                 Variant(Variant::Map{{"to_be_called", "getVersionNative"}}));
    requestVideo(addScreen());
    // The version answer and the video request are both outstanding at this point. The version
    // callback stays registered, so a count of zero means that the answer was dropped, not that
    // nobody was listening.
    host_.reset();
    EXPECT_FALSE(bridge.hasReceiver());
    run(5);
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(answers_.empty());
}

} // namespace
} // namespace vexbolt::desktop
