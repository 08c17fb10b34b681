/*
 * Turns the command line into an Options value, or into a message with an exit code when there is
 * nothing to run. The arguments are read from left to right, and the first bad one, or a help
 * request, ends the work at once. Checks that concern two options, and the resolving of relative
 * paths, wait until the whole line has been read, so the order of the options does not matter to
 * them. Only the final return fills in the options; the main function prints the message and exits
 * when they are absent.
 */
#include "options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vexbolt::desktop {
namespace {

// The whole text has to be a number: "3s" stops before the end and is refused. from_chars does
// accept "inf" and "nan", which isfinite then turns away. `out` may have been written even when
// the result is false.
bool parseNumber(const std::string& text, double& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

// A minus sign, a fraction or a number too large for the type gives false. "12x" also fails,
// though `out` already holds 12 by then.
bool parseUnsigned(const std::string& text, unsigned long long& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, out);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// Leaves `options` empty, which makes main print the message to stderr and exit with 2.
ParseResult failure(std::string message) {
    ParseResult result;
    result.message = std::move(message) + "\n" + usageText();
    result.exitCode = 2;
    return result;
}

// `path` made absolute against the folder the program was started in, so that nothing the program
// does later (a library that changes the working folder, a path handed to a worker) reads it
// against another folder. False when the working folder cannot be known (it was removed).
bool makeAbsolute(std::string& path) {
    // An empty path means the option was not given and has to stay empty; a path from the root
    // needs no working folder.
    if (path.empty() || path.front() == '/') {
        return true;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return false;
    }
    // Folds "." and ".." by text alone, without looking at the disk: started in /home/u,
    // "../out/./a.png" becomes "/home/out/a.png".
    path = absolute.lexically_normal().string();
    return true;
}

} // namespace

// Printed by --help and added to each failure message. The defaults and limits here are plain
// text, so a change to them in the parsing has to be repeated here.
std::string usageText() {
    return "usage: vexbolt [options]\n"
           "  --headless            run without a window (virtual clock, silent audio)\n"
           "  --seconds N           run N virtual seconds, then exit\n"
           "  --fps F               frames per virtual second (default 60)\n"
           "  --data-dir DIR        writable folder for saves and downloads (headless without it:\n"
           "                        a fresh temporary folder, removed at exit)\n"
           "  --resources DIR       the game's resource folder (default: the one installed with it)\n"
           "  --scene NAME          jump straight to a screen, with the build's content instead of\n"
           "                        the downloaded packages: home, normal or timeattack (a game),\n"
           "                        daily (today's daily challenge from the game server, or the\n"
           "                        last one known as practice when it cannot be reached),\n"
           "                        gallery (the art), widgets (the widget gallery), empty, or\n"
           "                        splash (the start-up, as without --scene)\n"
           "  --window WxH          window size in pixels (default: the largest 9:16 window that fits\n"
           "                        the screen; headless 450x800). F11 or Alt+Enter: full screen\n"
           "  --screenshot F@S      save the frame at S game seconds as PNG file F (repeatable;\n"
           "                        headless without --seconds: stop after the last one)\n"
           "  --no-video            answer every reward-video request with an error\n"
           "  --render              headless: draw every frame, not only the screenshots\n"
           "  --seed N              start the game's random numbers from N (reproducible games)\n"
           "  --autoplay[=LPM[,read=S][,slip=N]]\n"
           "                        play normal/timeattack by itself at LPM letters a minute (default\n"
           "                        200), reading each new word for S seconds first and slipping onto a\n"
           "                        neighbouring key once in N keys\n"
           "  --difficulty D        set the difficulty to standard or adaptive before play\n"
           "  --player NAME         sign in as NAME at start, without the sign-in dialog\n"
           "  --report FILE         write a JSON summary of the run (scene, score, level ...) at exit\n"
           "  --server URL          use the game server at URL instead of the embedded one\n"
           "  --no-server           no game server at all: the game runs offline\n"
           "  --allow-second        when another copy uses the data folder, play as a guest on a\n"
           "                        temporary profile (otherwise a window asks; headless exits 3)\n"
           "  --save-loop           headless: save the profile at every frame (crash-safety trials)\n"
           "  --help                show this text\n";
}

ParseResult parseOptions(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Accept both "--flag value" and "--flag=value".
        std::string name = arg;
        // Absent and empty differ: "--report=" carries an empty value, which is refused, and does
        // not take the next argument instead.
        std::optional<std::string> inlineValue;
        // Splits at the first '=' only, so "--screenshot=a=b.png@2" keeps "a=b.png@2" as its
        // value.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        auto takeValue = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                return false;
            }
            // Moves the loop's own index past the value: for "--fps 30 --render", i goes from 0 to
            // 1 here and the loop continues at 2.
            out = args[++i];
            return true;
        };
        std::string value;
        if (name == "--help" || name == "-h") {
            // Returns at once, so arguments after the help flag are not checked.
            ParseResult result;
            result.message = usageText();
            return result;
        } else if (name == "--headless") {
            options.headless = true;
        } else if (name == "--render") {
            options.renderEveryFrame = true;
        } else if (name == "--seconds") {
            double seconds = 0;
            // Zero is accepted. The message spells out the upper limit as text, so it has to
            // follow kMaxRunSeconds.
            if (!takeValue(value) || !parseNumber(value, seconds) || seconds < 0 ||
                seconds > kMaxRunSeconds) {
                return failure("vexbolt: --seconds needs a number of seconds from 0 to 86400");
            }
            options.seconds = seconds;
        } else if (name == "--fps") {
            double fps = 0;
            if (!takeValue(value) || !parseNumber(value, fps) || fps < 1 || fps > 1000) {
                return failure("vexbolt: --fps needs a number of frames per second from 1 to 1000");
            }
            options.fps = fps;
        } else if (name == "--resources") {
            // An empty folder is refused because an empty resourcesDir stands for the option not
            // being given.
            if (!takeValue(value) || value.empty()) {
                return failure("vexbolt: --resources needs a folder");
            }
            options.resourcesDir = value;
        } else if (name == "--data-dir") {
            if (!takeValue(value) || value.empty()) {
                return failure("vexbolt: --data-dir needs a folder");
            }
            options.dataDir = value;
        } else if (name == "--scene") {
            if (!takeValue(value) || value.empty()) {
                return failure("vexbolt: --scene needs a scene name");
            }
            // A new scene name has to be added both here and in the usage text.
            if (value != "splash" && value != "home" && value != "normal" && value != "timeattack" &&
                value != "daily" && value != "gallery" && value != "widgets" && value != "empty") {
                return failure("vexbolt: unknown scene '" + value + "'");
            }
            options.scene = value;
        } else if (name == "--window") {
            if (!takeValue(value) || !parseWindowSpec(value, options.windowWidth, options.windowHeight)) {
                return failure("vexbolt: --window needs a size like 450x800");
            }
            options.windowSizeGiven = true;
        } else if (name == "--screenshot") {
            std::optional<Screenshot> shot;
            if (!takeValue(value) || !(shot = parseScreenshotSpec(value))) {
                return failure("vexbolt: --screenshot needs FILE@SECONDS, SECONDS from 0 to 86400");
            }
            options.screenshots.push_back(*shot);
        } else if (name == "--player") {
            if (!takeValue(value) || value.empty() || value.size() > 64) {
                return failure("vexbolt: --player needs a name of 1 to 64 characters");
            }
            options.playerName = value;
        } else if (name == "--no-video") {
            options.noVideo = true;
        } else if (name == "--server") {
            // rfind with position 0 is a prefix test. An empty value fails it too, so a given
            // serverUrl is not empty, which the later check against --no-server relies on.
            if (!takeValue(value) || (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0)) {
                return failure("vexbolt: --server needs a URL starting with http:// or https://");
            }
            options.serverUrl = value;
        } else if (name == "--no-server") {
            options.noServer = true;
        } else if (name == "--allow-second") {
            options.allowSecond = true;
        } else if (name == "--save-loop") {
            options.saveLoop = true;
        } else if (name == "--seed") {
            unsigned long long seed = 0;
            if (!takeValue(value) || !parseUnsigned(value, seed)) {
                return failure("vexbolt: --seed needs a whole number >= 0");
            }
            options.seed = seed;
        } else if (name == "--autoplay") {
            unsigned long long lpm = 200;
            const char* usage =
                "vexbolt: --autoplay=LPM[,read=S][,slip=N] needs letters per minute between 1 and "
                "100000, reading seconds between 0 and 10 and a slip in N keys (N >= 2)";
            // The value is optional, so only the "=" form is read: in "--autoplay 300" the 300
            // would be taken as the next option and refused as unknown.
            if (inlineValue) {
                std::vector<std::string> parts;
                // Splits at commas: "300,read=0.5,slip=20" gives parts starting at positions 0, 4
                // and 13. For the last part the length runs past the end and substr clamps it. At
                // least one part comes out, so parts[0] exists even for "--autoplay=", where it is
                // empty and refused.
                for (size_t from = 0;;) {
                    const size_t comma = inlineValue->find(',', from);
                    parts.push_back(inlineValue->substr(from, comma - from));
                    if (comma == std::string::npos) {
                        break;
                    }
                    from = comma + 1;
                }
                if (!parseUnsigned(parts[0], lpm) || lpm < 1 || lpm > 100000) {
                    return failure(usage);
                }
                for (size_t p = 1; p < parts.size(); ++p) {
                    const std::string& part = parts[p];
                    unsigned long long every = 0;
                    if (part.rfind("read=", 0) == 0) {
                        char* end = nullptr;
                        // Kept in a variable because `end` points into its characters after strtod
                        // returns.
                        const std::string number = part.substr(5);
                        const double read = std::strtod(number.c_str(), &end);
                        // The test of `*end` refuses trailing text such as "1s". The range is
                        // written as a negated test so that NaN, for which both comparisons are
                        // false, is refused as well.
                        if (number.empty() || end == nullptr || *end != '\0' || !(read >= 0 && read <= 10)) {
                            return failure(usage);
                        }
                        options.autoplayReadSeconds = read;
                    } else if (part.rfind("slip=", 0) == 0 && parseUnsigned(part.substr(5), every) &&
                               every >= 2 && every <= 1000000) {
                        options.autoplaySlipEvery = static_cast<int>(every);
                    } else {
                        // An empty part, as after the comma in "300,", ends here too.
                        return failure(usage);
                    }
                }
            }
            // At most 100000 by the check above, or the default 200, so the cast to int keeps the
            // value.
            options.autoplayLpm = static_cast<int>(lpm);
        } else if (name == "--difficulty") {
            if (!takeValue(value) || (value != "standard" && value != "adaptive")) {
                return failure("vexbolt: --difficulty needs standard or adaptive");
            }
            options.difficulty = value;
        } else if (name == "--report") {
            if (!takeValue(value) || value.empty()) {
                return failure("vexbolt: --report needs a file");
            }
            options.reportFile = value;
        } else {
            // Shows the argument as typed, with its "=value"; a bare word without dashes ends up
            // here too.
            return failure("vexbolt: unknown option '" + arg + "'");
        }
    }
    ParseResult result;
    if (options.noServer && !options.serverUrl.empty()) {
        return failure("vexbolt: --server and --no-server exclude each other");
    }
    // Only a relative path can fail here, since an absolute or empty one returns before the
    // working folder is asked for.
    bool resolved = makeAbsolute(options.dataDir) && makeAbsolute(options.resourcesDir) &&
                    makeAbsolute(options.reportFile);
    // Taken by reference, so the absolute path replaces the one stored in the options.
    for (Screenshot& shot : options.screenshots) {
        resolved = resolved && makeAbsolute(shot.file);
    }
    if (!resolved) {
        return failure("vexbolt: the working folder is gone: give every path as an absolute one");
    }
    if (options.saveLoop && !options.headless) {
        return failure("vexbolt: --save-loop needs --headless");
    }
    result.options = options;
    return result;
}

} // namespace vexbolt::desktop
