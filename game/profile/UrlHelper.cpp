/*
 * Takes avatar URLs apart into file names and extensions, and prepares the folder such files go
 * into. Names come either from the first path segment after a configured base or, for other hosts,
 * from the last segment of the path. The extraction does not check its result, so isSafeName has
 * to be asked before a name is joined to a path.
 */
#include "profile/UrlHelper.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "content/GameSettings.h"

namespace vexbolt {

namespace {

// The URL without a query or fragment: the avatar's name is in its path.
std::string pathPart(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

std::string segmentAfter(const std::string& url, const std::string& base) {
    // An empty base would be found at position 0 of any URL, so an unconfigured host must give no
    // name. With a base B, the URL B123/picture?type=large gives "123".
    if (base.empty()) {
        return {};
    }
    const size_t at = url.find(base);
    if (at == std::string::npos) {
        return {};
    }
    const std::string rest = pathPart(url.substr(at + base.size()));
    return rest.substr(0, rest.find('/'));
}

std::string withoutScheme(const std::string& text) {
    for (const char* scheme : {"https://", "http://"}) {
        const size_t at = text.find(scheme);
        if (at != std::string::npos) {
            return text.substr(0, at) + text.substr(at + std::char_traits<char>::length(scheme));
        }
    }
    return text;
}

} // namespace

std::string UrlHelper::getUrlHostName(const std::string& url) {
    const std::string rest = withoutScheme(url);
    return rest.substr(0, rest.find('/'));
}

std::string UrlHelper::getUrlNameFaceBook(const std::string& url) {
    return segmentAfter(url, facebookGraphBase());
}

std::string UrlHelper::getUrlNameGoogle(const std::string& url) {
    return segmentAfter(url, googleContentHost());
}

std::string UrlHelper::getUrlNameZing(const std::string& url) {
    // For "a/b.c.png?s=2" the last segment is "b.c.png", giving the name "b.c" here and "png" in
    // getUrlExtZing. A segment such as ".png" gives an empty name, which isSafeName refuses.
    const std::string path = pathPart(url);
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    return dot == std::string::npos ? last : last.substr(0, dot);
}

std::string UrlHelper::getUrlExtZing(const std::string& url) {
    const std::string path = pathPart(url);
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

bool UrlHelper::isSafeName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // The bytes are read as unsigned so that UTF-8 bytes from 0x80 up do not turn negative and
    // fail the test against 0x20.
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

bool UrlHelper::createDirectory(const char* path) {
    if (path == nullptr || *path == '\0') {
        return false;
    }
    // Creating first and looking only after EEXIST leaves no gap between a test for the folder and
    // its creation.
    if (mkdir(path, 0700) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        return false;
    }
    // Only a real folder of ours counts (never a link to one elsewhere); one an older version left
    // open to others is closed.
    struct stat info {};
    // lstat describes a link itself where stat would follow it. The mask 0077 picks the rights of
    // group and others: 0755 leaves 0055, so that folder is changed to 0700.
    if (lstat(path, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return false;
    }
    return (info.st_mode & 0077) == 0 || chmod(path, 0700) == 0;
}

std::string UrlHelper::facebookGraphBase() {
    const GameSettings* settings = GameSettings::shared();
    return settings != nullptr ? settings->socialLoginHost : std::string();
}

std::string UrlHelper::googleContentHost() {
    const GameSettings* settings = GameSettings::shared();
    return settings != nullptr ? settings->googleContentHost : std::string();
}

} // namespace vexbolt
