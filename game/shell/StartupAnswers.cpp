/*
 * Turns the start-up requests' HTTP answers into plain values or nothing. Each reader passes the
 * answer through parseAnswer() first and then looks at its own keys. They differ in strictness:
 * one bad key voids the whole update check, a bad ad rule costs only that rule, and a package key
 * that cannot be read does not void the others.
 */
#include "shell/StartupAnswers.h"

#include <rapidjson/document.h>

#include "content/AdsModel.h"
#include "content/JSONLoad.h"
#include "engine/http.h"
#include "engine/json_depth.h"
#include "engine/log.h"

namespace vexbolt {
namespace {

// The answer body as a JSON object, or false: no usable answer, not JSON, not an object, or a
// top-level "status" that is present but not true.
bool parseAnswer(const engine::HttpResponse& response, rapidjson::Document& document, bool checkStatus) {
    if (!response.succeeded || response.status != 200 || response.body.empty()) {
        return false;
    }
    // The depth is checked before parsing because RapidJSON's default parser recurses into nested
    // arrays and objects, so a deeply nested body could exhaust the stack.
    if (!engine::jsonDepthWithin(response.body)) {
        return false;
    }
    document.Parse(response.body.c_str(), response.body.size());
    if (document.HasParseError() || !document.IsObject()) {
        return false;
    }
    if (checkStatus) {
        auto status = document.FindMember("status");
        // Only the JSON literal true passes: 1 and "true" are refused, while an absent key is
        // accepted.
        if (status != document.MemberEnd() && !status->value.IsTrue()) {
            return false;
        }
    }
    return true;
}

// The value must be an object, since FindMember() asserts on other types.
bool isString(const rapidjson::Value& object, const char* key) {
    auto member = object.FindMember(key);
    return member != object.MemberEnd() && member->value.IsString();
}

} // namespace

std::optional<UpdateCheckAnswer> readUpdateCheck(const engine::HttpResponse& response) {
    rapidjson::Document document;
    if (!parseAnswer(response, document, true)) {
        return std::nullopt;
    }
    auto data = document.FindMember("data");
    if (data == document.MemberEnd() || !data->value.IsObject()) {
        return std::nullopt;
    }
    const rapidjson::Value& d = data->value;
    auto status = d.FindMember("status");
    // This status is a number inside "data", apart from the boolean one at the top level:
    // {"status": true, "data": {"status": 1, ...}} passes both checks. IsInt() also refuses 1.0,
    // which RapidJSON reads as a double.
    if (status == d.MemberEnd() || !status->value.IsInt() || !isString(d, "version") || !isString(d, "url") ||
        !isString(d, "content")) {
        engine::logWarning("loading: the update check answer lacks or mistypes a key of \"data\"");
        return std::nullopt;
    }
    // The texts are copied into the answer's own strings, so they outlive the local document.
    return UpdateCheckAnswer{status->value.GetInt(), d["version"].GetString(), d["url"].GetString(),
                             d["content"].GetString()};
}

std::optional<std::vector<engine::RefPtr<AdsModel>>> readAdRules(const engine::HttpResponse& response) {
    rapidjson::Document document;
    if (!parseAnswer(response, document, true)) {
        return std::nullopt;
    }
    auto data = document.FindMember("data");
    if (data == document.MemberEnd() || !data->value.IsArray()) {
        return std::nullopt;
    }
    std::vector<engine::RefPtr<AdsModel>> rules;
    for (const rapidjson::Value& rule : data->value.GetArray()) {
        if (AdsModel* model = AdsModel::createFromDictionary(JSONLoad::toDictionary(rule))) {
            rules.emplace_back(model);
        } else {
            engine::logWarning("loading: an ad rule with a missing or mistyped key was skipped");
        }
    }
    // An empty array, or one whose rules were all skipped, gives an empty list, which callers can
    // tell from the nothing of an unusable answer.
    return rules;
}

std::optional<PackageAddresses> readPackageAddresses(const engine::HttpResponse& response) {
    rapidjson::Document document;
    if (!parseAnswer(response, document, false)) {
        return std::nullopt;
    }
    return PackageAddresses{
        JSONLoad::loadString(document, "model"), JSONLoad::loadString(document, "model_version"),
        JSONLoad::loadString(document, "resource"), JSONLoad::loadString(document, "resource_version")};
}

} // namespace vexbolt
