#pragma once

namespace vexbolt {

// The program's version text, e.g. "0.1.0".
const char* gameVersion();

} // namespace vexbolt
