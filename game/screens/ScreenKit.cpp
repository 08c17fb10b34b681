#include "screens/ScreenKit.h"

namespace vexbolt {

engine::Label* createLabel(std::string_view text, float size, engine::TextAlign align) {
    engine::Label* label = engine::Label::createWithTTF(text, kScreenFont, size, 0, align);
    if (label == nullptr) {
        label = engine::Label::createWithSystemFont(text, size);
    }
    return label;
}

} // namespace vexbolt
