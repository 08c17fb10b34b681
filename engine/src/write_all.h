// Writing a whole buffer to a file descriptor, the one loop every file the engine writes goes
// through (atomic file replaces, unpacked package entries, downloads).
#pragma once

#include <cstddef>

namespace engine {

// Writes all `size` bytes of `data` to `fd`, going on after short writes and interrupted calls.
// False, with errno set, when the file took no more (EIO when a write wrote nothing).
bool writeAll(int fd, const void* data, size_t size);

} // namespace engine
