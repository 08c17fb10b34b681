// The SDL_mixer audio backend. Effects are decoded whole into chunks and cached
// by path; the music track streams. The device opens on first use; when it
// cannot, the backend stays silent for the rest of the run.
#include "engine/audio.h"
#include "engine/files.h"
#include "engine/log.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace engine {
namespace {

// The number of effects that can sound at once, and the size of channelOwner_, which is indexed by
// channel.
constexpr int kChannels = 32;
constexpr int kFrequency = 44100;

// ALSA's error reporter, as its library declares it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The ALSA library prints a paragraph to stderr when the device fails to open (no sound card, no
// default device), on top of the one line this backend logs. While it exists, its reporter is
// silenced around the opening of the device; SDL loads the library at run time, so it is looked up
// the same way and nothing links against it.
class QuietAlsa {
public:
    QuietAlsa() {
#ifdef __EMSCRIPTEN__
        return; // a browser has no ALSA (and no dlopen)
#endif
        library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library_ != nullptr) {
            // Either lookup may fail, leaving set_ null; the device then opens with ALSA's
            // messages as usual.
            set_ = reinterpret_cast<SetAlsaErrorHandler>(dlsym(library_, "snd_lib_error_set_handler"));
        }
        if (set_ != nullptr) {
            set_(&quietAlsaError);
        }
    }
    ~QuietAlsa() {
        // set_ points into the library, so the reporter has to be restored before dlclose.
        if (set_ != nullptr) {
            set_(nullptr); // ALSA's own reporter again
        }
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    void* library_ = nullptr;
    SetAlsaErrorHandler set_ = nullptr;
};

class SdlAudio final : public Audio {
public:
    SdlAudio() = default;
    ~SdlAudio() override { close(); }

    // Starts the effect on the first free channel and returns a new id for it. The id, not the
    // channel, goes to the caller, because the mixer gives a channel to another sound once it is
    // free.
    int playEffect(std::string_view file, bool loop, float pitch, float pan, float gain) override {
        if (!ensureOpen()) {
            return kNoEffect;
        }
        Mix_Chunk* chunk = chunkFor(file, pitch);
        if (chunk == nullptr) {
            return kNoEffect;
        }
        // Mix_PlayChannel counts the repeats after the first play, so 0 plays once. Mix_PlayMusic
        // below counts the plays themselves, so there 1 plays once.
        int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (channel < 0) {
            logOnce("audio: no free channel for " + std::string(file) + ": " + Mix_GetError());
            return kNoEffect;
        }
        applyPanAndGain(channel, pan, gain);
        int id = nextId_++;
        // Taking over the channel also cuts off an earlier effect's id: its entry no longer
        // matches the owner, and forgetEndedEffects drops it.
        channelOwner_[channel] = id;
        effectChannel_[id] = channel;
        forgetEndedEffects();
        return id;
    }

    void stopEffect(int id) override {
        // An id that has already been stopped or forgotten is not found, and the call does
        // nothing.
        auto it = effectChannel_.find(id);
        if (it == effectChannel_.end()) {
            return;
        }
        int channel = it->second;
        effectChannel_.erase(it);
        // A channel that has since been given to another effect keeps playing.
        if (channelOwner_[channel] == id) {
            Mix_HaltChannel(channel);
            channelOwner_[channel] = 0;
        }
    }

    void pauseAllEffects() override {
        // The checks of state_ in the pause, resume and stop calls keep them from opening the
        // device just to silence it.
        if (state_ == State::Open) {
            Mix_Pause(-1);
        }
    }
    void resumeAllEffects() override {
        if (state_ == State::Open) {
            Mix_Resume(-1);
        }
    }
    void stopAllEffects() override {
        if (state_ == State::Open) {
            Mix_HaltChannel(-1);
        }
        effectChannel_.clear();
        std::fill(std::begin(channelOwner_), std::end(channelOwner_), 0);
    }

    void playBackgroundMusic(std::string_view file, bool loop) override {
        if (!ensureOpen()) {
            return;
        }
        std::string path = Files::instance().fullPathForFilename(file);
        if (path.empty()) {
            logWarning("audio: music file not found: " + std::string(file));
            // The old track stops but stays loaded with its path, so asking for it again needs no
            // decoding.
            Mix_HaltMusic();
            return;
        }
        // Asking for the loaded track again skips the loading and starts it from the beginning.
        if (path != musicPath_) {
            Mix_HaltMusic();
            // This also clears musicPath_, so after a failed load the next request for the same
            // file tries again.
            freeMusic();
            music_ = Mix_LoadMUS(path.c_str());
            if (music_ == nullptr) {
                logWarning("audio: cannot decode music " + path + ": " + Mix_GetError());
                return;
            }
            musicPath_ = path;
        }
        if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
            logWarning("audio: cannot play music " + path + ": " + Mix_GetError());
        }
    }

    void pauseBackgroundMusic() override {
        if (state_ == State::Open) {
            Mix_PauseMusic();
        }
    }
    void resumeBackgroundMusic() override {
        if (state_ == State::Open) {
            Mix_ResumeMusic();
        }
    }
    void stopBackgroundMusic() override {
        if (state_ == State::Open) {
            Mix_HaltMusic();
        }
    }
    bool isBackgroundMusicPlaying() const override {
        return state_ == State::Open && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
    }

private:
    enum class State { Closed, Open, Silent };

    // A decoded effect; `samples` holds the data of a pitch-shifted copy.
    struct Chunk {
        Mix_Chunk* chunk = nullptr;
        std::vector<uint8_t> samples;
    };

    // Opens the device on the first call. A failure undoes what was started and sets Silent, which
    // later calls return on at once, so the warning is logged only once.
    bool ensureOpen() {
        if (state_ != State::Closed) {
            return state_ == State::Open;
        }
        // Lives until the function returns, so it covers both the SDL and the mixer calls.
        QuietAlsa quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            logWarning(std::string("no audio device: sound is off (") + SDL_GetError() + ")");
            state_ = State::Silent;
            return false;
        }
        Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
        if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            logWarning(std::string("no audio device: sound is off (") + Mix_GetError() + ")");
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            state_ = State::Silent;
            return false;
        }
        Mix_AllocateChannels(kChannels);
        // The device may settle on a format other than the one asked for. Decoded chunks are in
        // that format, and resample reads their bytes by these values.
        Mix_QuerySpec(&deviceFrequency_, &deviceFormat_, &deviceChannels_);
        state_ = State::Open;
        return true;
    }

    void close() {
        // In the Silent state there is nothing to undo, as ensureOpen has already shut down what
        // it had started.
        if (state_ != State::Open) {
            return;
        }
        // Playback has to stop before the chunks go, since the mixer reads their samples while a
        // channel plays. A pitch-shifted chunk does not own its samples; those go with the vectors
        // when chunks_ is cleared.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        for (auto& [key, c] : chunks_) {
            if (c.chunk != nullptr && borrowed_.count(c.chunk) == 0) {
                Mix_FreeChunk(c.chunk);
            }
        }
        chunks_.clear();
        borrowed_.clear();
        freeMusic();
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        state_ = State::Closed;
    }

    void freeMusic() {
        if (music_ != nullptr) {
            Mix_FreeMusic(music_);
            music_ = nullptr;
        }
        musicPath_.clear();
    }

    // The chunk for `file` at `pitch`, decoding and caching it on first use. A
    // file that is missing or does not decode is remembered as null.
    Mix_Chunk* chunkFor(std::string_view file, float pitch) {
        std::string path = Files::instance().fullPathForFilename(file);
        // An unresolved name makes no cache entry, so a file that turns up later is found.
        if (path.empty()) {
            logWarning("audio: effect file not found: " + std::string(file));
            return nullptr;
        }
        // Pitch is kept to hundredths, so a cached copy serves nearby requests.
        int pitchKey = pitch > 0 ? static_cast<int>(std::lround(pitch * 100)) : 100;
        auto key = std::make_pair(path, pitchKey);
        if (auto it = chunks_.find(key); it != chunks_.end()) {
            return it->second.chunk;
        }
        // The entry exists before decoding, so a failure stays behind as null and is not tried
        // again. The recursive call below may add another entry, but a std::map does not move its
        // elements, so this reference stays valid.
        Chunk& entry = chunks_[key];
        if (pitchKey == 100) {
            entry.chunk = Mix_LoadWAV(path.c_str());
            if (entry.chunk == nullptr) {
                logWarning("audio: cannot decode effect " + path + ": " + Mix_GetError());
            }
            return entry.chunk;
        }
        // A pitch of 1.0 gives key 100, which returns above, so the recursion goes one level deep.
        // The original stays cached for other pitches.
        Mix_Chunk* original = chunkFor(file, 1.0f);
        if (original != nullptr) {
            resample(*original, pitchKey / 100.0f, entry);
        }
        return entry.chunk;
    }

    // Fills `out` with `in` played `pitch` times faster (linear interpolation).
    void resample(const Mix_Chunk& in, float pitch, Chunk& out) {
        bool isFloat = deviceFormat_ == AUDIO_F32SYS;
        if (!isFloat && deviceFormat_ != AUDIO_S16SYS) {
            logOnce("audio: pitch needs a 16-bit or float device; playing at the recorded pitch");
            out.chunk = const_cast<Mix_Chunk*>(&in);
            borrowed_.insert(out.chunk);
            return;
        }
        size_t sampleBytes = isFloat ? 4 : 2;
        size_t frameBytes = sampleBytes * static_cast<size_t>(deviceChannels_);
        size_t inFrames = in.alen / frameBytes;
        // 3000 frames at pitch 1.5 become 2000: a higher pitch makes the sound shorter.
        size_t outFrames = static_cast<size_t>(static_cast<double>(inFrames) / pitch);
        // Interpolation needs two frames. A shorter sound leaves the chunk null, and playEffect
        // then returns kNoEffect.
        if (inFrames < 2 || outFrames == 0) {
            return;
        }
        out.samples.resize(outFrames * frameBytes);
        auto read = [&](size_t frame, int ch) -> float {
            const uint8_t* p = in.abuf + frame * frameBytes + static_cast<size_t>(ch) * sampleBytes;
            if (isFloat) {
                float v;
                std::memcpy(&v, p, 4);
                return v;
            }
            int16_t v;
            // Samples are copied out with memcpy because the buffer is plain bytes, with no
            // promise of alignment for wider types.
            std::memcpy(&v, p, 2);
            return v;
        };
        for (size_t f = 0; f < outFrames; ++f) {
            double pos = static_cast<double>(f) * pitch;
            // Held at the last frame but one, so that i0 + 1 exists. With 100 frames at pitch 0.5
            // the last position is 99.5, so i0 is 98 and t is 1.5: the value continues the line
            // through the last two frames.
            size_t i0 = std::min(static_cast<size_t>(pos), inFrames - 2);
            float t = static_cast<float>(pos - static_cast<double>(i0));
            for (int ch = 0; ch < deviceChannels_; ++ch) {
                float v = read(i0, ch) * (1 - t) + read(i0 + 1, ch) * t;
                uint8_t* dst = out.samples.data() + f * frameBytes + static_cast<size_t>(ch) * sampleBytes;
                if (isFloat) {
                    std::memcpy(dst, &v, 4);
                } else {
                    // Past the last frame the continued line can leave the 16-bit range, and
                    // converting such a value unclamped would be undefined.
                    auto s = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
                    std::memcpy(dst, &s, 2);
                }
            }
        }
        // The chunk points into samples without copying, so the vector must not be resized or
        // destroyed while the chunk can play.
        out.chunk = Mix_QuickLoad_RAW(out.samples.data(), static_cast<Uint32>(out.samples.size()));
    }

    void applyPanAndGain(int channel, float pan, float gain) {
        pan = std::clamp(pan, -1.0f, 1.0f);
        // At pan 0.5 the left side is 127 and the right 255: panning lowers the far side and never
        // raises the near one.
        auto left = static_cast<Uint8>(255 * std::min(1.0f, 1.0f - pan));
        auto right = static_cast<Uint8>(255 * std::min(1.0f, 1.0f + pan));
        Mix_SetPanning(channel, left, right); // 255/255 removes the panning effect
        // The volume stays with the channel after a sound ends, so it is set at each start;
        // otherwise a new effect would inherit the last one's.
        Mix_Volume(channel, static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    }

    // Drops ids whose channel has gone quiet, so the table stays small.
    void forgetEndedEffects() {
        for (auto it = effectChannel_.begin(); it != effectChannel_.end();) {
            int channel = it->second;
            if (channelOwner_[channel] != it->first || Mix_Playing(channel) == 0) {
                // The owner is cleared only if it is still this effect; a channel taken over
                // belongs to the newer id.
                if (channelOwner_[channel] == it->first) {
                    channelOwner_[channel] = 0;
                }
                it = effectChannel_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Lines are compared whole, so a message that names a file appears once for each file.
    void logOnce(const std::string& line) {
        if (logged_.insert(line).second) {
            logWarning(line);
        }
    }

    State state_ = State::Closed;
    int deviceFrequency_ = 0;
    Uint16 deviceFormat_ = 0;
    int deviceChannels_ = 2;
    // Keyed by full path and pitch in hundredths.
    std::map<std::pair<std::string, int>, Chunk> chunks_;
    std::set<Mix_Chunk*> borrowed_;
    // The id of the effect last started on each channel; 0 means none, which is why nextId_ starts
    // at 1.
    int channelOwner_[kChannels] = {};
    // The channel each id was started on. An entry counts only while channelOwner_ still names the
    // same id.
    std::map<int, int> effectChannel_;
    int nextId_ = 1;
    Mix_Music* music_ = nullptr;
    std::string musicPath_;
    std::set<std::string> logged_;
};

} // namespace

std::unique_ptr<Audio> Audio::createDevice() {
    return std::make_unique<SdlAudio>();
}

} // namespace engine
