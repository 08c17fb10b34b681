/*
 * Provides clickable items, a two-state toggle and the menu that lines them up and turns touches
 * into activations. On entering, a menu registers one swallowing touch listener for itself; its
 * handlers share tracked_, the item now highlighted. A touch must begin on an item, may slide to
 * others, and activates the one it is released on. A touch that begins elsewhere is not claimed
 * and goes on to other listeners.
 */
#include "engine/menu.h"

#include <algorithm>

#include "engine/stage.h"

namespace engine {

void MenuItem::activate() {
    if (enabled_ && callback_) {
        // Holds the item until the callback returns, as the callback may remove it from its menu.
        RefPtr<MenuItem> keep(this);
        callback_(this);
    }
}

ToggleItem* ToggleItem::create(Node* off, Node* on, Callback callback) {
    ToggleItem* item = new ToggleItem();
    return createWithInit(item, item->initWithItems(off, on, std::move(callback)));
}

bool ToggleItem::initWithItems(Node* off, Node* on, Callback callback) {
    if (off == nullptr || on == nullptr) {
        return false;
    }
    setAnchorPoint({0.5f, 0.5f});
    off_ = off;
    on_ = on;
    Size a = off->getContentSize(), b = on->getContentSize();
    // Large enough for either picture, with both centred: 60x20 and 40x30 give 60x30, with the
    // centre at (30, 15).
    Size size(std::max(a.width, b.width), std::max(a.height, b.height));
    setContentSize(size);
    for (Node* n : {off, on}) {
        n->setAnchorPoint({0.5f, 0.5f});
        n->setPosition(size.width / 2, size.height / 2);
        addChild(n);
    }
    callback_ = std::move(callback);
    setSelectedIndex(0);
    return true;
}

void ToggleItem::setSelectedIndex(int index) {
    markChanged();
    if (index != 0 && index != 1) {
        return;
    }
    index_ = index;
    off_->setVisible(index == 0);
    on_->setVisible(index == 1);
}

void ToggleItem::activate() {
    if (!enabled_) {
        return;
    }
    // Flips before the callback runs, so the callback sees the new index; it flips even when no
    // callback is set.
    setSelectedIndex(1 - index_);
    MenuItem::activate();
}

Menu* Menu::create(std::initializer_list<MenuItem*> items) {
    Menu* menu = new Menu();
    if (!menu->init()) {
        menu->release();
        return nullptr;
    }
    for (MenuItem* item : items) {
        menu->addItem(item);
    }
    return autoreleased(menu);
}

bool Menu::init() {
    setAnchorPoint({0, 0});
    return true;
}

void Menu::addItem(MenuItem* item) {
    if (item != nullptr) {
        addChild(item);
    }
}

void Menu::alignItemsHorizontally(float padding) {
    // Starts at minus one padding to offset the one added after the last item. Widths 40 and 60
    // with padding 10 total 110, so the centres land at -35 and 25. Items need a centre anchor for
    // this to hold.
    float total = -padding;
    for (Node* child : getChildren()) {
        total += child->getContentSize().width * child->getScaleX() + padding;
    }
    float x = -total / 2;
    for (Node* child : getChildren()) {
        float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + w / 2, 0);
        x += w + padding;
    }
}

void Menu::alignItemsVertically(float padding) {
    float total = -padding;
    for (Node* child : getChildren()) {
        total += child->getContentSize().height * child->getScaleY() + padding;
    }
    // Runs from the top down, so the first item is highest: two items 20 high with padding 10 sit
    // at 15 and -15.
    float y = total / 2;
    for (Node* child : getChildren()) {
        float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(0, y - h / 2);
        y -= h + padding;
    }
}

MenuItem* Menu::itemAt(Vec2 worldPoint) const {
    const std::vector<Node*>& children = getChildren();
    // Walks backwards so that the later of two overlapping items wins. Hidden or disabled items
    // are passed over and do not block one beneath.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item == nullptr || !item->isVisible() || !item->isEnabled()) {
            continue;
        }
        Size size = item->getContentSize();
        if (Rect(0, 0, size.width, size.height).containsPoint(item->convertToNodeSpace(worldPoint))) {
            return item;
        }
    }
    return nullptr;
}

void Menu::onEnter() {
    Node::onEnter();
    // Entering again before cleanup() keeps the existing listener, so the menu is not registered
    // twice.
    if (listener_) {
        return;
    }
    listener_ = TouchListener::create();
    listener_->swallowTouches = true;
    listener_->onTouchBegan = [this](const Touch& t) {
        if (!enabled_ || !isVisibleInTree()) {
            return false;
        }
        tracked_ = itemAt(t.location);
        if (tracked_ == nullptr) {
            return false;
        }
        tracked_->selected();
        return true;
    };
    listener_->onTouchMoved = [this](const Touch& t) {
        MenuItem* now = itemAt(t.location);
        // Sliding off every item leaves tracked_ null, but the touch stays claimed and can pick up
        // an item again.
        if (now != tracked_) {
            if (tracked_ != nullptr) {
                tracked_->unselected();
            }
            tracked_ = now;
            if (tracked_ != nullptr) {
                tracked_->selected();
            }
        }
    };
    listener_->onTouchEnded = [this](const Touch& t) {
        MenuItem* item = tracked_;
        // Emptied before activate(), whose callback may remove the menu; no member is used after
        // that call.
        tracked_ = nullptr;
        if (item != nullptr) {
            item->unselected();
            // Looked up afresh: a release outside the item, or on one disabled or hidden since,
            // only removes the highlight.
            if (itemAt(t.location) == item) {
                item->activate();
            }
        }
    };
    listener_->onTouchCancelled = [this](const Touch&) {
        if (tracked_ != nullptr) {
            tracked_->unselected();
        }
        tracked_ = nullptr;
    };
    Stage::instance().getInput().addTouchListener(listener_.get(), this);
}

void Menu::cleanup() {
    Node::cleanup();
    // With listener_ empty, a later onEnter() registers a new one.
    listener_.reset();
    tracked_ = nullptr;
}

} // namespace engine
