/*
 * Tests two kinds of Audio: a RecordingAudio that notes each call, and the device returned by
 * Audio::createDevice(). The recorder gets its time from now_, so a test moves the clock by
 * assignment and asks at once what would still be playing. The device tests choose an SDL driver
 * through the environment before they create the device. Both kinds rely on the fixture folder
 * being on the search path, and captured log lines show how often a failure is reported.
 */
#include "engine/audio.h"
#include "engine/files.h"
#include "engine/log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "log_capture.h"
#include "test_paths.h"

using engine::Audio;
using engine::RecordingAudio;

namespace {

// Puts the audio fixtures on the search path for one test and captures warnings.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Files is shared by the whole process, so its paths are kept here and put back in
        // TearDown.
        saved_ = engine::Files::instance().searchPaths();
        engine::Files::instance().addSearchPath(vexbolt::test::fixturePath("audio"), true);
        log_.emplace(engine::LogLevel::Warning);
    }
    void TearDown() override {
        log_.reset();
        engine::Files::instance().setSearchPaths(saved_);
    }

    double now_ = 0;
    // The lambda reads now_ at each call. now_ is declared above, so it is already 0 if the
    // constructor asks for the time.
    RecordingAudio audio_{[this] { return now_; }};
    std::optional<vexbolt::test::LogCapture> log_;

private:
    std::vector<std::string> saved_;
};

TEST_F(AudioTest, ALongRunKeepsTheLatestCallsAndCountsAndForgetsFinishedVoices) {
    audio_.setLength("beep.wav", 0.05);
    int looping = audio_.playEffect("beep.wav", true);
    int paused = audio_.playEffect("beep.wav");
    audio_.pauseAllEffects();
    audio_.resumeAllEffects();
    audio_.stopEffect(looping); // stopped: forgotten later
    looping = audio_.playEffect("beep.wav", true);
    // A pause keeps a voice that has not finished, however long the pause lasts.
    audio_.pauseAllEffects();
    // The same voice under a new name: it was paused at time 0 with its whole 0.05 s left, and has
    // to stay so for 5000 x 0.02 = 100 s.
    int pausedAgain = paused;
    const int plays = 5000;
    for (int i = 0; i < plays; ++i) {
        now_ += 0.02;
        audio_.playEffect("beep.wav");
    }
    EXPECT_EQ(audio_.calls().size(), RecordingAudio::kRecentCalls);
    EXPECT_EQ(audio_.calls().back().name, "playEffect");
    EXPECT_NEAR(audio_.calls().back().time, now_, 1e-9);
    // callCount() goes on counting calls that calls() no longer keeps: 5000 from the loop and 3
    // before it.
    EXPECT_EQ(audio_.callCount("playEffect"), static_cast<size_t>(plays + 3));
    EXPECT_EQ(audio_.callCount("pauseAllEffects"), 2u);
    EXPECT_EQ(audio_.callsNamed("stopEffect").size(), 0u); // long out of the kept calls
    EXPECT_EQ(audio_.callCount("stopEffect"), 1u);
    // The latest effects overlap (0.05 s each, one every 0.02 s); the finished ones are gone.
    EXPECT_LE(audio_.voiceCount(), 6u);
    audio_.resumeAllEffects();
    EXPECT_TRUE(audio_.isEffectPlaying(looping));
    EXPECT_TRUE(audio_.isEffectPlaying(pausedAgain));
    now_ += 0.06;
    EXPECT_FALSE(audio_.isEffectPlaying(pausedAgain));

    audio_.clearCalls();
    EXPECT_TRUE(audio_.calls().empty());
    EXPECT_EQ(audio_.callCount("playEffect"), 0u);
}

TEST_F(AudioTest, RecordingEffectsGetDistinctIdsAndEndAfterTheirLength) {
    audio_.setLength("beep.wav", 0.5);
    int once = audio_.playEffect("beep.wav");
    int looping = audio_.playEffect("beep.wav", true, 1.5f, -0.5f, 0.25f);
    EXPECT_GT(once, 0);
    EXPECT_GT(looping, 0);
    EXPECT_NE(once, looping);

    now_ = 0.4;
    EXPECT_TRUE(audio_.isEffectPlaying(once));
    // The end is exclusive: at exactly its length the effect is over.
    now_ = 0.5;
    EXPECT_FALSE(audio_.isEffectPlaying(once));
    EXPECT_TRUE(audio_.isEffectPlaying(looping));
    EXPECT_EQ(audio_.playingEffects(), std::vector<std::string>{"beep.wav"});

    auto plays = audio_.callsNamed("playEffect");
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[1].id, looping);
    EXPECT_TRUE(plays[1].loop);
    EXPECT_FLOAT_EQ(plays[1].pitch, 1.5f);
    EXPECT_FLOAT_EQ(plays[1].pan, -0.5f);
    EXPECT_FLOAT_EQ(plays[1].gain, 0.25f);
}

TEST_F(AudioTest, RecordingStopByIdStopsOnlyThatEffect) {
    int first = audio_.playEffect("beep.wav", true);
    int second = audio_.playEffect("beep.wav", true);
    // Both effects loop, so the passing of time cannot end them and only the stop by id can.
    now_ = 2;
    audio_.stopEffect(second);
    audio_.stopEffect(12345); // unknown ids are ignored
    EXPECT_TRUE(audio_.isEffectPlaying(first));
    EXPECT_FALSE(audio_.isEffectPlaying(second));

    auto stops = audio_.callsNamed("stopEffect");
    // Two, because the ignored id is recorded as a call too.
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].id, second);
    EXPECT_EQ(stops[0].file, "beep.wav");
    EXPECT_DOUBLE_EQ(stops[0].time, 2.0);

    audio_.stopAllEffects();
    EXPECT_TRUE(audio_.playingEffects().empty());
}

TEST_F(AudioTest, RecordingPauseHoldsTheRemainingLength) {
    audio_.setDefaultLength(1.0);
    int id = audio_.playEffect("beep.wav");
    // 0.25 s of the 1.0 s remain at the pause, so after resuming at 10 the effect must end at
    // 10.25, between the two checks.
    now_ = 0.75;
    audio_.pauseAllEffects();
    EXPECT_FALSE(audio_.isEffectPlaying(id));
    now_ = 10;
    audio_.resumeAllEffects();
    now_ = 10.2;
    EXPECT_TRUE(audio_.isEffectPlaying(id)); // 0.95 s played
    now_ = 10.3;
    EXPECT_FALSE(audio_.isEffectPlaying(id));
}

TEST_F(AudioTest, RecordingMissingFilePlaysNothingAndLogs) {
    EXPECT_EQ(audio_.playEffect("nope.mp3"), Audio::kNoEffect);
    audio_.playBackgroundMusic("nope.mp3");
    EXPECT_FALSE(audio_.isBackgroundMusicPlaying());
    // Resuming must not start the track that failed to load. It is also the third recorded call;
    // the isBackgroundMusicPlaying() queries are not recorded.
    audio_.resumeBackgroundMusic();
    EXPECT_FALSE(audio_.isBackgroundMusicPlaying());
    EXPECT_EQ(log_->lines.size(), 2u);
    EXPECT_EQ(audio_.calls().size(), 3u); // failed calls are recorded too
}

TEST_F(AudioTest, RecordingMusicPauseResumeStop) {
    audio_.setLength("beep.wav", 3);
    audio_.playBackgroundMusic("beep.wav", false);
    EXPECT_EQ(audio_.musicFile(), "beep.wav");
    EXPECT_TRUE(audio_.isBackgroundMusicPlaying());
    now_ = 2;
    audio_.pauseBackgroundMusic();
    EXPECT_FALSE(audio_.isBackgroundMusicPlaying());
    now_ = 50;
    audio_.resumeBackgroundMusic();
    EXPECT_TRUE(audio_.isBackgroundMusicPlaying());
    now_ = 51.5; // 3.5 s played: a track that does not loop has run out
    EXPECT_FALSE(audio_.isBackgroundMusicPlaying());

    // Without the false argument music loops, so it still plays 448.5 s later although its length
    // is set to 3 s.
    audio_.playBackgroundMusic("beep.wav");
    now_ = 500;
    EXPECT_TRUE(audio_.isBackgroundMusicPlaying());
    audio_.stopBackgroundMusic();
    audio_.resumeBackgroundMusic(); // a stopped track does not come back
    EXPECT_FALSE(audio_.isBackgroundMusicPlaying());
}

TEST_F(AudioTest, RecordingWritesEachCallToTheDebugLog) {
    // emplace() replaces the warning capture made in SetUp. The log level is set separately and is
    // global, so it goes to Debug for these two calls and back to Info before the test ends.
    log_.emplace(engine::LogLevel::Debug);
    engine::setLogLevel(engine::LogLevel::Debug);
    now_ = 1.25;
    int id = audio_.playEffect("beep.wav");
    audio_.stopEffect(id);
    engine::setLogLevel(engine::LogLevel::Info);
    EXPECT_EQ(log_->linesAt(engine::LogLevel::Debug),
              (std::vector<std::string>{"audio 1.250 playEffect beep.wav id " + std::to_string(id),
                                        "audio 1.250 stopEffect beep.wav id " + std::to_string(id)}));
}

// The SDL_mixer backend on SDL's dummy driver: real decoding, no sound card.
class SdlAudioTest : public AudioTest {
protected:
    // SDL looks at the variable when it opens its audio, so call this before
    // Audio::createDevice().
    void useDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        // The base TearDown must still run, or the added search path would leak into later tests.
        AudioTest::TearDown();
    }
};

TEST_F(SdlAudioTest, PlaysStopsAndRejectsMissingFiles) {
    useDriver("dummy");
    auto audio = Audio::createDevice();
    int a = audio->playEffect("beep.wav", true);
    int b = audio->playEffect("beep.wav", true, 2.0f, 0.5f, 0.5f);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    audio->stopEffect(a);
    // Stopping an id that has already stopped must be silent: the one line counted below belongs
    // to nope.wav.
    audio->stopEffect(a);
    EXPECT_EQ(audio->playEffect("nope.wav"), Audio::kNoEffect);
    EXPECT_EQ(log_->lines.size(), 1u);
    audio->pauseAllEffects();
    audio->resumeAllEffects();
    audio->stopAllEffects();
}

TEST_F(SdlAudioTest, MusicPauseResumeStop) {
    useDriver("dummy");
    auto audio = Audio::createDevice();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic("beep.wav");
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic("beep.wav");
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
}

TEST_F(SdlAudioTest, NoDeviceMeansSilenceWithOneLogLine) {
    useDriver("no-such-driver");
    auto audio = Audio::createDevice();
    EXPECT_EQ(audio->playEffect("beep.wav"), Audio::kNoEffect);
    EXPECT_EQ(audio->playEffect("beep.wav"), Audio::kNoEffect);
    audio->playBackgroundMusic("beep.wav");
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->stopAllEffects();
    // Three failed plays share a single line.
    EXPECT_EQ(log_->lines.size(), 1u);
}

// Everything written to the process's stderr while `run` runs.
std::string stderrOf(const std::function<void()>& run) {
    // Sends out text still buffered, which would otherwise land in the capture file.
    std::fflush(stderr);
    const std::string path = ::testing::TempDir() + "/audio_stderr.txt";
    const int saved = dup(2);
    const int file = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    // Redirecting descriptor 2 itself also catches C libraries that write to it directly, not just
    // this program's streams. saved holds the real stderr until it is put back.
    dup2(file, 2);
    close(file);
    run();
    // Must come before descriptor 2 is restored, or buffered output would miss the file.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A machine without a sound card: ALSA is asked for a card that does not exist, so opening fails
// as it does there, and the player reads the one line the game logs, not the driver's paragraph.
TEST_F(SdlAudioTest, NoSoundCardSaysSoInOneLineAndNothingElse) {
    useDriver("alsa");
    setenv("ALSA_CARD", "vexbolt_no_such_card", 1);
    setenv("AUDIODEV", "hw:vexbolt_no_such_card", 1);
    const std::string noise = stderrOf([] {
        auto audio = Audio::createDevice();
        EXPECT_EQ(audio->playEffect("beep.wav"), Audio::kNoEffect);
    });
    // Removed before the checks, as the ASSERT below leaves the test on failure.
    unsetenv("ALSA_CARD");
    unsetenv("AUDIODEV");
    EXPECT_EQ(noise, "");
    ASSERT_EQ(log_->lines.size(), 1u);
    // rfind() with position 0 can only match at the start, so this tests a prefix.
    EXPECT_EQ(log_->lines[0].rfind("no audio device: sound is off", 0), 0u) << log_->lines[0];
}

} // namespace
