// What the browser's C library lacks and the engine calls.
#include <unistd.h>

extern "C" {

// The data folder lives in memory while the page runs; the page writes it to IndexedDB itself
// (after every save and when hidden), so there is nothing to flush per file.
int syncfs(int fd) {
    (void)fd;
    return 0;
}

} // extern "C"
