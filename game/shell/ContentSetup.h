#pragma once

#include <string>

namespace vexbolt {

// The art every screen draws from: the four texture atlases and the effect atlas.
inline constexpr const char* kGameAtlases[] = {"vexbolt_texture_0.plist", "vexbolt_texture_1.plist",
                                               "vexbolt_texture_2.plist", "vexbolt_texture_3.plist",
                                               "effect.plist"};

// The folders the content packages unpack into, in the order they are searched.
inline constexpr const char* kPackageFolders[] = {"res", "models", "sound", "objects"};

// Appends `root` followed by each package folder to the search paths ("ROOT/res", ...); `root`
// ends in '/'. A folder already listed stays where it is.
void appendPackageFolders(const std::string& root);

// True when `root` (ending in '/') holds every package folder: both packages were installed there.
bool hasPackageFolders(const std::string& root);

// The folder of the packages the program ships with (unpacked, as under `enterGameContent`):
// what a start that cannot download them enters with. Empty when none was set.
void setBuiltInPackages(std::string packagesDir);
const std::string& builtInPackages();

// Loads every game atlas not loaded yet. An atlas that does not load is logged and left out (its
// frames then draw nothing); returns false when any did not load.
bool loadGameAtlases();

// True once this run has set its content up (the loading screen entered the game, or a development
// run jumped in with `enterGameContent`); kept in the current services, so a fresh set starts not
// set up. Until then nothing may create the profile or the catalogue: both read the content files,
// which are not on the search paths yet.
bool isGameContentReady();
void markGameContentReady();

// Entering the game from content already unpacked under `packagesDir` (development runs that
// skip the start-up): the search paths become the shipped folders ("img", "fonts") followed by the
// package folders under `packagesDir`, and the game atlases are loaded.
bool enterGameContent(const std::string& packagesDir);

// What enterGameContent will need, begun early: the same search paths, and the game atlases'
// page images decoding on worker threads while the program does the rest of its start-up.
void prefetchGameContent(const std::string& packagesDir);

} // namespace vexbolt
