#pragma once

#include <string>
#include <vector>

namespace art {

// Reads the frame names of one atlas from the atlas map ("[atlas]" headers, one frame a line, "#" comments).
// A frame listed twice anywhere in the map is an error, since the frame cache holds one frame per name.
bool readAtlasMap(const std::string& path, const std::string& atlas, std::vector<std::string>& frames,
                  std::string& error);

// "bt_main menu.png" -> "bt_main menu.svg".
std::string svgNameForFrame(const std::string& frame);

} // namespace art
