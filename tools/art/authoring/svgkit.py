"""Shared drawing vocabulary of Vexbolt's art: palette, panels, buttons, titles, icons.

The SVG files under assets/ are the sources the build renders. They were written with these helpers
so that every screen shares one palette and one visual language; edit either the SVGs directly or
these helpers and re-run the authoring scripts (python3 tools/art/authoring/make_ui.py etc.).
"""

import os

NAVY = "#1d2547"
NAVY2 = "#2b3a6b"
INK = "#141a33"
CREAM = "#fff7e6"
CREAM2 = "#ffe4b8"
WHITE = "#ffffff"

# name: (light, dark, lip)
COLORS = {
    "green": ("#6fe07a", "#26a843", "#187a30"),
    "blue": ("#5ec2ff", "#2b7fe0", "#1b56a3"),
    "orange": ("#ffc04a", "#ff8a1f", "#c75f0c"),
    "red": ("#ff8080", "#e03a3a", "#a32424"),
    "purple": ("#c59bff", "#8a55f0", "#5e34b0"),
    "grey": ("#c9cfdc", "#8a93a8", "#5f6679"),
    "teal": ("#6ff0dd", "#1fb59f", "#137a6b"),
    "yellow": ("#fff18a", "#ffc21a", "#c48a00"),
    "fb": ("#7fa2ff", "#3b5bdb", "#283f9e"),
}

FONT = "Dosis"


def svg(w, h, body, defs=""):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
        f"<defs>{defs}</defs>\n{body}\n</svg>\n"
    )


_uid = [0]


def uid(prefix="g"):
    _uid[0] += 1
    return f"{prefix}{_uid[0]}"


def vgrad(stops, gid=None):
    gid = gid or uid("v")
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return gid, f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">{s}</linearGradient>'


def rgrad(stops, cx=0.5, cy=0.5, r=0.5, gid=None):
    gid = gid or uid("r")
    s = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in stops)
    return gid, f'<radialGradient id="{gid}" cx="{cx}" cy="{cy}" r="{r}">{s}</radialGradient>'


def text(x, y, s, size, fill=WHITE, stroke=NAVY, sw=None, anchor="middle", weight=800, extra=""):
    sw = sw if sw is not None else max(2, size * 0.14)
    s = s.replace("&", "&amp;").replace("<", "&lt;")
    return (
        f'<text x="{x}" y="{y}" font-family="{FONT}" font-weight="{weight}" font-size="{size}" '
        f'text-anchor="{anchor}" fill="{fill}" stroke="{stroke}" stroke-width="{sw}" '
        f'stroke-linejoin="round" paint-order="stroke" {extra}>{s}</text>'
    )


def rounded_box(w, h, r, light, dark, lip, stroke=NAVY, sw=4, lip_h=6, gloss=True):
    """A raised, rounded plate: outline, a darker lip under the face, a soft gloss on top."""
    gid, gdef = vgrad([(0, light), (1, dark)])
    inset = sw / 2
    fw, fh = w - sw, h - sw - lip_h
    body = [
        f'<rect x="{inset}" y="{inset + lip_h}" width="{fw}" height="{fh}" rx="{r}" fill="{lip}" stroke="{stroke}" stroke-width="{sw}"/>',
        f'<rect x="{inset}" y="{inset}" width="{fw}" height="{fh}" rx="{r}" fill="url(#{gid})" stroke="{stroke}" stroke-width="{sw}"/>',
    ]
    if gloss:
        gh = fh * 0.42
        body.append(
            f'<rect x="{inset + r * 0.5 + 4}" y="{inset + 5}" width="{fw - r - 8}" height="{gh}" '
            f'rx="{min(r, gh / 2)}" fill="#ffffff" fill-opacity="0.28"/>'
        )
    return gdef, "\n".join(body), fh


def button(w, h, color, label, size=None, icon=None, icon_w=0):
    light, dark, lip = COLORS[color]
    r = min(h * 0.32, 26)
    gdef, body, fh = rounded_box(w, h, r, light, dark, lip)
    size = size or int(fh * 0.56)
    cx = w / 2 + (icon_w / 2 if icon else 0)
    parts = [body]
    if icon:
        parts.append(icon)
    if label:
        parts.append(text(cx, 2 + fh / 2 + size * 0.36, label, size))
    return svg(w, h, "\n".join(parts), gdef)


def panel(w, h, r=34, fill=(CREAM, CREAM2), stroke=NAVY, sw=6, inner="#ffffff", dark=False):
    gid, gdef = vgrad([(0, fill[0]), (1, fill[1])])
    i = sw / 2
    body = [
        f'<rect x="{i}" y="{i}" width="{w - sw}" height="{h - sw}" rx="{r}" fill="url(#{gid})" stroke="{stroke}" stroke-width="{sw}"/>',
        f'<rect x="{sw + 5}" y="{sw + 5}" width="{w - 2 * sw - 10}" height="{h - 2 * sw - 10}" rx="{max(4, r - sw - 5)}" '
        f'fill="none" stroke="{inner}" stroke-opacity="{0.25 if dark else 0.7}" stroke-width="3"/>',
    ]
    return svg(w, h, "\n".join(body), gdef)


def title(w, h, label, size=None, colors=("#fff6a0", "#ffb020", "#ff7a10")):
    size = size or int(h * 0.72)
    gid, gdef = vgrad([(0, colors[0]), (0.55, colors[1]), (1, colors[2])])
    y = h / 2 + size * 0.36
    body = [
        text(w / 2 + 3, y + 5, label, size, fill=INK, stroke=INK, sw=size * 0.22, extra='fill-opacity="0.35" stroke-opacity="0.35"'),
        text(w / 2, y, label, size, fill=f"url(#{gid})", stroke=NAVY, sw=size * 0.2),
        text(w / 2, y, label, size, fill="none", stroke="#ffffff", sw=1.5, extra='stroke-opacity="0.5"'),
    ]
    return svg(w, h, "\n".join(body), gdef)


def caption(w, h, label, size=None, fill=WHITE, anchor="middle"):
    size = size or int(h * 0.7)
    x = w / 2 if anchor == "middle" else 6
    return svg(w, h, text(x, h / 2 + size * 0.36, label, size, fill=fill, anchor=anchor))


# ---------- icons: each returns (defs, body) drawn in a box of size s at (x, y) ----------


def coin(x, y, s):
    gid, g = rgrad([(0, "#fff7a8", 1), (0.6, "#ffd21f", 1), (1, "#e59a00", 1)], cx=0.38, cy=0.32, r=0.75)
    c = s / 2
    sw = max(2, s * 0.07)
    body = (
        f'<g transform="translate({x},{y})">'
        f'<circle cx="{c}" cy="{c}" r="{c - sw / 2}" fill="url(#{gid})" stroke="{NAVY}" stroke-width="{sw}"/>'
        f'<circle cx="{c}" cy="{c}" r="{c * 0.66}" fill="none" stroke="#c98500" stroke-width="{sw * 0.7}"/>'
        f'<path d="M{c - s * 0.08},{c - s * 0.2} h{s * 0.16} v{s * 0.4} h-{s * 0.16} z" fill="#c98500"/>'
        f'<ellipse cx="{c * 0.72}" cy="{c * 0.62}" rx="{s * 0.12}" ry="{s * 0.07}" fill="#ffffff" fill-opacity="0.7" transform="rotate(-35 {c * 0.72} {c * 0.62})"/>'
        f"</g>"
    )
    return g, body


def gem(x, y, s):
    gid, g = vgrad([(0, "#b8f4ff"), (0.5, "#39c6f4"), (1, "#1670c9")])
    sw = max(2, s * 0.06)
    p = lambda px, py: f"{x + px * s},{y + py * s}"
    body = (
        f'<path d="M{p(0.22, 0.14)} L{p(0.78, 0.14)} L{p(0.96, 0.38)} L{p(0.5, 0.92)} L{p(0.04, 0.38)} Z" '
        f'fill="url(#{gid})" stroke="{NAVY}" stroke-width="{sw}" stroke-linejoin="round"/>'
        f'<path d="M{p(0.04, 0.38)} L{p(0.96, 0.38)} M{p(0.32, 0.14)} L{p(0.28, 0.38)} L{p(0.5, 0.92)} L{p(0.72, 0.38)} L{p(0.68, 0.14)}" '
        f'fill="none" stroke="#ffffff" stroke-opacity="0.7" stroke-width="{sw * 0.6}" stroke-linejoin="round"/>'
    )
    return g, body


def bolt(x, y, s, fill=("#fff48a", "#ffb300")):
    gid, g = vgrad([(0, fill[0]), (1, fill[1])])
    sw = max(2, s * 0.07)
    p = lambda px, py: f"{x + px * s},{y + py * s}"
    body = (
        f'<path d="M{p(0.58, 0.04)} L{p(0.16, 0.56)} L{p(0.46, 0.56)} L{p(0.36, 0.96)} L{p(0.84, 0.4)} L{p(0.54, 0.4)} Z" '
        f'fill="url(#{gid})" stroke="{NAVY}" stroke-width="{sw}" stroke-linejoin="round"/>'
    )
    return g, body


def heart(x, y, s, fill=("#ff9a9a", "#e8314a")):
    gid, g = vgrad([(0, fill[0]), (1, fill[1])])
    sw = max(2, s * 0.07)
    p = lambda px, py: f"{x + px * s},{y + py * s}"
    body = (
        f'<path d="M{p(0.5, 0.9)} C{p(0.1, 0.62)} {p(0.02, 0.42)} {p(0.06, 0.3)} C{p(0.12, 0.1)} {p(0.42, 0.06)} {p(0.5, 0.28)} '
        f'C{p(0.58, 0.06)} {p(0.88, 0.1)} {p(0.94, 0.3)} C{p(0.98, 0.42)} {p(0.9, 0.62)} {p(0.5, 0.9)} Z" '
        f'fill="url(#{gid})" stroke="{NAVY}" stroke-width="{sw}" stroke-linejoin="round"/>'
        f'<ellipse cx="{x + 0.28 * s}" cy="{y + 0.3 * s}" rx="{0.08 * s}" ry="{0.05 * s}" fill="#fff" fill-opacity="0.75" transform="rotate(-40 {x + 0.28 * s} {y + 0.3 * s})"/>'
    )
    return g, body


def bomb(x, y, s):
    gid, g = rgrad([(0, "#7c86a8", 1), (0.7, "#2c3350", 1), (1, "#141a33", 1)], cx=0.38, cy=0.4, r=0.7)
    sw = max(2, s * 0.06)
    c = (x + s * 0.46, y + s * 0.58)
    r = s * 0.36
    body = (
        f'<rect x="{c[0] + r * 0.35}" y="{c[1] - r * 1.15}" width="{s * 0.16}" height="{s * 0.16}" rx="{s * 0.03}" fill="#8a93a8" stroke="{NAVY}" stroke-width="{sw}" transform="rotate(40 {c[0] + r * 0.43} {c[1] - r * 1.07})"/>'
        f'<circle cx="{c[0]}" cy="{c[1]}" r="{r}" fill="url(#{gid})" stroke="{NAVY}" stroke-width="{sw}"/>'
        f'<path d="M{c[0] + r * 0.62},{c[1] - r * 0.95} q{s * 0.1},{-s * 0.16} {s * 0.2},{-s * 0.1}" fill="none" stroke="#c98a4a" stroke-width="{sw}" stroke-linecap="round"/>'
        f'<circle cx="{c[0] + r * 0.62 + s * 0.2}" cy="{c[1] - r * 0.95 - s * 0.1}" r="{s * 0.07}" fill="#ffd21f"/>'
        f'<circle cx="{c[0] + r * 0.62 + s * 0.2}" cy="{c[1] - r * 0.95 - s * 0.1}" r="{s * 0.035}" fill="#ffffff"/>'
        f'<ellipse cx="{c[0] - r * 0.4}" cy="{c[1] - r * 0.4}" rx="{r * 0.22}" ry="{r * 0.13}" fill="#fff" fill-opacity="0.5" transform="rotate(-40 {c[0] - r * 0.4} {c[1] - r * 0.4})"/>'
    )
    return g, body


def stopwatch(x, y, s, face="#ffffff", hand=NAVY, ring=("#ffd86a", "#ff9a1f")):
    gid, g = vgrad([(0, ring[0]), (1, ring[1])])
    sw = max(2, s * 0.07)
    cx, cy, r = x + s * 0.5, y + s * 0.56, s * 0.38
    body = (
        f'<rect x="{cx - s * 0.09}" y="{y + s * 0.04}" width="{s * 0.18}" height="{s * 0.12}" rx="{s * 0.03}" fill="url(#{gid})" stroke="{NAVY}" stroke-width="{sw * 0.8}"/>'
        f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="url(#{gid})" stroke="{NAVY}" stroke-width="{sw}"/>'
        f'<circle cx="{cx}" cy="{cy}" r="{r * 0.74}" fill="{face}" stroke="{NAVY}" stroke-width="{sw * 0.6}"/>'
        f'<path d="M{cx},{cy} L{cx},{cy - r * 0.58} M{cx},{cy} L{cx + r * 0.42},{cy + r * 0.12}" stroke="{hand}" stroke-width="{sw}" stroke-linecap="round"/>'
        f'<circle cx="{cx}" cy="{cy}" r="{sw * 0.7}" fill="{hand}"/>'
    )
    return g, body


def plus(x, y, s, color="green"):
    light, dark, lip = COLORS[color]
    gid, g = vgrad([(0, light), (1, dark)])
    sw = max(2, s * 0.08)
    c = s / 2
    t = s * 0.13
    body = (
        f'<g transform="translate({x},{y})"><circle cx="{c}" cy="{c}" r="{c - sw / 2}" fill="url(#{gid})" stroke="{NAVY}" stroke-width="{sw}"/>'
        f'<path d="M{c - t},{s * 0.24} h{2 * t} v{c - t - s * 0.24} h{c - t - s * 0.24} v{2 * t} h-{c - t - s * 0.24} v{c - t - s * 0.24} h-{2 * t} v-{c - t - s * 0.24} h-{c - t - s * 0.24} v-{2 * t} h{c - t - s * 0.24} z" '
        f'fill="#fff" stroke="{NAVY}" stroke-width="{sw * 0.5}" stroke-linejoin="round"/></g>'
    )
    return g, body


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(content)
