/*
 * Keeps what sets the four ways to play apart in one constant table and finds rows in it. A
 * PlayKind indexes the table directly, a KGameMode is first turned into the plain kind of that
 * mode, and a name or a mode with its two flags is looked up by scanning the rows. Results that
 * are references or pointers point into the table itself, so they stay valid for the whole run and
 * callers own nothing.
 */
#include "model/GameModes.h"

#include <iterator>

namespace vexbolt {

namespace {

// One row per PlayKind, in its order.
constexpr GameModeRules kRules[] = {
    {PlayKind::Normal, kGameModeNormal, "normal", 0, true, true, 0, true, true, StartSpeed::Normal,
     WaveSource::Levels, ModeBoard::Survival, false, true, "bg_normal.png", "mfx_mormal_mode.mp3",
     "GameLayer_Normal"},
    {PlayKind::TimeAttack, kGameModeTimeAttack, "timeattack", 60, false, false, 5, false, false,
     StartSpeed::TimeAttack, WaveSource::Levels, ModeBoard::TimeAttack, false, true, "bg_time_attack.png",
     "mfx_timeattack_mode.mp3", "GameLayer_TimeAttack"},
    {PlayKind::Practice, kGameModeNormal, "practice", 0, true, true, 0, true, true, StartSpeed::Normal,
     WaveSource::PracticeFirst, ModeBoard::Survival, false, true, "bg_normal.png", "mfx_mormal_mode.mp3",
     "GameLayer_Normal"},
    {PlayKind::Daily, kGameModeTimeAttack, "daily", 60, false, false, 5, false, false, StartSpeed::TimeAttack,
     WaveSource::DailySeed, ModeBoard::TimeAttack, true, false, "bg_time_attack.png",
     "mfx_timeattack_mode.mp3", "GameLayer_TimeAttack"},
};

// Checks the number of rows but not their order, which matters just as much because the enum's
// value is the index.
static_assert(std::size(kRules) == 4, "one row per PlayKind");

} // namespace

const GameModeRules& gameModeRules(PlayKind kind) {
    return kRules[static_cast<int>(kind)];
}

// Tests for Normal alone, so any other value gets the Time Attack row.
const GameModeRules& gameModeRules(KGameMode mode) {
    return gameModeRules(mode == kGameModeNormal ? PlayKind::Normal : PlayKind::TimeAttack);
}

// The match is exact, case included.
const GameModeRules* gameModeNamed(std::string_view name) {
    for (const GameModeRules& rules : kRules) {
        if (name == rules.name) {
            return &rules;
        }
    }
    return nullptr;
}

PlayKind playKindOf(KGameMode mode, bool practice, bool daily) {
    for (const GameModeRules& rules : kRules) {
        const bool practises = rules.waves == WaveSource::PracticeFirst;
        const bool isDaily = rules.waves == WaveSource::DailySeed;
        // Rows can share a mode, so both flags must agree too: Time Attack with daily set passes
        // over the plain Time Attack row, whose isDaily is false, and stops at Daily.
        if (rules.mode == mode && practises == practice && isDaily == daily) {
            return rules.kind;
        }
    }
    // A combination no row has (a daily practice game of Normal mode): the plain game of the mode.
    return gameModeRules(mode).kind;
}

} // namespace vexbolt
