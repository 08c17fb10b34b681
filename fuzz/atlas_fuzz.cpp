// Sprite atlases: the XML property-list reader and the atlas frames checked against a texture.
#include <string>

#include "engine/atlas.h"
#include "engine/ref.h"
#include "engine/texture.h"
#include "fuzz_support.h"

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vexbolt::fuzz::setUp();
    AutoreleasePool::Scope pool;
    static Texture* texture = [] {
        Texture* t = Texture::create(64, 32, std::vector<uint8_t>(64 * 32 * 4, 0));
        t->retain();
        return t;
    }();
    Atlases& atlases = Atlases::instance();
    if (atlases.addFromText(vexbolt::fuzz::text(data, size), texture, "fuzz.plist")) {
        atlases.findFrame("a");
    }
    atlases.removeAll();
    return 0;
}
