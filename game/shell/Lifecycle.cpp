/*
 * Announces the return to the foreground on the notification bus, the pause before the refresh.
 */
#include "shell/Lifecycle.h"

#include "Notifications.h"
#include "engine/notification.h"

namespace vexbolt {

void applicationWillEnterForeground() {
    engine::NotificationBus& bus = engine::NotificationBus::instance();
    bus.post(notify::kPauseToGame);
    bus.post(notify::kRefreshToGame);
}

} // namespace vexbolt
