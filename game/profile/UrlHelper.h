#pragma once

#include <string>

namespace vexbolt {

// Turns an avatar URL into the name of its file in the avatar cache. The Facebook Graph base is
// the "social_login_host" of the game settings and the Google user-content host an optional
// setting; neither is built in. Every name these give is meant to be checked with `isSafeName`
// before it becomes part of a path.
class UrlHelper {
public:
    // The URL without its "https://" (or else "http://") and without everything from the first
    // "/" after the host on.
    static std::string getUrlHostName(const std::string& url);
    // The first path segment after the Facebook Graph base (the user id of a profile picture); the
    // rest of the URL up to a "?" when no "/" follows. Empty when the URL is not under that base.
    static std::string getUrlNameFaceBook(const std::string& url);
    static std::string getUrlExtFaceBook() { return "png"; }
    // The same after the Google user-content host.
    static std::string getUrlNameGoogle(const std::string& url);
    static std::string getUrlExtGoogle() { return "png"; }
    // Any other host: the text between the last "/" and the last "." after it, or the whole last
    // segment when no "." follows the last "/" (a query or fragment is not part of the name).
    static std::string getUrlNameZing(const std::string& url);
    // The text after that "."; empty when there is none.
    static std::string getUrlExtZing(const std::string& url);

    // True for a name that stays inside the folder it is put in: not empty, not "." or "..", and
    // without separators or control characters.
    static bool isSafeName(const std::string& name);

    // Creates one folder level open to this user only (0700); true when it was created or already
    // is a folder of this user, which is then closed to others. A link in its place is refused.
    static bool createDirectory(const char* path);

    // The configured Facebook Graph base and Google user-content host ("" when not configured).
    static std::string facebookGraphBase();
    static std::string googleContentHost();
};

} // namespace vexbolt
