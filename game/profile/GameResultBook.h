#pragma once

#include "model/GameMode.h"
#include "profile/UserManager.h"

namespace vexbolt {

// The board a game of `mode` books its score on: Time Attack's, or Normal's by its tuning.
kTypeRanking rankingTypeOf(KGameMode mode, Difficulty difficulty);

// Books a finished game into the profile of the current services, before any view of it is built, so a game
// over screen that cannot be built loses nothing: the score in its mode's score book and the typing
// speed (rounded) in the speed book, each offered to the game server; the game in the typing
// history, offered to the server; a counted daily challenge game's score sent to the day's board;
// and for a non-zero score the gold earned, credited, saved and
// offered to the server with the profile. Returns the mode's best score after the booking.
int bookGameResult(const GameResult& result);

// Sends what this device holds that the game server has not taken yet: the pending score of each
// book, the profile (through the version comparison of `UserManager::getUserDataFromServer`) and
// an unsent typing history; a best score or typing history that was reset as unreadable is asked
// of the server instead. Nothing is sent when nobody is logged in; it keeps waiting. Called on
// entering the game and when the server answers again after a request found none.
void sendPendingToServer();

} // namespace vexbolt
