#pragma once

#include <functional>
#include <initializer_list>

#include "engine/input.h"
#include "engine/node.h"

namespace engine {

// Something a menu can activate. Its hit area is its bounding box.
class MenuItem : public Node {
public:
    using Callback = std::function<void(MenuItem* sender)>;

    void setCallback(Callback callback) { callback_ = std::move(callback); }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    // Finger down on the item / finger left it or lifted.
    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    // Finger lifted on the item: runs the callback.
    virtual void activate();

protected:
    MenuItem() = default;
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

// A two-state switch: shows `off` at index 0 and `on` at index 1. Activating it
// switches the index, then calls the callback.
class ToggleItem : public MenuItem {
public:
    // Both nodes are required; the item takes the size of the larger one.
    static ToggleItem* create(Node* off, Node* on, Callback callback = {});

    bool initWithItems(Node* off, Node* on, Callback callback);
    // Switches without calling the callback; values other than 0/1 are ignored.
    void setSelectedIndex(int index);
    int getSelectedIndex() const { return index_; }
    void activate() override;

protected:
    ToggleItem() = default;

private:
    Node* off_ = nullptr; // children
    Node* on_ = nullptr;
    int index_ = 0;
};

// Holds menu items and delivers taps to them: a touch that starts on an enabled
// item and is lifted on it activates the item.
class Menu : public Node {
public:
    static Menu* create(std::initializer_list<MenuItem*> items = {});
    bool init() override;
    void addItem(MenuItem* item);
    // Lines the items up around the menu's origin, `padding` apart.
    void alignItemsHorizontally(float padding = 5);
    void alignItemsVertically(float padding = 5);
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }

    void onEnter() override;
    void cleanup() override;

protected:
    Menu() = default;

private:
    MenuItem* itemAt(Vec2 worldPoint) const;
    RefPtr<TouchListener> listener_;
    MenuItem* tracked_ = nullptr;
    bool enabled_ = true;
};

} // namespace engine
