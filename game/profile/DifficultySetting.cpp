/*
 * Keeps the chosen difficulty in the settings store as a word and turns it back into the enum.
 */
#include "profile/DifficultySetting.h"

#include "SettingsKeys.h"
#include "engine/settings.h"
#include "profile/ProfileEnvironment.h"

namespace vexbolt {

namespace {

constexpr const char* kAdaptiveName = "adaptive";
constexpr const char* kStandardName = "standard";

} // namespace

Difficulty storedDifficulty() {
    // Any text other than the exact adaptive name reads as Standard, so a further difficulty would
    // need its own name both here and in storeDifficulty.
    return ProfileEnvironment::store().getString(settings_key::kDifficulty) == kAdaptiveName
               ? Difficulty::Adaptive
               : Difficulty::Standard;
}

void storeDifficulty(Difficulty difficulty) {
    engine::SettingsStore& store = ProfileEnvironment::store();
    store.setString(settings_key::kDifficulty,
                    difficulty == Difficulty::Adaptive ? kAdaptiveName : kStandardName);
    store.flush();
}

} // namespace vexbolt
