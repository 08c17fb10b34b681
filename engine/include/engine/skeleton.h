#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"
#include "engine/renderer.h"
#include "engine/skeleton_animation_state.h"
#include "engine/skeleton_atlas.h"
#include "engine/skeleton_data.h"
#include "engine/skeleton_pose.h"
#include "engine/texture.h"

namespace engine {

// A skeletal animation in the scene graph: a skeleton file and its atlas (see
// skeleton_data.h and skeleton_atlas.h for what is read), played on track 0
// and posed every frame.
//
// The content size is the bounding box of the attachments in the setup pose,
// and the anchor point is placed on the skeleton's own origin, so the node's
// position is where the skeleton stands and a negative x scale mirrors it about
// that point. Children are laid out in the content box as for any node.
class SkeletonNode : public Node {
public:
    // Loads `skeletonFile` and `atlasFile` (through `Files`) with lengths times
    // `scale`. A missing or malformed file gives an empty node (size 0, draws
    // nothing) after one log line, so a broken asset never stops a screen.
    // The parsed data is shared: every node made from the same two files at the
    // same scale uses one copy, parsed on first use and again only when either
    // file changes on disk.
    static SkeletonNode* createWithFile(std::string_view skeletonFile, std::string_view atlasFile,
                                        float scale = 1.0f);
    bool initWithFile(std::string_view skeletonFile, std::string_view atlasFile, float scale);

    // Plays `name` on track 0 from its start, dropping anything queued. An
    // unknown name changes nothing and logs once; returns whether it started.
    bool setAnimation(std::string_view name, bool loop);
    // Queues `name` to start `delay` seconds after the animation before it ends
    // (a looping one: at the end of its current pass).
    bool addAnimation(std::string_view name, bool loop, float delay = 0);
    // Name of the animation playing on track 0; empty when none.
    std::string getCurrentAnimationName() const { return state_.currentName(); }
    // False when the files could not be loaded.
    bool isLoaded() const { return loaded_; }

    // Setup-pose attachment bounds in skeleton space (the content box).
    Rect getSkeletonBounds() const { return setupBounds_; }
    const SkeletonData& getSkeletonData() const { return *data_; }
    SkeletonAnimationState& getAnimationState() { return state_; }
    // The current pose (bones and slots), posed for the state's current time.
    const SkeletonPose& getPose() const;
    // A point in skeleton space (y up, origin at the skeleton's root) in node space.
    Vec2 skeletonToNodeSpace(Vec2 p) const { return p - setupBounds_.origin; }

    void update(float dt) override;
    void draw(Renderer& renderer, const DrawState& state) override;

protected:
    SkeletonNode();
    ~SkeletonNode() override;

private:
    void refreshPose() const;

    std::shared_ptr<const SkeletonData> data_;
    SkeletonAnimationState state_;
    mutable SkeletonPose pose_;
    mutable bool poseDirty_ = true;
    bool loaded_ = false;
    Rect setupBounds_;
    std::vector<RefPtr<Texture>> pages_; // by atlas page; null when the image is missing
    std::vector<Vertex> vertices_;
    std::vector<uint16_t> indices_;
};

} // namespace engine
