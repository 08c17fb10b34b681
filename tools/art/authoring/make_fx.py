"""Writes the SVG sources of the effect and particle frames (atlas "effect") under assets/art/frames/.

Run by hand after changing the look: python3 tools/art/authoring/make_fx.py
"""

import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
from svgkit import *  # noqa

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
FRAMES = os.path.join(ROOT, "assets", "art", "frames")
names = []


def put(name, content):
    names.append(name)
    write(os.path.join(FRAMES, name[:-4] + ".svg"), content)


def star(cx, cy, r1, r2, n, rot=0):
    pts = []
    for i in range(2 * n):
        r = r1 if i % 2 == 0 else r2
        a = rot + i * math.pi / n
        pts.append(f"{cx + r * math.cos(a):.1f},{cy + r * math.sin(a):.1f}")
    return "M" + " L".join(pts) + " Z"


# Enemy destroyed: a flash, a starburst and puffs flying out.
N = 7
for i in range(N):
    t = i / (N - 1)
    s = 140
    c = s / 2
    rnd = random.Random(5)
    fade = 1 - t * 0.9
    gid, g = rgrad([(0, "#ffffff", 1), (0.4, "#ffe66a", 1), (1, "#ff6a10", 0)])
    body = [f'<circle cx="{c}" cy="{c}" r="{20 + 50 * math.sqrt(t)}" fill="url(#{gid})" fill-opacity="{fade:.2f}"/>']
    body.append(f'<path d="{star(c, c, 22 + 44 * t, 10 + 20 * t, 8, t)}" fill="#ffd21f" fill-opacity="{fade:.2f}" stroke="#ff8a1f" stroke-width="3" stroke-opacity="{fade:.2f}"/>')
    body.append(f'<circle cx="{c}" cy="{c}" r="{12 + 56 * t}" fill="none" stroke="#ffffff" stroke-width="{6 * (1 - t) + 1:.1f}" stroke-opacity="{fade:.2f}"/>')
    for k in range(8):
        a = k * math.pi / 4 + rnd.uniform(-0.3, 0.3)
        d = 16 + 50 * t
        r = 9 * (1 - t) + 3
        body.append(f'<circle cx="{c + d * math.cos(a):.1f}" cy="{c + d * math.sin(a):.1f}" r="{r:.1f}" fill="#8a55f0" fill-opacity="{fade:.2f}" stroke="{NAVY}" stroke-width="2" stroke-opacity="{fade:.2f}"/>')
    put(f"fx_explode_{i + 1:02d}.png", svg(s, s, "".join(body), g))

# Ground shock when an enemy lands: dust clouds rolling out from the centre.
N = 6
for i in range(N):
    t = i / (N - 1)
    w, h = 320, 110
    fade = 1 - t * 0.85
    body = [f'<ellipse cx="{w / 2}" cy="{h - 14}" rx="{40 + 120 * t}" ry="{8 + 6 * t}" fill="#ffffff" fill-opacity="{0.6 * fade:.2f}"/>']
    for side in (-1, 1):
        for k in range(4):
            x = w / 2 + side * (20 + (30 + k * 26) * (0.4 + t))
            r = (20 - k * 3) * (0.6 + 0.6 * t)
            y = h - 14 - r * 0.7 - k * 4 * t
            body.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.1f}" fill="#e9dcc7" fill-opacity="{fade:.2f}" stroke="#9a8670" stroke-width="2.5" stroke-opacity="{fade:.2f}"/>')
    body.append(f'<path d="M{w / 2 - 60 - 90 * t},{h - 8} Q{w / 2},{h - 50 - 30 * t} {w / 2 + 60 + 90 * t},{h - 8}" fill="none" stroke="#ffd36b" stroke-width="{6 * (1 - t) + 1:.1f}" stroke-opacity="{fade:.2f}"/>')
    put(f"fx_land_{i + 1:02d}.png", svg(w, h, "".join(body)))

# Bullet in flight: a pulsing energy bolt.
for i in range(3):
    s = 48
    c = s / 2
    gid, g = rgrad([(0, "#ffffff", 1), (0.45, "#8fe6ff", 1), (1, "#2b7fe0", 0)])
    r = 20 + (i % 2) * 3 - (i == 2) * 2
    body = f'<circle cx="{c}" cy="{c}" r="{r}" fill="url(#{gid})"/><path d="{star(c, c, 14, 6, 4, i * 0.4)}" fill="#ffffff"/>'
    put(f"bullet_{i + 1:02d}.png", svg(s, s, body, g))

# Bullet hit: a cyan burst.
N = 4
for i in range(N):
    t = i / (N - 1)
    s = 96
    c = s / 2
    fade = 1 - t * 0.85
    gid, g = rgrad([(0, "#ffffff", 1), (0.5, "#8fe6ff", 0.9), (1, "#2b7fe0", 0)])
    body = (
        f'<circle cx="{c}" cy="{c}" r="{14 + 30 * t}" fill="url(#{gid})" fill-opacity="{fade:.2f}"/>'
        f'<path d="{star(c, c, 18 + 26 * t, 6 + 8 * t, 6, t)}" fill="#ffffff" fill-opacity="{fade:.2f}"/>'
        f'<circle cx="{c}" cy="{c}" r="{10 + 34 * t}" fill="none" stroke="#8fe6ff" stroke-width="{5 * (1 - t) + 1:.1f}" stroke-opacity="{fade:.2f}"/>'
    )
    put(f"bullet_hit_{i + 1:02d}.png", svg(s, s, body, g))


def ice_block(grow, crack, alpha=1.0):
    s = 150
    gid, g = vgrad([(0, "#e8fbff"), (0.5, "#9fe3ff"), (1, "#4fb0e8")])
    h = 130 * grow
    y0 = s - 6 - h
    body = []
    if h > 2:
        body.append(
            f'<path d="M14,{s - 6} L10,{y0 + h * 0.3:.1f} L40,{y0:.1f} L110,{y0 + 4:.1f} L140,{y0 + h * 0.35:.1f} L136,{s - 6} Z" '
            f'fill="url(#{gid})" fill-opacity="{0.75 * alpha:.2f}" stroke="#ffffff" stroke-width="4" stroke-opacity="{alpha:.2f}" stroke-linejoin="round"/>'
        )
        body.append(f'<path d="M30,{y0 + h * 0.25:.1f} L56,{y0 + h * 0.12:.1f} M34,{y0 + h * 0.45:.1f} L48,{y0 + h * 0.38:.1f}" stroke="#ffffff" stroke-width="5" stroke-linecap="round" stroke-opacity="{0.8 * alpha:.2f}"/>')
    if crack > 0:
        rnd = random.Random(3)
        x, y = 75, s - 6 - h * 0.5
        d = f"M{x},{y}"
        for k in range(int(3 + crack * 6)):
            x += rnd.uniform(-22, 22)
            y += rnd.uniform(-20, 20)
            d += f" L{x:.0f},{y:.0f}"
        body.append(f'<path d="{d}" fill="none" stroke="#1670c9" stroke-width="3" stroke-opacity="{alpha:.2f}"/>')
    return svg(s, s, "".join(body), g)


# Ice forming on an enemy, then breaking up.
for i, grow in enumerate((0.25, 0.55, 0.85, 1.0)):
    put(f"ice_{i + 1:02d}.png", ice_block(grow, 0))
for i, (crack, alpha) in enumerate(((0.3, 1.0), (0.7, 0.85), (1.0, 0.55), (1.0, 0.2))):
    put(f"ice_break_{i + 1:02d}.png", ice_block(1.0, crack, alpha))


def wave(t, colors, flakes, seed):
    w, h = 320, 220
    gid, g = vgrad([(0, colors[0]), (1, colors[1])])
    top = h - h * (0.35 + 0.6 * t)
    d = f"M0,{h} V{top + 20:.0f} " + " ".join(
        f"Q{x + 20},{top - 14 * math.sin(x / 40 + t * 6):.0f} {x + 40},{top + 10 * math.cos(x / 30 + t * 5):.0f}" for x in range(0, w, 40)
    ) + f" V{h} Z"
    body = [f'<path d="{d}" fill="url(#{gid})" fill-opacity="0.55"/>']
    rnd = random.Random(seed)
    for _ in range(14):
        x = rnd.uniform(10, w - 10)
        y = rnd.uniform(top, h - 10) - 30 * t
        r = rnd.uniform(5, 11)
        body.append(f'<path d="{flakes(x, y, r, t)}" fill="none" stroke="#ffffff" stroke-width="2.5" stroke-linecap="round" stroke-opacity="0.9"/>')
    return svg(w, h, "".join(body), g)


def flake(x, y, r, t):
    return " ".join(f"M{x - r * math.cos(a + t):.1f},{y - r * math.sin(a + t):.1f} L{x + r * math.cos(a + t):.1f},{y + r * math.sin(a + t):.1f}" for a in (0, math.pi / 3, 2 * math.pi / 3))


def tick(x, y, r, t):
    a = t * 2 * math.pi
    return f"M{x + r},{y} A{r},{r} 0 1 1 {x + r - 0.01},{y - 0.5} M{x},{y} L{x + r * 0.7 * math.sin(a):.1f},{y - r * 0.7 * math.cos(a):.1f}"


# Freeze skill (played once) and slow skill (looping), both spanning the screen's width from the hero up.
for i in range(4):
    put(f"frost_{i + 1:02d}.png", wave(i / 3, ("#e8fbff", "#39c6f4"), flake, 8))
for i in range(4):
    put(f"slow_{i + 1:02d}.png", wave(0.5 + 0.1 * math.sin(i * math.pi / 2), ("#d9c6ff", "#8a55f0"), tick, 9 + i))

# Particle textures.
gid, g = rgrad([(0, "#ffffff", 1), (0.5, "#ffe66a", 0.9), (1, "#ffb300", 0)])
put("particle_gold.png", svg(32, 32, f'<circle cx="16" cy="16" r="16" fill="url(#{gid})"/><path d="{star(16, 16, 13, 4, 4)}" fill="#ffffff"/>', g))
gid, g = rgrad([(0, "#ffffff", 1), (0.4, "#ffffff", 0.7), (1, "#ffffff", 0)])
put("particle_spark.png", svg(32, 32, f'<circle cx="16" cy="16" r="16" fill="url(#{gid})"/>', g))

print(len(names), "effect frames")
with open(os.path.join(ROOT, "assets", "art", "effect_frames.txt"), "w") as f:
    f.write("\n".join(names) + "\n")
