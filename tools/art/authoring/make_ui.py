"""Writes the SVG sources of the screens' frames and pictures under assets/art/.

Run by hand after changing the look: python3 tools/art/authoring/make_ui.py
"""

import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
from svgkit import *  # noqa

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
FRAMES = os.path.join(ROOT, "assets", "art", "frames")
PICTURES = os.path.join(ROOT, "assets", "art", "pictures")

frames = {}  # frame name -> svg text


def put(name, content):
    frames[name] = content


# ---------- backgrounds ----------


def stars(w, h, n, seed, ymax):
    rnd = random.Random(seed)
    out = []
    for _ in range(n):
        x, y = rnd.uniform(0, w), rnd.uniform(0, ymax)
        r = rnd.choice([1.2, 1.6, 2.2, 3])
        out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r}" fill="#ffffff" fill-opacity="{rnd.uniform(0.4, 0.95):.2f}"/>')
    return "".join(out)


def hills(w, base, amp, color, seed, step=80):
    rnd = random.Random(seed)
    pts = [(0, base)]
    x = 0
    while x < w:
        x += step
        pts.append((x, base - rnd.uniform(0, amp)))
    d = f"M0,{pts[0][1]:.0f} " + " ".join(
        f"Q{(a[0] + b[0]) / 2:.0f},{min(a[1], b[1]) - amp * 0.6:.0f} {b[0]:.0f},{b[1]:.0f}" for a, b in zip(pts, pts[1:])
    )
    return f'<path d="{d} L{w},2000 L0,2000 Z" fill="{color}"/>'


def city(w, base, color, seed, lit="#ffe37a"):
    rnd = random.Random(seed)
    out = []
    x = -10
    while x < w:
        bw = rnd.randint(40, 90)
        bh = rnd.randint(80, 260)
        out.append(f'<rect x="{x}" y="{base - bh}" width="{bw}" height="{bh + 400}" rx="6" fill="{color}"/>')
        for wy in range(base - bh + 16, base - 10, 28):
            for wx in range(x + 10, x + bw - 14, 20):
                if rnd.random() < 0.35:
                    out.append(f'<rect x="{wx}" y="{wy}" width="9" height="12" rx="2" fill="{lit}" fill-opacity="0.8"/>')
        x += bw + rnd.randint(4, 16)
    return "".join(out)


def background(w, h, sky, seed, layers, extra="", logo=False):
    gid, gdef = vgrad(sky)
    body = [f'<rect width="{w}" height="{h}" fill="url(#{gid})"/>', stars(w, h, 70, seed, h * 0.45)]
    glow_id, glow = rgrad([(0, "#ffffff", 0.35), (1, "#ffffff", 0)], cx=0.5, cy=0.5, r=0.5)
    body.append(f'<circle cx="{w * 0.78}" cy="{h * 0.16}" r="120" fill="url(#{glow_id})"/>')
    body.append(f'<circle cx="{w * 0.78}" cy="{h * 0.16}" r="44" fill="#fff5cf"/>')
    body.append(f'<circle cx="{w * 0.78 - 14}" cy="{h * 0.16 - 8}" r="9" fill="#f1dfa6"/>')
    body.append(f'<circle cx="{w * 0.78 + 12}" cy="{h * 0.16 + 14}" r="6" fill="#f1dfa6"/>')
    body.extend(layers)
    body.append(extra)
    return svg(w, h, "\n".join(body), gdef + glow)


def logo(cx, cy, size):
    gid, gdef = vgrad([(0, "#fff6a0"), (0.5, "#ffb020"), (1, "#ff6a10")])
    g2, b2 = bolt(cx - size * 1.1, cy - size * 1.55, size * 2.2, fill=("#8fe6ff", "#2b7fe0"))
    t = [
        b2,
        text(cx + 4, cy + 6, "VEXBOLT", size, fill=INK, stroke=INK, sw=size * 0.24, extra='fill-opacity="0.35" stroke-opacity="0.35"'),
        text(cx, cy, "VEXBOLT", size, fill=f"url(#{gid})", stroke=NAVY, sw=size * 0.2),
        text(cx, cy + size * 0.62, "TYPE  FAST  ·  SHOOT  STRAIGHT", size * 0.26, fill="#ffffff", stroke=NAVY, sw=size * 0.07),
    ]
    return gdef + g2, "\n".join(t)


W, H = 640, 1136

# Home: night city under a purple dusk, logo high up.
ld, lb = logo(W / 2, 330, 120)
home = background(
    W,
    H,
    [(0, "#151b45"), (0.45, "#4b2d7f"), (0.75, "#c1548f"), (1, "#ff9f6b")],
    1,
    [
        city(W, 900, "#3a2a6e", 3, lit="#ffd36b"),
        city(W, 980, "#2a1f52", 4, lit="#ffb84a"),
        hills(W, 1010, 40, "#1d1740", 5),
    ],
    extra=lb,
)
home = home.replace("<defs>", "<defs>" + ld, 1)
put("bg_main.png", home)

# Play, Normal: cool blue night over green hills; the keyboard covers the lowest 28 %.
put(
    "bg_normal.png",
    background(
        W,
        H,
        [(0, "#0f1a3d"), (0.5, "#234a8c"), (0.85, "#3f86c7"), (1, "#6fc2e6")],
        7,
        [hills(W, 760, 70, "#2f6aa8", 8, 120), hills(W, 820, 60, "#2a8a5c", 9, 90), hills(W, 880, 40, "#1f6b45", 10, 70)],
    ),
)
# Play, Time Attack: warm sunset, the clock tower stands in front of it.
put(
    "bg_time_attack.png",
    background(
        W,
        H,
        [(0, "#2a1746"), (0.45, "#8a2f6b"), (0.8, "#f26b3a"), (1, "#ffc36b")],
        11,
        [hills(W, 780, 60, "#a8446a", 12, 120), city(W, 860, "#5a2458", 13, lit="#ffcf5a"), hills(W, 900, 30, "#3e1a45", 14, 70)],
    ),
)

# ---------- texture 0: splash, loading, dialog ----------


def track(w, h, fill="#141a33"):
    r = h / 2
    return svg(
        w,
        h,
        f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="{r - 2}" fill="{fill}" stroke="{NAVY}" stroke-width="4"/>'
        f'<rect x="8" y="{h * 0.5}" width="{w - 16}" height="{h * 0.3}" rx="{h * 0.15}" fill="#ffffff" fill-opacity="0.08"/>',
    )


def fillbar(w, h, light, dark, stripes=True):
    gid, gdef = vgrad([(0, light), (1, dark)])
    r = h / 2
    body = [f'<rect x="0" y="0" width="{w}" height="{h}" rx="{r}" fill="url(#{gid})"/>']
    if stripes:
        body.append(f'<clipPath id="c{gid}"><rect width="{w}" height="{h}" rx="{r}"/></clipPath><g clip-path="url(#c{gid})">')
        for x in range(-h, w + h, int(h * 1.2)):
            body.append(f'<path d="M{x},{h} l{h * 0.6},-{h} h{h * 0.5} l-{h * 0.6},{h} z" fill="#ffffff" fill-opacity="0.18"/>')
        body.append("</g>")
    body.append(f'<rect x="{r * 0.6}" y="{h * 0.14}" width="{w - r * 1.2}" height="{h * 0.26}" rx="{h * 0.13}" fill="#ffffff" fill-opacity="0.45"/>')
    return svg(w, h, "".join(body), gdef)


put("bg_loading.png", track(470, 64))
put("bar_loading.png", fillbar(450, 44, "#ffe66a", "#ff8a1f"))
# The dialog's message is drawn in white, so its box is dark.
put("pop_up.png", panel(560, 360, r=40, fill=("#34467e", "#1e2852"), stroke="#0d1230", dark=True))
put("text_Notification.png", title(340, 64, "NOTICE", 50))
put("bt_ok.png", button(180, 82, "green", "OK", 44))
put("bt_cancel.png", button(180, 82, "red", "CANCEL", 36))


def avatar(s):
    gid, gdef = vgrad([(0, "#c9d6ff"), (1, "#8a9ad6")])
    return svg(
        s,
        s,
        f'<rect x="2" y="2" width="{s - 4}" height="{s - 4}" rx="{s * 0.22}" fill="url(#{gid})" stroke="{NAVY}" stroke-width="4"/>'
        f'<clipPath id="av"><rect x="4" y="4" width="{s - 8}" height="{s - 8}" rx="{s * 0.2}"/></clipPath>'
        f'<g clip-path="url(#av)" fill="#ffffff" fill-opacity="0.9"><circle cx="{s / 2}" cy="{s * 0.4}" r="{s * 0.18}"/>'
        f'<ellipse cx="{s / 2}" cy="{s * 0.95}" rx="{s * 0.34}" ry="{s * 0.3}"/></g>',
        gdef,
    )


put("default_placeholder.png", avatar(96))

# ---------- texture 1: home, mode, language, status bar, settings, hangar, shop ----------

_bid, _bdef = vgrad([(0, "#2b3a6b"), (1, "#141a33")])
put(
    "bg_button.png",
    svg(
        640,
        320,
        f'<path d="M0,60 Q0,20 40,20 H600 Q640,20 640,60 V320 H0 Z" fill="url(#{_bid})" fill-opacity="0.85"/>'
        f'<path d="M0,60 Q0,20 40,20 H600 Q640,20 640,60" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="4"/>',
        _bdef,
    ),
)


def play_icon(x, y, s):
    return f'<path d="M{x},{y} L{x + s * 0.85},{y + s / 2} L{x},{y + s} Z" fill="#ffffff" stroke="{NAVY}" stroke-width="4" stroke-linejoin="round"/>'


put("bt_play.png", button(300, 112, "green", "PLAY", 62, icon=play_icon(46, 30, 44), icon_w=40))
put("bt_hangar.png", button(184, 84, "blue", "HANGAR", 36))
put("bt_setting.png", button(184, 84, "purple", "SETTINGS", 32))
put("bt_ranking.png", button(184, 84, "orange", "RANKING", 34))
put("bt_login.png", button(184, 84, "fb", "LOGIN", 38))
put("bt_back.png", button(184, 84, "orange", "BACK", 40))

put("bg_mode.png", panel(240, 240, r=44, fill=("#2b3a6b", "#1a2247"), stroke="#0d1230", dark=True))
# The screens' titles hang from 0.99 of the screen height and the status bar's frames start about
# 45 points lower, so these two titles are short enough to sit between the two.
put("CHOOSE MODE.png", title(400, 46, "CHOOSE MODE", 40))


def card(w, h, color):
    light, dark, lip = COLORS[color]
    gdef, body, fh = rounded_box(w, h, 34, light, dark, lip, sw=6, lip_h=10)
    return svg(w, h, body, gdef)


put("khung1.png", card(380, 210, "teal"))
g1, b1 = stopwatch(0, 0, 140)
put("bang_time.png", svg(140, 140, b1, g1))
g2, b2 = heart(14, 10, 112)
g3, b3 = bolt(40, 30, 60)
put("bang_normal.png", svg(140, 140, b2 + b3, g2 + g3))
put("texT_TIME ATTACK.png", title(380, 72, "TIME ATTACK", 58))
put("text_NORMAL.png", title(260, 72, "NORMAL", 58))
put("bgkhung_language.png", card(380, 96, "blue"))
put("khung_language.png", svg(350, 70, f'<rect x="2" y="2" width="346" height="66" rx="20" fill="#141a33" fill-opacity="0.45" stroke="#ffffff" stroke-opacity="0.6" stroke-width="3"/>'))
put("khung_setting.png", panel(520, 560, r=40))
put("label.png", panel(120, 80, r=22, sw=4))
put("green_label.png", panel(120, 80, r=22, fill=("#b6f5a6", "#5fd36a"), sw=4))

# Status bar.
put("khung_lifelimit.png", track(210, 60, fill="#1d2547"))
put("power_lifelimit.png", fillbar(166, 30, "#fff48a", "#ffb300"))
g, b = bolt(0, 0, 60)
put("life limit.png", svg(60, 60, b, g))
g, b = stopwatch(0, 0, 30, ring=("#ffffff", "#c9cfdc"))
put("watch.png", svg(30, 30, b, g))
g, b = plus(2, 2, 40)
put("add_icon.png", svg(44, 44, b, g))
put("khung_gold_diamond.png", track(170, 56, fill="#1d2547"))
g, b = coin(2, 2, 52)
put("gold.png", svg(56, 56, b, g))
g, b = gem(2, 2, 52)
put("diamond.png", svg(56, 56, b, g))

# Settings.
put("SETTING.png", title(400, 100, "SETTINGS", 76))
put("textSound.png", caption(200, 60, "Sound", 46))
put("textMusic.png", caption(200, 60, "Music", 46))


def speaker(x, y, s, on):
    p = lambda px, py: f"{x + px * s},{y + py * s}"
    body = f'<path d="M{p(0.1, 0.36)} h{s * 0.2} l{s * 0.24},-{s * 0.22} v{s * 0.72} l-{s * 0.24},-{s * 0.22} h-{s * 0.2} z" fill="#fff" stroke="{NAVY}" stroke-width="3" stroke-linejoin="round"/>'
    if on:
        body += f'<path d="M{p(0.66, 0.3)} q{s * 0.14},{s * 0.2} 0,{s * 0.4} M{p(0.78, 0.18)} q{s * 0.26},{s * 0.32} 0,{s * 0.64}" fill="none" stroke="#fff" stroke-width="{s * 0.08}" stroke-linecap="round"/>'
    else:
        body += f'<path d="M{p(0.64, 0.32)} l{s * 0.3},{s * 0.36} M{p(0.94, 0.32)} l-{s * 0.3},{s * 0.36}" stroke="#fff" stroke-width="{s * 0.09}" stroke-linecap="round"/>'
    return body


def note(x, y, s, on):
    p = lambda px, py: f"{x + px * s},{y + py * s}"
    body = (
        f'<path d="M{p(0.36, 0.74)} V{y + 0.12 * s} L{x + 0.86 * s},{y + 0.02 * s} V{y + 0.62 * s}" fill="none" stroke="#fff" stroke-width="{s * 0.09}" stroke-linejoin="round"/>'
        f'<ellipse cx="{x + 0.26 * s}" cy="{y + 0.76 * s}" rx="{s * 0.14}" ry="{s * 0.11}" fill="#fff"/>'
        f'<ellipse cx="{x + 0.76 * s}" cy="{y + 0.64 * s}" rx="{s * 0.14}" ry="{s * 0.11}" fill="#fff"/>'
    )
    if not on:
        body += f'<path d="M{p(0.05, 0.05)} L{p(0.95, 0.95)}" stroke="#e03a3a" stroke-width="{s * 0.1}" stroke-linecap="round"/>'
    return body


for kind, icon in (("sound", speaker), ("music", note)):
    put(f"bt_{kind}_on.png", button(170, 76, "green", "ON", 38, icon=icon(22, 16, 40, True), icon_w=44))
    put(f"bt_{kind}_off.png", button(170, 76, "grey", "OFF", 38, icon=icon(22, 16, 40, False), icon_w=44))

# Hangar.
put("bg_hangar.png", panel(240, 240, r=44, fill=("#3b4f86", "#1d2547"), stroke="#0d1230", dark=True))
put("HANGAR.png", title(260, 46, "HANGAR", 40))  # short: above the status bar, as "CHOOSE MODE.png"


def arrow(w, h, left):
    light, dark, lip = COLORS["orange"]
    gid, gdef = vgrad([(0, light), (1, dark)])
    pts = [(0.92, 0.06), (0.92, 0.94), (0.08, 0.5)] if left else [(0.08, 0.06), (0.08, 0.94), (0.92, 0.5)]
    d = "M" + " L".join(f"{x * w:.1f},{y * h:.1f}" for x, y in pts) + " Z"
    return svg(w, h, f'<path d="{d}" fill="url(#{gid})" stroke="{NAVY}" stroke-width="6" stroke-linejoin="round"/>'
               f'<path d="{d}" fill="none" stroke="#fff" stroke-opacity="0.4" stroke-width="2" transform="translate({w * 0.5},{h * 0.5}) scale(0.7) translate({-w * 0.5},{-h * 0.5})"/>', gdef)


put("muiten_trai.png", arrow(72, 104, True))
put("muiten_phai.png", arrow(72, 104, False))
put("bt_buy.png", button(184, 84, "green", "BUY", 42))
put("bt_use.png", button(184, 84, "blue", "USE", 42))
put("bt_use_disable.png", button(184, 84, "grey", "IN USE", 38))
put("bar_money.png", track(230, 56))
put("khung_health_skill.png", panel(520, 120, r=26, fill=("#2b3a6b", "#1a2247"), stroke="#0d1230", dark=True))
g, b = heart(2, 2, 50)
put("health_icon.png", svg(54, 54, b, g))
put("health_off.png", track(300, 32))
put("health_on.png", fillbar(292, 24, "#ff9a9a", "#e8314a"))
put("skill_off.png", track(300, 32))
put("skill_on.png", fillbar(292, 24, "#ffe66a", "#ff8a1f"))


def up_icon(s):
    light, dark, lip = COLORS["green"]
    gdef, body, fh = rounded_box(s, s, s * 0.28, light, dark, lip, lip_h=5)
    c = s / 2
    a = f'<path d="M{c},{s * 0.16} L{s * 0.8},{s * 0.5} H{s * 0.62} V{s * 0.76} H{s * 0.38} V{s * 0.5} H{s * 0.2} Z" fill="#fff" stroke="{NAVY}" stroke-width="3" stroke-linejoin="round"/>'
    return svg(s, s, body + a, gdef)


put("up icon.png", up_icon(62))
g, b = bomb(0, 0, 72)
put("item_bomb.png", svg(72, 72, b, g))

# Shop.
put("bg_shop_item.png", panel(600, 900, r=44))


def tab(label, icon_fn, on):
    w, h = 178, 72
    color = "orange" if on else "grey"
    light, dark, lip = COLORS[color]
    gdef, body, fh = rounded_box(w, h, 22, light, dark, lip, lip_h=5)
    g, ib = icon_fn(10, (fh - 44) / 2 + 2, 44)
    return svg(w, h, body + ib + text(104, fh / 2 + 13, label, 34 if len(label) < 6 else 28), gdef + g)


for key, label, fn in (("gold", "GOLD", coin), ("enertry", "ENERGY", bolt), ("gem", "GEMS", gem)):
    put(f"{key}_on.png", tab(label, fn, True))
    put(f"{key}_off.png", tab(label, fn, False))
put("bar.png", panel(340, 80, r=22, fill=("#dff3ff", "#a8d8ff"), sw=4))


def movie(w, h):
    return svg(
        w,
        h,
        f'<rect x="3" y="14" width="{w - 6}" height="{h - 17}" rx="6" fill="#2b3a6b" stroke="{NAVY}" stroke-width="3"/>'
        f'<path d="M3,14 L{w - 8},3 L{w - 5},13" fill="#ffffff" stroke="{NAVY}" stroke-width="3" stroke-linejoin="round"/>'
        + "".join(f'<path d="M{10 + i * 12},{11 - i * 2.6} l8,-2" stroke="{NAVY}" stroke-width="4"/>' for i in range(3))
        + f'<path d="M{w * 0.42},{h * 0.44} L{w * 0.62},{h * 0.64} L{w * 0.42},{h * 0.84} Z" fill="#ffd21f"/>',
    )


put("movie.png", movie(56, 48))


def badge(w, h, label, color="red"):
    light, dark, lip = COLORS[color]
    gid, gdef = vgrad([(0, light), (1, dark)])
    return svg(w, h, f'<rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="{h / 2 - 2}" fill="url(#{gid})" stroke="{NAVY}" stroke-width="4"/>'
               + text(w / 2, h / 2 + h * 0.2, label, h * 0.56), gdef)


put("free.png", badge(84, 40, "FREE"))

# ---------- texture 2: play screen and keyboard ----------

put("bg_keyboard.png", panel(210, 120, r=26, fill=("#2b3a6b", "#141a33"), stroke="#0d1230", dark=True))


def key(w, h):
    # A mid-blue key with a darker lip: the keyboard's letters are white, and the shift key is tinted grey.
    gid, gdef = vgrad([(0, "#6f86d6"), (1, "#4a5ca8")])
    return svg(
        w,
        h,
        f'<rect x="3" y="8" width="{w - 6}" height="{h - 10}" rx="14" fill="#2c376e" stroke="{NAVY}" stroke-width="3"/>'
        f'<rect x="3" y="2" width="{w - 6}" height="{h - 12}" rx="14" fill="url(#{gid})" stroke="{NAVY}" stroke-width="3"/>'
        f'<rect x="9" y="7" width="{w - 18}" height="{(h - 12) * 0.32:.1f}" rx="9" fill="#ffffff" fill-opacity="0.16"/>',
        gdef,
    )


put("key.png", key(72, 90))
put("fever_blue.png", fillbar(320, 26, "#8fe6ff", "#2b7fe0"))


def pause_btn(s, pressed):
    color = "orange" if not pressed else "red"
    light, dark, lip = COLORS[color]
    gdef, body, fh = rounded_box(s, s, s * 0.3, light, dark, lip, lip_h=6 if not pressed else 2)
    y0 = 2 + (0 if not pressed else 4)
    bars = "".join(f'<rect x="{x}" y="{y0 + fh * 0.24}" width="{s * 0.15}" height="{fh * 0.52}" rx="4" fill="#fff" stroke="{NAVY}" stroke-width="3"/>' for x in (s * 0.29, s * 0.56))
    return svg(s, s, body + bars, gdef)


put("bt_pause.png", pause_btn(76, False))
put("bt_pause_click.png", pause_btn(76, True))
g, b = heart(2, 2, 40)
put("icon_health.png", svg(44, 44, b, g))


def finger(w, h):
    # A pointing hand whose fingertip is the top-left corner.
    return svg(
        w,
        h,
        f'<g transform="rotate(-28 10 10)"><path d="M14,6 C8,6 6,10 6,16 V58 C-2,54 -8,60 -2,68 L18,92 C24,100 34,104 46,104 H62 C76,104 84,94 84,80 V56 C84,50 78,46 72,48 '
        f'C72,42 66,38 60,40 C60,34 54,30 48,33 V16 C48,10 44,6 38,6 Z" transform="translate(12,2) scale(0.9)" fill="#ffe0c2" stroke="{NAVY}" stroke-width="5" stroke-linejoin="round"/></g>',
    )


put("finger.png", finger(96, 112))
# The word plate over an enemy: white letters that turn red once typed, so the plate is dark.
put("bg_text.png", panel(120, 45, r=14, fill=("#2e3a70", "#1a2147"), stroke="#0d1230", sw=3, dark=True))
put("narrow.png", svg(16, 10, f'<path d="M2,1 L14,1 L8,9 Z" fill="#ffb020" stroke="{NAVY}" stroke-width="1.5" stroke-linejoin="round"/>'))


def tower(w, h):
    # The countdown is drawn in white at 82 % of the height, so the clock face is dark and centred there.
    gid, gdef = vgrad([(0, "#7b5aa6"), (1, "#3b2760")])
    fid, fdef = vgrad([(0, "#2a3566"), (1, "#161c3a")], gid="clockface")
    cx = w / 2
    face_y = h * (1 - 0.82)
    r = 56
    return svg(
        w,
        h,
        f'<path d="M{cx - 58},{h} V{face_y + r} H{cx + 58} V{h} Z" fill="url(#{gid})" stroke="{NAVY}" stroke-width="5"/>'
        + "".join(f'<rect x="{cx - 18}" y="{y}" width="36" height="46" rx="16" fill="#ffd36b" stroke="{NAVY}" stroke-width="3"/>' for y in (face_y + 130, face_y + 210))
        + f'<rect x="{cx - 84}" y="{face_y - r - 8}" width="168" height="{2 * r + 16}" rx="30" fill="url(#{gid})" stroke="{NAVY}" stroke-width="5"/>'
        f'<rect x="{cx - 70}" y="{face_y + r + 8}" width="140" height="16" rx="6" fill="#e03a3a" stroke="{NAVY}" stroke-width="4"/>'
        f'<circle cx="{cx}" cy="{face_y}" r="{r}" fill="url(#{fid})" stroke="#ffd36b" stroke-width="6"/>'
        + "".join(
            f'<circle cx="{cx + (r - 9) * math.sin(a * math.pi / 6):.1f}" cy="{face_y - (r - 9) * math.cos(a * math.pi / 6):.1f}" r="3" fill="#ffd36b"/>'
            for a in range(12)
        ),
        gdef + fdef,
    )


put("toanha.png", tower(200, 400))

# ---------- texture 3: pause, game over, leaderboard ----------

put("bg_board.png", panel(240, 240, r=44, fill=("#2b3a6b", "#1a2247"), stroke="#0d1230", dark=True))
put("PAUSE.png", title(320, 100, "PAUSE", 80))
# The pause frame sits at the screen's centre behind buttons at 0.6, 0.45 and 0.3 of the screen height:
# tall enough to hold the lowest one (the leaderboard stretches it anyway).
put("bg_highscore.png", panel(440, 620, r=40, fill=("#3b4f86", "#24305e"), stroke="#0d1230", dark=True))
put("bt_play_pause.png", button(320, 96, "green", "RESUME", 48))
put("bt_setting_pause.png", button(320, 96, "purple", "SETTINGS", 46))
put("bt_main menu.png", button(320, 96, "orange", "MAIN MENU", 46))
# The game-over board carries the score and gold in yellow and the best score in white: a dark board.
put("bg_over.png", panel(560, 760, r=44, fill=("#34467e", "#1e2852"), stroke="#0d1230", dark=True))


def ribbon(w, h):
    light, dark, lip = COLORS["red"]
    gid, gdef = vgrad([(0, light), (1, dark)])
    return svg(
        w,
        h,
        f'<path d="M4,{h * 0.3} H60 V{h * 0.86} H4 L28,{h * 0.58} Z" fill="{lip}" stroke="{NAVY}" stroke-width="4" stroke-linejoin="round"/>'
        f'<path d="M{w - 4},{h * 0.3} H{w - 60} V{h * 0.86} H{w - 4} L{w - 28},{h * 0.58} Z" fill="{lip}" stroke="{NAVY}" stroke-width="4" stroke-linejoin="round"/>'
        f'<rect x="40" y="6" width="{w - 80}" height="{h * 0.66}" rx="18" fill="url(#{gid})" stroke="{NAVY}" stroke-width="5"/>',
        gdef,
    )


put("bar_over.png", ribbon(480, 120))
put("YOUR SCORE.png", title(340, 70, "YOUR SCORE", 56, colors=("#ffffff", "#fff2c2", "#ffd36b")))
put("bt_share_over.png", button(220, 84, "blue", "SHARE", 40))
put("bt_ranking_over.png", button(220, 84, "orange", "RANKING", 38))
put("bt_back_over.png", button(300, 84, "purple", "HOME", 44))
put("bt_play_over.png", button(300, 96, "green", "PLAY AGAIN", 46))


def star_badge(w, h):
    gid, gdef = vgrad([(0, "#fff48a"), (1, "#ff9a1f")])
    cx, cy = w / 2, h / 2
    pts = []
    for i in range(16):
        r = (h / 2 - 3) if i % 2 == 0 else h * 0.36
        a = i * math.pi / 8
        pts.append(f"{cx + r * 1.5 * math.cos(a):.1f},{cy + r * math.sin(a):.1f}")
    return svg(w, h, f'<path d="M{" L".join(pts)} Z" fill="url(#{gid})" stroke="{NAVY}" stroke-width="4" stroke-linejoin="round"/>'
               + text(cx, cy + h * 0.15, "NEW BEST!", h * 0.3, fill="#e03a3a", stroke="#ffffff", sw=4), gdef)


put("newhs.png", star_badge(150, 72))
put("HIGH SCORE.png", title(460, 100, "HIGH SCORE", 76))
for key, label in (("bt_timeattack", "TIME ATTACK"), ("bt_normal", "NORMAL"), ("typingspeed", "SPEED")):
    put(f"{key}_on.png", button(176, 66, "orange", label, 28 if len(label) > 7 else 32))
    put(f"{key}_off.png", button(176, 66, "grey", label, 28 if len(label) > 7 else 32))
put("bt_share2.png", button(184, 84, "blue", "SHARE", 40))

# ---------- standalone pictures ----------


def splash(w, h, with_logo):
    ld, lb = logo(w / 2, h * 0.42, 120)
    bg = background(w, h, [(0, "#151b45"), (0.5, "#3b2d7f"), (1, "#8a4a9f")], 21, [city(w, int(h * 0.92), "#2a1f52", 22)],
                    extra=lb if with_logo else "")
    return bg.replace("<defs>", "<defs>" + ld, 1)


def main():
    for name, content in frames.items():
        write(os.path.join(FRAMES, name[:-4] + ".svg"), content)
    write(os.path.join(PICTURES, "Default.svg"), splash(640, 1136, True))
    write(os.path.join(PICTURES, "bg_splash.svg"), splash(640, 1136, False))
    print(f"{len(frames)} frames")


if __name__ == "__main__":
    main()
