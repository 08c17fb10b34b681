// The desktop notifier's browser form. A page can neither start programs nor wait on a thread,
// and the web host never makes a notifier (reminders are only logged there); should one be made,
// it keeps nothing pending and says so in the log.
#include "desktop_notifier.h"

#include "engine/log.h"

namespace vexbolt::desktop {

DesktopNotifier::DesktopNotifier(Launcher launcher) : launcher_(std::move(launcher)) {}

DesktopNotifier::~DesktopNotifier() {
    stopping_ = true;
}

void DesktopNotifier::schedule(std::string text, double seconds) {
    (void)seconds;
    engine::logInfo("notifications: a browser page shows none; not scheduled: " + text);
}

void DesktopNotifier::cancel() {}

bool DesktopNotifier::isPending() const {
    return pending_;
}

bool DesktopNotifier::runProgram(const std::vector<std::string>& argv) {
    (void)argv;
    return false;
}

void DesktopNotifier::run() {}

} // namespace vexbolt::desktop
