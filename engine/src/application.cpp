/*
 * Holds one application name for the whole process, "app" until a non-empty one is set.
 */
#include "engine/application.h"

namespace engine {
namespace {

std::string& name() {
    static auto* value = new std::string("app");
    return *value;
}

} // namespace

void setApplicationName(std::string newName) {
    if (!newName.empty()) {
        name() = std::move(newName);
    }
}

const std::string& applicationName() {
    return name();
}

} // namespace engine
