// Shared by the drawing benchmarks: waiting for a frame to be drawn, timing our
// drawing against its floor (the same work sent by bare SDL calls) so that the
// load of the machine weighs on both alike, and turning what the recording
// renderer kept into those bare SDL calls.
#pragma once

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "against_floor.h"
#include "engine/texture.h"
#include "recording_renderer.h"

namespace bench {

// One frame at 60 frames a second, in milliseconds.
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// Waits for the frame to be drawn (llvmpipe works asynchronously).
inline void finishFrame(SDL_Renderer* sdl) {
    uint32_t pixel = 0;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(sdl, &one, SDL_PIXELFORMAT_RGBA32, &pixel, 4);
    benchmark::DoNotOptimize(pixel);
}

// One draw call as bare SDL takes it, or a clip change.
struct SdlCommand {
    engine::RefPtr<engine::Texture> texture; // null: plain colour, or a clip change
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    bool clip = false; // a clip change: `clipRect`, or none when `clipped` is false
    bool clipped = false;
    SDL_Rect clipRect{};
};

// The frame `recorded` holds as the SDL renderer sends it to an output of `output` pixels: the
// same transform to pixels (y down, scaled from the design height), colours, blending and clips.
inline std::vector<SdlCommand> toSdlCommands(const vexbolt::test::RecordingRenderer& recorded,
                                             engine::Size output) {
    const float scale = recorded.designSize.height > 0 ? output.height / recorded.designSize.height : 1.0f;
    std::vector<SdlCommand> commands;
    std::vector<SDL_Rect> clips;
    auto addClipCommand = [&] {
        SdlCommand command;
        command.clip = true;
        command.clipped = !clips.empty();
        if (command.clipped) {
            command.clipRect = clips.back();
        }
        commands.push_back(std::move(command));
    };
    auto changeClip = [&](const vexbolt::test::RecordingRenderer::ClipChange& change) {
        if (!change.push) {
            if (!clips.empty()) {
                clips.pop_back();
            }
            addClipCommand();
            return;
        }
        const engine::Rect& world = change.rect;
        int x0 = static_cast<int>(std::floor(world.minX() * scale));
        int x1 = static_cast<int>(std::ceil(world.maxX() * scale));
        int y0 = static_cast<int>(std::floor(output.height - world.maxY() * scale));
        int y1 = static_cast<int>(std::ceil(output.height - world.minY() * scale));
        if (!clips.empty()) {
            const SDL_Rect& outer = clips.back();
            x0 = std::max(x0, outer.x);
            y0 = std::max(y0, outer.y);
            x1 = std::min(x1, outer.x + outer.w);
            y1 = std::min(y1, outer.y + outer.h);
        }
        SDL_Rect rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        if (rect.w == 0 || rect.h == 0) {
            rect = {-1, -1, 1, 1};
        }
        clips.push_back(rect);
        addClipCommand();
    };

    size_t nextClip = 0;
    for (size_t i = 0; i <= recorded.calls.size(); ++i) {
        while (nextClip < recorded.clipChanges.size() && recorded.clipChanges[nextClip].callsBefore <= i) {
            changeClip(recorded.clipChanges[nextClip++]);
        }
        if (i == recorded.calls.size()) {
            break;
        }
        const vexbolt::test::RecordingRenderer::Call& call = recorded.calls[i];
        if (call.vertices.empty() || call.indices.empty()) {
            continue;
        }
        SdlCommand command;
        command.texture = call.texture;
        command.blend =
            call.blend == engine::BlendMode::Additive ? SDL_BLENDMODE_ADD
            : call.blend == engine::BlendMode::Premultiplied
                ? SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                             SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                             SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD)
                : SDL_BLENDMODE_BLEND;
        if (call.blend == engine::BlendMode::Alpha && call.state.opacity >= 1 && call.texture != nullptr &&
            call.texture->isOpaque() &&
            std::all_of(call.vertices.begin(), call.vertices.end(),
                        [](const engine::Vertex& v) { return v.color.a == 255; })) {
            command.blend = SDL_BLENDMODE_NONE;
        }
        const engine::AffineTransform& t = call.state.transform;
        float s = scale, h = output.height;
        float a = t.a * s, b = -t.b * s, c = t.c * s, d = -t.d * s, tx = t.tx * s, ty = h - t.ty * s;
        const engine::Color3B& tint = call.state.color;
        float mr = tint.r / 255.0f, mg = tint.g / 255.0f, mb = tint.b / 255.0f;
        float ma = std::clamp(call.state.opacity, 0.0f, 1.0f);
        for (const engine::Vertex& v : call.vertices) {
            SDL_Vertex out;
            out.position = {a * v.position.x + c * v.position.y + tx,
                            b * v.position.x + d * v.position.y + ty};
            out.color = {static_cast<Uint8>(v.color.r * mr + 0.5f), static_cast<Uint8>(v.color.g * mg + 0.5f),
                         static_cast<Uint8>(v.color.b * mb + 0.5f),
                         static_cast<Uint8>(v.color.a * ma + 0.5f)};
            out.tex_coord = {v.uv.x, v.uv.y};
            command.vertices.push_back(out);
        }
        for (uint16_t index : call.indices) {
            if (index < call.vertices.size()) {
                command.indices.push_back(index);
            }
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

} // namespace bench
