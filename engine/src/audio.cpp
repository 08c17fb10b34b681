// The process-wide audio instance.
#include "engine/audio.h"

#include <utility>

namespace engine {
namespace {

std::unique_ptr<Audio>& sharedAudio() {
    static std::unique_ptr<Audio> audio;
    return audio;
}

} // namespace

Audio& Audio::shared() {
    auto& audio = sharedAudio();
    // Built on first use, and again after setShared was given null; an instance installed
    // beforehand keeps createDevice from being called at all.
    if (!audio) {
        audio = createDevice();
    }
    return *audio;
}

void Audio::setShared(std::unique_ptr<Audio> audio) {
    sharedAudio() = std::move(audio);
}

} // namespace engine
