/*
 * Covers the scene graph's basic rules: child order, enter and exit events, ownership, transforms
 * and visibility. Tests that need a running scene attach their nodes to the fixture's scene(), as
 * the events fire only there; the others work on detached nodes.
 */
#include "engine/node.h"

#include <string>
#include <vector>

#include "stage_fixture.h"

namespace {

using vexbolt::test::StageTest;

class NodeTest : public StageTest {};

struct Probe : engine::Node {
    static Probe* create(std::vector<std::string>* log, std::string name) {
        auto* p = new Probe();
        p->log = log;
        p->setName(std::move(name));
        return engine::autoreleased(p);
    }
    void onEnter() override {
        // Logged before the base call, which enters the children, so a parent's entry comes ahead
        // of theirs. onExit() logs after the base call for the reverse order.
        log->push_back("enter " + getName());
        Node::onEnter();
    }
    void onExit() override {
        Node::onExit();
        log->push_back("exit " + getName());
    }
    // Not owned; it must outlive the last enter or exit of the probe.
    std::vector<std::string>* log;
};

TEST_F(NodeTest, ChildrenAreOrderedByZThenInsertion) {
    engine::Node* parent = engine::Node::create();
    std::vector<engine::Node*> made;
    // The tag is the insertion index. Sorted by z, that gives -1 (tag 3), 0 (tags 1 and 4) and 2
    // (tags 0 and 2); equal z keeps insertion order.
    for (int z : {2, 0, 2, -1, 0}) {
        engine::Node* child = engine::Node::create();
        parent->addChild(child, z, static_cast<int>(made.size()));
        made.push_back(child);
    }
    std::vector<int> tags;
    for (engine::Node* child : parent->getChildren()) {
        tags.push_back(child->getTag());
    }
    EXPECT_EQ(tags, (std::vector<int>{3, 1, 4, 0, 2}));
    EXPECT_EQ(parent->getChildByTag(2), made[2]);
    EXPECT_EQ(parent->getChildByTag(99), nullptr);
    // A z of 5 moves the former first child past the two at 2.
    parent->reorderChild(made[3], 5);
    EXPECT_EQ(parent->getChildren().back(), made[3]);
}

TEST_F(NodeTest, EnterAndExitFollowTheRunningScene) {
    std::vector<std::string> log;
    Probe* parent = Probe::create(&log, "parent");
    parent->addChild(Probe::create(&log, "child"));
    EXPECT_TRUE(log.empty()); // not in the running scene yet
    scene()->addChild(parent);
    EXPECT_EQ(log, (std::vector<std::string>{"enter parent", "enter child"}));
    EXPECT_TRUE(parent->getChildByName("child")->isRunning());
    log.clear();
    parent->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"exit child", "exit parent"}));
}

TEST_F(NodeTest, ParentOwnsChildrenAndRefCountsBalance) {
    engine::RefPtr<engine::Node> child;
    {
        engine::AutoreleasePool::Scope pool;
        engine::Node* parent = engine::Node::create();
        child = engine::Node::create();
        parent->addChild(child);
        EXPECT_EQ(child->referenceCount(), 3u); // creator (pending autorelease), RefPtr, parent
    }
    // The parent died with the pool and released the child.
    EXPECT_EQ(child->referenceCount(), 1u);
    // The back pointer is cleared, so a child that outlives its parent does not point at freed
    // memory.
    EXPECT_EQ(child->getParent(), nullptr);
}

TEST_F(NodeTest, BoundingBoxAndSpaceConversion) {
    engine::Node* node = engine::Node::create();
    node->setContentSize({100, 50});
    node->setAnchorPoint({0.5f, 0.5f});
    node->setPosition(200, 300);
    // The anchor point sits at the position: 200 - 0.5 * 100 = 150 and 300 - 0.5 * 50 = 275.
    EXPECT_EQ(node->getBoundingBox(), engine::Rect(150, 275, 100, 50));

    node->setScaleX(-2); // mirrored, twice as wide
    // Mirroring must not give a negative width: the box spans 200 around x = 200 and so starts at
    // 100.
    EXPECT_EQ(node->getBoundingBox(), engine::Rect(100, 275, 200, 50));

    node->setScaleX(1);
    node->setRotation(90); // clockwise: the node's +x points down
    engine::Rect box = node->getBoundingBox();
    EXPECT_NEAR(box.size.width, 50, 1e-3);
    EXPECT_NEAR(box.size.height, 100, 1e-3);
    // This point lies 50 to the right of the anchor at (50, 25); the clockwise quarter turn puts
    // it 50 below the position, at (200, 250).
    engine::Vec2 right = node->convertToWorldSpace({100, 25}); // middle of the right edge
    EXPECT_NEAR(right.x, 200, 1e-3);
    EXPECT_NEAR(right.y, 250, 1e-3);

    engine::Node* child = engine::Node::create();
    child->setPosition(10, 0);
    node->addChild(child);
    scene()->addChild(node);
    // Goes out and back through the child's offset and the parent's rotation, so the two
    // conversions must be inverses.
    engine::Vec2 world = child->convertToWorldSpace({0, 0});
    engine::Vec2 back = child->convertToNodeSpace(world);
    EXPECT_NEAR(back.x, 0, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);
}

TEST_F(NodeTest, VisibilityInTreeDependsOnEveryAncestor) {
    engine::Node* a = engine::Node::create();
    engine::Node* b = engine::Node::create();
    a->addChild(b);
    EXPECT_TRUE(b->isVisibleInTree());
    // Only the ancestor's flag changes; b's own stays set.
    a->setVisible(false);
    EXPECT_FALSE(b->isVisibleInTree());
}

} // namespace
