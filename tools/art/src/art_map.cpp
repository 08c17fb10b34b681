/*
 * Collects the frame names of one atlas from the map and turns a frame name into its SVG file
 * name. The reader goes through the whole file, so a bad line in some other section fails the run
 * too. Names are appended to `frames`, which may hold part of the list after a failure.
 */
#include "art_map.h"

#include <fstream>
#include <set>

namespace art {

namespace {

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return "";
    }
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

bool readAtlasMap(const std::string& path, const std::string& atlas, std::vector<std::string>& frames,
                  std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::set<std::string> seen;
    std::string line, current;
    bool found = false;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        line = trim(line);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            // "[]" gives an empty name, so a frame after it counts as outside any section.
            current = line.substr(1, line.size() - 2);
            // The header alone counts as found, so an atlas without frames succeeds and adds
            // nothing.
            found = found || current == atlas;
            continue;
        }
        if (current.empty()) {
            error = path + ":" + std::to_string(number) + ": frame outside any [atlas] section";
            return false;
        }
        if (!seen.insert(line).second) {
            error = path + ":" + std::to_string(number) + ": frame " + line + " is listed twice";
            return false;
        }
        if (current == atlas) {
            frames.push_back(line);
        }
    }
    if (!found) {
        error = path + ": no atlas [" + atlas + "]";
        return false;
    }
    return true;
}

// Drops the last extension only: "a.b.png" gives "a.b.svg", and "a" gives "a.svg".
std::string svgNameForFrame(const std::string& frame) {
    const size_t dot = frame.rfind('.');
    return (dot == std::string::npos ? frame : frame.substr(0, dot)) + ".svg";
}

} // namespace art
