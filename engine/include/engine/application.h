#pragma once

#include <string>

namespace engine {

// The name of the program using the engine: the folder of its writable data, the
// prefix of its log lines and its window title. Set once at start-up, before the
// engine is otherwise used; "app" until then.
void setApplicationName(std::string name);
const std::string& applicationName();

} // namespace engine
