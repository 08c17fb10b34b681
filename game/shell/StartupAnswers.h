#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/AdsModel.h"
#include "engine/ref.h"

namespace engine {
struct HttpResponse;
}

namespace vexbolt {

// The game server's answers to the loading screen's requests, read into what the screen uses.
// Each reader takes the answer as it came (any status, any body) and gives nothing for an answer
// that is unusable: no HTTP 200, an empty body, not a JSON object, or a top-level "status" that is
// present but not true (the package check has no such status).

// "/minigame/index/check": whether an update is offered (status 1) or required (2), its version,
// its store page and the message shown.
struct UpdateCheckAnswer {
    int status = 0;
    std::string version;
    std::string url;
    std::string content;
};
// Nothing also when "data" is missing, not an object, or lacks or mistypes one of its keys.
std::optional<UpdateCheckAnswer> readUpdateCheck(const engine::HttpResponse& response);

// "/minigame/fan/index": the full-screen ad rules. Nothing when "data" is not an array; otherwise
// every rule that reads, a rule with a missing or mistyped key skipped with a log line.
std::optional<std::vector<engine::RefPtr<AdsModel>>> readAdRules(const engine::HttpResponse& response);

// "/gamevexbolt/main/index": where the two content packages are and their versions; a missing or
// non-string key reads as empty.
struct PackageAddresses {
    std::string modelFile;
    std::string modelVersion;
    std::string resourceFile;
    std::string resourceVersion;
};
std::optional<PackageAddresses> readPackageAddresses(const engine::HttpResponse& response);

} // namespace vexbolt
