#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Sound effects and one background-music track. File names resolve through the
// `Files` search paths. No call ever fails the game: a file that cannot be found
// or decoded, or a machine without an audio device, simply plays nothing.
class Audio {
public:
    // The id `playEffect` returns when nothing could be played.
    static constexpr int kNoEffect = -1;

    virtual ~Audio() = default;

    // Starts an effect. `pitch` 1 is the recorded pitch (2 an octave up), `pan`
    // runs from -1 (left) to 1 (right), `gain` from 0 to 1. Returns an id for
    // `stopEffect`, or kNoEffect.
    virtual int playEffect(std::string_view file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                           float gain = 1.0f) = 0;
    // Stops the effect with this id; an id that has ended or is unknown is ignored.
    virtual void stopEffect(int id) = 0;
    virtual void pauseAllEffects() = 0;
    virtual void resumeAllEffects() = 0;
    virtual void stopAllEffects() = 0;

    // Starts `file` as the background music, replacing any track that plays.
    virtual void playBackgroundMusic(std::string_view file, bool loop = true) = 0;
    virtual void pauseBackgroundMusic() = 0;
    // Continues a paused track; does nothing when no track was paused.
    virtual void resumeBackgroundMusic() = 0;
    // Stops the track; it stays loaded, so `playBackgroundMusic` of the same file starts quickly.
    virtual void stopBackgroundMusic() = 0;
    // True while a track is audible: started, not paused, not stopped, not run out.
    virtual bool isBackgroundMusicPlaying() const = 0;

    // The platform's sound device. It opens on the first call that needs it;
    // when it cannot open, the backend stays silent after one log line.
    static std::unique_ptr<Audio> createDevice();

    // The process-wide audio used by the game. Until one is installed, the first
    // call creates the sound device (createDevice).
    static Audio& shared();
    // Installs the process-wide audio (the host at start-up, tests); null removes it.
    static void setShared(std::unique_ptr<Audio> audio);
};

// An audio backend for tests and headless runs. It plays nothing, records
// every call with the time of `clock` (seconds) and writes it to the log at
// debug level, and keeps effects "playing" for a simulated length, so callers
// can check what is audible at a time.
class RecordingAudio : public Audio {
public:
    struct Call {
        double time = 0;
        // "playEffect", "stopEffect", "pauseAllEffects", "resumeAllEffects", "stopAllEffects",
        // "playBackgroundMusic", "pauseBackgroundMusic", "resumeBackgroundMusic", "stopBackgroundMusic".
        std::string name;
        std::string file; // as the caller passed it
        int id = kNoEffect;
        bool loop = false;
        float pitch = 1, pan = 0, gain = 1;
    };

    // Length of a simulated sound that has no length of its own set.
    static constexpr double kDefaultLength = 1.0;
    // How many of the latest calls are kept (a long run keeps the counts, not every call).
    static constexpr size_t kRecentCalls = 1000;

    explicit RecordingAudio(std::function<double()> clock);

    // Simulated length in seconds of `file` (the name as callers pass it).
    void setLength(const std::string& file, double seconds);
    void setDefaultLength(double seconds) { defaultLength_ = seconds; }

    // The latest calls (at most kRecentCalls), oldest first.
    const std::deque<Call>& calls() const { return calls_; }
    // Forgets the calls and their counts.
    void clearCalls();
    // The kept calls named `name`, in order.
    std::vector<Call> callsNamed(std::string_view name) const;
    // Every call named `name` since the start (or clearCalls), kept or not.
    size_t callCount(std::string_view name) const;
    // Simulated effects still remembered: finished ones are forgotten as new ones start.
    size_t voiceCount() const { return effects_.size(); }

    // True while the effect is audible at the clock's time: started, not stopped,
    // not paused, and looping or within its length.
    bool isEffectPlaying(int id) const;
    // Files of the audible effects, in start order (a file twice when it plays twice).
    std::vector<std::string> playingEffects() const;
    // The track last started, as passed; empty before any.
    const std::string& musicFile() const { return music_.file; }

    int playEffect(std::string_view file, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                   float gain = 1.0f) override;
    void stopEffect(int id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void playBackgroundMusic(std::string_view file, bool loop = true) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void stopBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override;

private:
    // One simulated sound: how long it has played, counted without pauses.
    struct Voice {
        std::string file;
        double length = 0;
        bool loop = false;
        bool stopped = false;
        bool paused = false;
        double playedBefore = 0; // play time up to the last pause
        double resumedAt = 0;    // clock time when it last started or resumed
    };

    double now() const;
    double lengthOf(const std::string& file) const;
    bool audible(const Voice& v) const;
    void pause(Voice& v);
    void resume(Voice& v);
    void record(Call call);

    std::function<double()> clock_;
    std::map<std::string, double> lengths_;
    double defaultLength_ = kDefaultLength;
    bool finished(const Voice& v) const;
    std::deque<Call> calls_;
    std::map<std::string, size_t, std::less<>> counts_;
    std::map<int, Voice> effects_;
    int nextId_ = 1;
    Voice music_;
    bool musicLoaded_ = false;
};

} // namespace engine
