// The standard headers plus the engine's settled public headers, for the libraries and programs
// built on the engine. Game headers stay out: they change too often to be worth it (every edit of
// one would rebuild the precompiled header and every file after it).
#pragma once

#include "std.h"

#include "engine/action.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/button.h"
#include "engine/display.h"
#include "engine/files.h"
#include "engine/geometry.h"
#include "engine/http.h"
#include "engine/image.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/notification.h"
#include "engine/ref.h"
#include "engine/render_tree.h"
#include "engine/scheduler.h"
#include "engine/settings.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "engine/value.h"
#include "engine/variant.h"
