// The recording audio backend: plays nothing, remembers everything.
#include "engine/audio.h"
#include "engine/files.h"
#include "engine/log.h"

#include <cassert>
#include <cstdio>
#include <utility>

namespace engine {

// The clock is the sole source of time here, so a test can move playback forward by changing what
// it returns. The assertion checks the member because the parameter has been moved from.
RecordingAudio::RecordingAudio(std::function<double()> clock) : clock_(std::move(clock)) {
    assert(clock_ && "RecordingAudio needs a clock; pass e.g. [] { return 0.0; }");
}

// The length is copied into a voice when it starts, so a change affects later plays, not those
// already running.
void RecordingAudio::setLength(const std::string& file, double seconds) {
    lengths_[file] = seconds;
}

// Searches just the recent calls that are still kept, so it can return fewer than callCount, which
// counts since the last clearCalls.
std::vector<RecordingAudio::Call> RecordingAudio::callsNamed(std::string_view name) const {
    std::vector<Call> out;
    for (const Call& c : calls_) {
        if (c.name == name) {
            out.push_back(c);
        }
    }
    return out;
}

size_t RecordingAudio::callCount(std::string_view name) const {
    auto it = counts_.find(name);
    return it == counts_.end() ? 0 : it->second;
}

// Forgets the history alone; voices, music and the next effect id carry on.
void RecordingAudio::clearCalls() {
    calls_.clear();
    counts_.clear();
}

double RecordingAudio::now() const {
    return clock_();
}

double RecordingAudio::lengthOf(const std::string& file) const {
    auto it = lengths_.find(file);
    return it != lengths_.end() ? it->second : defaultLength_;
}

// Never audible again: stopped, or played to its end (a paused voice may resume).
bool RecordingAudio::finished(const Voice& v) const {
    return v.stopped || (!v.loop && !v.paused && !audible(v));
}

bool RecordingAudio::audible(const Voice& v) const {
    if (v.stopped || v.paused) {
        return false;
    }
    if (v.loop) {
        return true;
    }
    // Time played before the last pause plus time since the resume: 2 seconds before, resumed at
    // 10 and now 11.5 make 3.5, still audible when the length is 4.
    return v.playedBefore + (now() - v.resumedAt) < v.length;
}

void RecordingAudio::pause(Voice& v) {
    if (v.stopped || v.paused) {
        return;
    }
    // Banks the stretch just played, so time spent paused does not count towards the length.
    v.playedBefore += now() - v.resumedAt;
    v.paused = true;
}

void RecordingAudio::resume(Voice& v) {
    if (v.stopped || !v.paused) {
        return;
    }
    v.paused = false;
    v.resumedAt = now();
}

namespace {

RecordingAudio::Call callNamed(std::string name, std::string file = {}) {
    RecordingAudio::Call call;
    call.name = std::move(name);
    call.file = std::move(file);
    return call;
}

} // namespace

// Stamps, logs and counts a call, then stores it, dropping the oldest beyond kRecentCalls. The
// count must come before the move, which empties the name.
void RecordingAudio::record(Call call) {
    call.time = now();
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", call.time);
    std::string line = std::string("audio ") + time + " " + call.name;
    if (!call.file.empty()) {
        line += " " + call.file;
    }
    // playEffect prints its id even when the file was not found and no voice was made.
    if (call.id != kNoEffect || call.name == "playEffect") {
        line += " id " + std::to_string(call.id);
    }
    log(LogLevel::Debug, line);
    ++counts_[call.name];
    calls_.push_back(std::move(call));
    if (calls_.size() > kRecentCalls) {
        calls_.pop_front();
    }
}

int RecordingAudio::playEffect(std::string_view file, bool loop, float pitch, float pan, float gain) {
    Call call = callNamed("playEffect", std::string(file));
    call.loop = loop;
    call.pitch = pitch;
    call.pan = pan;
    call.gain = gain;
    if (Files::instance().fullPathForFilename(file).empty()) {
        logWarning("audio: effect file not found: " + std::string(file));
    } else {
        // Finished voices are erased only here, which keeps the map from growing with each effect
        // played; paused ones stay, as they may resume.
        std::erase_if(effects_, [this](const auto& entry) { return finished(entry.second); });
        call.id = nextId_++;
        Voice v;
        v.file = call.file;
        v.length = lengthOf(call.file);
        v.loop = loop;
        v.resumedAt = now();
        effects_[call.id] = std::move(v);
    }
    // Copied out first because record takes the call over.
    int id = call.id;
    record(std::move(call));
    return id;
}

// Marks the voice stopped and leaves the entry in the map until a later playEffect clears it. An
// unknown id is still recorded, without a file name.
void RecordingAudio::stopEffect(int id) {
    Call call = callNamed("stopEffect");
    call.id = id;
    auto it = effects_.find(id);
    if (it != effects_.end()) {
        call.file = it->second.file;
        it->second.stopped = true;
    }
    record(std::move(call));
}

// Affects the voices present now; an effect started afterwards plays at once.
void RecordingAudio::pauseAllEffects() {
    for (auto& [id, v] : effects_) {
        pause(v);
    }
    record(callNamed("pauseAllEffects"));
}

void RecordingAudio::resumeAllEffects() {
    for (auto& [id, v] : effects_) {
        resume(v);
    }
    record(callNamed("resumeAllEffects"));
}

void RecordingAudio::stopAllEffects() {
    for (auto& [id, v] : effects_) {
        v.stopped = true;
    }
    record(callNamed("stopAllEffects"));
}

bool RecordingAudio::isEffectPlaying(int id) const {
    auto it = effects_.find(id);
    return it != effects_.end() && audible(it->second);
}

std::vector<std::string> RecordingAudio::playingEffects() const {
    std::vector<std::string> out;
    for (const auto& [id, v] : effects_) {
        if (audible(v)) {
            out.push_back(v.file);
        }
    }
    return out;
}

void RecordingAudio::playBackgroundMusic(std::string_view file, bool loop) {
    Call call = callNamed("playBackgroundMusic", std::string(file));
    call.loop = loop;
    // A fresh voice drops the play time and pause state of the previous music, even if the new
    // file is missing.
    music_ = Voice{};
    music_.file = call.file;
    musicLoaded_ = !Files::instance().fullPathForFilename(file).empty();
    if (!musicLoaded_) {
        logWarning("audio: music file not found: " + call.file);
        music_.stopped = true;
    } else {
        music_.length = lengthOf(call.file);
        music_.loop = loop;
        music_.resumedAt = now();
    }
    record(std::move(call));
}

void RecordingAudio::pauseBackgroundMusic() {
    pause(music_);
    record(callNamed("pauseBackgroundMusic", music_.file));
}

// Music that was stopped stays silent, since resume ignores stopped voices; it takes a new
// playBackgroundMusic. The call is recorded either way.
void RecordingAudio::resumeBackgroundMusic() {
    resume(music_);
    record(callNamed("resumeBackgroundMusic", music_.file));
}

void RecordingAudio::stopBackgroundMusic() {
    music_.stopped = true;
    record(callNamed("stopBackgroundMusic", music_.file));
}

bool RecordingAudio::isBackgroundMusicPlaying() const {
    return musicLoaded_ && audible(music_);
}

} // namespace engine
