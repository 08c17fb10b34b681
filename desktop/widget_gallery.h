#pragma once

namespace engine {
class Scene;
}

namespace vexbolt::desktop {

// `--scene widgets`: one of every engine widget on a screen, drawn from a
// small atlas made in code and the system font, to look at and poke.
engine::Scene* createWidgetGallery();

} // namespace vexbolt::desktop
