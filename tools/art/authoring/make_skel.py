"""Writes the skeleton descriptions (assets/skeletons/NAME/NAME.skel) and their part SVGs.

The build turns each description into NAME.json + NAME.atlas + NAME.png with tools/art (art_skeleton).
Run by hand after changing the look: python3 tools/art/authoring/make_skel.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from svgkit import *  # noqa

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
OUT = os.path.join(ROOT, "assets", "skeletons")


class Skel:
    def __init__(self, name):
        self.name = name
        self.folder = os.path.join(OUT, name)
        self.lines = [f"skeleton {name}"]
        self.slots = []

    def part(self, name, content):
        write(os.path.join(self.folder, "parts", name + ".svg"), content)
        self.lines.append(f"part {name} parts/{name}.svg")

    def add(self, line):
        self.lines.append(line)

    def slot(self, name, bone, attachment=None):
        self.slots.append(name)
        self.lines.append(f"slot {name} bone={bone}" + (f" attachment={attachment}" if attachment else ""))

    def anim(self, name, *timelines):
        self.lines.append(f"anim {name}")
        self.lines.extend(timelines)

    def fade_all(self, t0, t1):
        return [f"color {s} 0=FFFFFFFF {t0}=FFFFFFFF {t1}=FFFFFF00" for s in self.slots]

    def save(self, header):
        write(os.path.join(self.folder, self.name + ".skel"), "# " + header + "\n" + "\n".join(self.lines) + "\n")


def blob_body(w, h, color, belly=True, spikes=0):
    light, dark, lip = color
    gid, g = rgrad([(0, light, 1), (0.75, dark, 1), (1, lip, 1)], cx=0.4, cy=0.35, r=0.75)
    body = ""
    if spikes:
        for i in range(spikes):
            x = 14 + i * (w - 28) / max(1, spikes - 1)
            body += f'<path d="M{x - 12},{h * 0.3} L{x},{4} L{x + 12},{h * 0.3} Z" fill="#fff1c2" stroke="{NAVY}" stroke-width="4" stroke-linejoin="round"/>'
    body += f'<ellipse cx="{w / 2}" cy="{h / 2 + 6}" rx="{w / 2 - 4}" ry="{h / 2 - 10}" fill="url(#{gid})" stroke="{NAVY}" stroke-width="5"/>'
    if belly:
        body += f'<ellipse cx="{w / 2}" cy="{h * 0.7}" rx="{w * 0.28}" ry="{h * 0.2}" fill="#ffffff" fill-opacity="0.25"/>'
    body += f'<ellipse cx="{w * 0.3}" cy="{h * 0.3}" rx="{w * 0.1}" ry="{h * 0.06}" fill="#fff" fill-opacity="0.5" transform="rotate(-30 {w * 0.3} {h * 0.3})"/>'
    return svg(w, h, body, g)


def eye(s, angry=False):
    body = f'<circle cx="{s / 2}" cy="{s / 2}" r="{s / 2 - 3}" fill="#fff" stroke="{NAVY}" stroke-width="4"/>'
    body += f'<circle cx="{s * 0.45}" cy="{s * 0.55}" r="{s * 0.22}" fill="{INK}"/><circle cx="{s * 0.38}" cy="{s * 0.45}" r="{s * 0.08}" fill="#fff"/>'
    if angry:
        body += f'<path d="M{s * 0.05},{s * 0.22} L{s * 0.95},{s * 0.4}" stroke="{NAVY}" stroke-width="{s * 0.12}" stroke-linecap="round"/>'
    return svg(s, s, body)


def eye_x(s):
    return svg(s, s, f'<path d="M{s * 0.2},{s * 0.2} L{s * 0.8},{s * 0.8} M{s * 0.8},{s * 0.2} L{s * 0.2},{s * 0.8}" stroke="{NAVY}" stroke-width="{s * 0.16}" stroke-linecap="round"/>')


def mouth(w, open_):
    h = w * (0.7 if open_ else 0.4)
    if open_:
        body = f'<ellipse cx="{w / 2}" cy="{h / 2}" rx="{w / 2 - 3}" ry="{h / 2 - 3}" fill="#7a1f3d" stroke="{NAVY}" stroke-width="4"/><ellipse cx="{w / 2}" cy="{h * 0.72}" rx="{w * 0.25}" ry="{h * 0.14}" fill="#ff7a9a"/>'
    else:
        body = f'<path d="M4,{h * 0.3} Q{w / 2},{h * 1.1} {w - 4},{h * 0.3}" fill="#7a1f3d" stroke="{NAVY}" stroke-width="4" stroke-linejoin="round"/><rect x="{w * 0.3}" y="{h * 0.3}" width="{w * 0.14}" height="{h * 0.25}" fill="#fff"/>'
    return svg(w, h, body)


def limb(w, h, color):
    light, dark, lip = color
    return svg(w, h, f'<rect x="2.5" y="2.5" width="{w - 5}" height="{h - 5}" rx="{min(w, h) / 2 - 2}" fill="{dark}" stroke="{NAVY}" stroke-width="4"/>')


def horn(w, h):
    return svg(w, h, f'<path d="M3,{h - 3} Q{w * 0.3},{h * 0.2} {w * 0.8},3 Q{w * 0.7},{h * 0.6} {w - 3},{h - 3} Z" fill="#fff1c2" stroke="{NAVY}" stroke-width="4" stroke-linejoin="round"/>')


def crown(w, h):
    gid, g = vgrad([(0, "#fff48a"), (1, "#ffb300")])
    d = f"M4,{h - 4} L4,{h * 0.3} L{w * 0.25},{h * 0.6} L{w * 0.5},4 L{w * 0.75},{h * 0.6} L{w - 4},{h * 0.3} L{w - 4},{h - 4} Z"
    return svg(w, h, f'<path d="{d}" fill="url(#{gid})" stroke="{NAVY}" stroke-width="5" stroke-linejoin="round"/>'
               f'<circle cx="{w * 0.5}" cy="{h * 0.68}" r="{h * 0.12}" fill="#e03a3a" stroke="{NAVY}" stroke-width="3"/>', g)


ENEMIES = [
    # name, body w, body h, colour, eyes, horns, spikes, crown, angry
    ("Mob_single", 100, 84, COLORS["purple"], 1, 0, 0, False, False),
    ("Mob_double", 128, 100, COLORS["green"], 2, 2, 0, False, False),
    ("Mob_tripple", 156, 116, COLORS["orange"], 3, 2, 0, False, False),
    ("Miniboss", 212, 150, COLORS["red"], 2, 2, 5, False, True),
    ("Superboss", 380, 260, ("#b28cff", "#5a2f9e", "#3a1d6b"), 3, 2, 7, True, True),
]


def enemy(name, bw, bh, color, eyes, horns, spikes, has_crown, angry):
    k = Skel(name)
    s = bw / 100.0
    foot_w, foot_h = int(34 * s), int(20 * s)
    arm_w, arm_h = int(18 * s), int(40 * s)
    eye_s = int((40 if eyes == 1 else 30) * s)
    k.part("body", blob_body(bw, bh, color, spikes=spikes))
    k.part("foot", limb(foot_w, foot_h, color))
    k.part("arm", limb(arm_w, arm_h, color))
    k.part("eye", eye(eye_s, angry))
    k.part("eye_x", eye_x(eye_s))
    k.part("mouth", mouth(int(34 * s), False))
    k.part("mouth_open", mouth(int(34 * s), True))
    if horns:
        k.part("horn", horn(int(22 * s), int(30 * s)))
    if has_crown:
        crown_w, crown_h = int(90 * s / 1.9), int(60 * s / 1.9)
        k.part("crown", crown(crown_w, crown_h))
    body_y = foot_h * 0.6 + bh / 2
    k.add("bone root")
    k.add(f"bone body parent=root y={body_y:.0f} len={bh / 2:.0f}")
    for side, x in (("l", -bw * 0.25), ("r", bw * 0.25)):
        k.add(f"bone foot_{side} parent=root x={x:.0f} y={foot_h / 2:.0f}")
        k.add(f"bone arm_{side} parent=body x={(-1 if side == 'l' else 1) * bw * 0.47:.0f} y={-bh * 0.05:.0f}")
    xs = [0] if eyes == 1 else ([-bw * 0.17, bw * 0.17] if eyes == 2 else [-bw * 0.25, 0, bw * 0.25])
    for i, x in enumerate(xs):
        y = bh * 0.12 + (bh * 0.08 if eyes == 3 and i == 1 else 0)
        k.add(f"bone eye{i} parent=body x={x:.0f} y={y:.0f}")
    k.add(f"bone mouth parent=body y={-bh * 0.2:.0f}")
    if horns:
        k.add(f"bone horn_l parent=body x={-bw * 0.3:.0f} y={bh * 0.38:.0f} rot=20")
        k.add(f"bone horn_r parent=body x={bw * 0.3:.0f} y={bh * 0.38:.0f} rot=-20 sx=-1")
    if has_crown:
        k.add(f"bone crown parent=body y={bh * 0.5:.0f}")
    # Draw order, back to front.
    for side in ("l", "r"):
        k.slot(f"arm_{side}", f"arm_{side}", "arm")
    if horns:
        k.slot("horn_l", "horn_l", "horn")
        k.slot("horn_r", "horn_r", "horn")
    for side in ("l", "r"):
        k.slot(f"foot_{side}", f"foot_{side}", "foot")
    k.slot("body", "body", "body")
    for i in range(len(xs)):
        k.slot(f"eye{i}", f"eye{i}", "eye")
    k.slot("mouth", "mouth", "mouth")
    if has_crown:
        k.slot("crown", "crown", "crown")
    for side in ("l", "r"):
        k.add(f"skin arm_{side} arm y={-arm_h * 0.35:.0f}")
        k.add(f"skin foot_{side} foot")
    if horns:
        k.add(f"skin horn_l horn y={bh * 0.1:.0f}")
        k.add(f"skin horn_r horn y={bh * 0.1:.0f}")
    k.add("skin body body")
    for i in range(len(xs)):
        k.add(f"skin eye{i} eye")
        k.add(f"skin eye{i} eye_x")
    k.add("skin mouth mouth")
    k.add("skin mouth mouth_open")
    if has_crown:
        # The crown sits on the crown of the head, its base just inside the outline and above the eyes.
        k.add(f"skin crown crown y={crown_h / 2 - bh * 0.07:.0f}")
    eyes_blink = [f"scale eye{i} 0=1,1 0.8=1,1 0.85=1,0.15 0.9=1,1" for i in range(len(xs))]
    k.anim(
        "Idle",
        f"translate body 0=0,0 0.5=0,{6 * s:.0f} 1=0,0",
        "scale body 0=1,1 0.25=1.03,0.97 0.5=0.98,1.03 1=1,1",
        "rotate arm_l 0=-10 0.5=15 1=-10",
        "rotate arm_r 0=10 0.5=-15 1=10",
        *eyes_blink,
    )
    k.anim(
        "Lose",
        *[f"attach eye{i} 0=eye_x" for i in range(len(xs))],
        "attach mouth 0=mouth_open",
        "scale body 0=1,1 0.1=1.25,0.75 0.25=0.9,1.15 0.6=0.2,0.2",
        "rotate body 0=0 0.6=-40",
        "scale foot_l 0=1,1 0.6=0.2,0.2",
        "scale foot_r 0=1,1 0.6=0.2,0.2",
        *k.fade_all(0.3, 0.6),
    )
    k.anim(
        "Win",
        "attach mouth 0=mouth_open",
        f"translate root 0=0,0 0.2=0,{40 * s:.0f} 0.4=0,0 0.6=0,{24 * s:.0f} 0.8=0,0",
        "scale body 0=1,1 0.05=1.15,0.85 0.2=0.92,1.1 0.4=1.15,0.85 0.5=1,1 0.8=1,1",
        "rotate arm_l 0=0 0.2=-150 0.4=-120 0.6=-150 0.8=0",
        "rotate arm_r 0=0 0.2=150 0.4=120 0.6=150 0.8=0",
    )
    k.anim(
        "Drop_mob",
        "attach mouth 0=mouth_open 0.5=mouth",
        "scale body 0=1,1 0.15=1.18,0.84 0.35=0.92,1.12 0.6=1,1",
        f"translate body 0=0,0 0.15=0,{-10 * s:.0f} 0.35=0,{12 * s:.0f} 0.6=0,0",
        "rotate arm_l 0=0 0.2=-100 0.6=0",
        "rotate arm_r 0=0 0.2=100 0.6=0",
    )
    k.save(f"Enemy {name}: Idle, Lose, Win, Drop_mob. Root at the feet, y up.")


HEROES = [
    # name, suit colour, skin, hair colour, hat kind
    ("Hero_1", COLORS["blue"], "#ffd9b8", "#2b3a6b", "visor"),
    ("Hero_2", COLORS["orange"], "#f5c49a", "#ff5fa2", "ponytail"),
    ("Hero_3", COLORS["green"], "#e8b88f", "#1d2547", "band"),
]


def hero(name, suit, skin, hair, hat):
    k = Skel(name)
    light, dark, lip = suit
    gid, g = vgrad([(0, light), (1, dark)])
    k.part("torso", svg(56, 64, f'<rect x="3" y="3" width="50" height="58" rx="18" fill="url(#{gid})" stroke="{NAVY}" stroke-width="5"/>'
                                f'<rect x="10" y="34" width="36" height="8" rx="4" fill="{NAVY}" fill-opacity="0.5"/>', g))
    # The head looks left: the face sits on the left of the circle.
    face = (
        f'<circle cx="36" cy="38" r="32" fill="{skin}" stroke="{NAVY}" stroke-width="5"/>'
        f'<ellipse cx="22" cy="38" rx="5" ry="7" fill="{INK}"/><circle cx="20" cy="35" r="2" fill="#fff"/>'
        f'<path d="M14,54 Q22,60 30,54" fill="none" stroke="{NAVY}" stroke-width="4" stroke-linecap="round"/>'
        f'<circle cx="40" cy="48" r="5" fill="#ff8a8a" fill-opacity="0.6"/>'
    )
    if hat == "visor":
        top = f'<path d="M6,30 Q8,2 40,4 Q70,6 68,34 Z" fill="{hair}" stroke="{NAVY}" stroke-width="5" stroke-linejoin="round"/><rect x="2" y="24" width="30" height="12" rx="6" fill="#8fe6ff" stroke="{NAVY}" stroke-width="4"/>'
    elif hat == "ponytail":
        top = f'<path d="M60,20 Q84,26 78,60 Q70,44 62,40 Z" fill="{hair}" stroke="{NAVY}" stroke-width="4" stroke-linejoin="round"/><path d="M6,32 Q10,0 42,4 Q70,8 68,36 Q50,22 30,26 Q16,28 6,32 Z" fill="{hair}" stroke="{NAVY}" stroke-width="5" stroke-linejoin="round"/>'
    else:
        top = f'<path d="M6,32 Q10,2 40,4 Q70,8 68,34 Z" fill="{hair}" stroke="{NAVY}" stroke-width="5" stroke-linejoin="round"/><rect x="4" y="22" width="66" height="11" rx="5" fill="#e03a3a" stroke="{NAVY}" stroke-width="3"/><path d="M66,26 L84,18 L80,32 Z" fill="#e03a3a" stroke="{NAVY}" stroke-width="3"/>'
    k.part("head", svg(86, 74, face + top))
    k.part("head_lose", svg(86, 74, face.replace(f'<ellipse cx="22" cy="38" rx="5" ry="7" fill="{INK}"/><circle cx="20" cy="35" r="2" fill="#fff"/>',
                                                 f'<path d="M16,32 L28,44 M28,32 L16,44" stroke="{NAVY}" stroke-width="4" stroke-linecap="round"/>') + top))
    k.part("leg", svg(22, 44, f'<rect x="3" y="2" width="16" height="34" rx="7" fill="{lip}" stroke="{NAVY}" stroke-width="4"/><rect x="0" y="30" width="22" height="12" rx="6" fill="{NAVY}"/>'))
    k.part("arm", svg(18, 40, f'<rect x="2.5" y="2.5" width="13" height="35" rx="6.5" fill="{dark}" stroke="{NAVY}" stroke-width="4"/><circle cx="9" cy="34" r="6" fill="{skin}" stroke="{NAVY}" stroke-width="3"/>'))
    k.part("blaster", svg(54, 26, f'<rect x="2" y="4" width="42" height="16" rx="6" fill="#c9cfdc" stroke="{NAVY}" stroke-width="4"/><rect x="34" y="10" width="12" height="14" rx="3" fill="#8a93a8" stroke="{NAVY}" stroke-width="3"/><rect x="0" y="8" width="8" height="8" rx="2" fill="#8fe6ff"/>'))
    gid2, g2 = rgrad([(0, "#ffffff", 1), (0.5, "#8fe6ff", 0.9), (1, "#2b7fe0", 0)])
    k.part("flash", svg(40, 40, f'<circle cx="20" cy="20" r="20" fill="url(#{gid2})"/>', g2))
    k.add("bone root")
    k.add("bone hip parent=root y=40")
    k.add("bone leg_back parent=hip x=8 rot=0")
    k.add("bone leg_front parent=hip x=-8")
    k.add("bone torso parent=hip y=26 len=40")
    k.add("bone arm_back parent=torso x=14 y=18")
    k.add("bone head parent=torso y=58")
    k.add("bone arm_front parent=torso x=-8 y=18 rot=-80")
    k.add("bone gun parent=arm_front y=-36 rot=80")
    k.add("bone muzzle parent=gun x=-46 y=4")
    k.slot("arm_back", "arm_back", "arm")
    k.slot("leg_back", "leg_back", "leg")
    k.slot("leg_front", "leg_front", "leg")
    k.slot("torso", "torso", "torso")
    k.slot("head", "head", "head")
    k.slot("blaster", "gun", "blaster")
    k.slot("arm_front", "arm_front", "arm")
    k.slot("flash", "muzzle", None)
    k.add("skin arm_back arm y=-14")
    k.add("skin leg_back leg y=-20")
    k.add("skin leg_front leg y=-20")
    k.add("skin torso torso y=6")
    k.add("skin head head")
    k.add("skin head head_lose")
    k.add("skin blaster blaster x=-14 y=2")
    k.add("skin arm_front arm y=-14")
    k.add("skin flash flash")
    k.anim(
        "Walk",
        "rotate leg_front 0=25 0.4=-25 0.8=25",
        "rotate leg_back 0=-25 0.4=25 0.8=-25",
        "translate hip 0=0,0 0.2=0,5 0.4=0,0 0.6=0,5 0.8=0,0",
        "rotate arm_back 0=-20 0.4=20 0.8=-20",
        "rotate head 0=0 0.4=4 0.8=0",
    )
    k.anim(
        "Firing",
        "attach flash 0=flash 0.1!=-",
        "scale muzzle 0=0.6,0.6 0.05=1.3,1.3 0.1=1,1",
        "rotate arm_front 0=0 0.05=14 0.3=0",
        "translate torso 0=0,0 0.05=5,0 0.3=0,0",
        "rotate head 0=0 0.05=-6 0.3=0",
    )
    k.anim(
        "Lose",
        "attach head 0=head_lose",
        "rotate torso 0=0 0.15=18 0.5=70 0.8=75",
        "translate hip 0=0,0 0.15=6,10 0.5=10,-14 0.8=10,-18",
        "rotate head 0=0 0.5=20 0.8=25",
        "rotate leg_front 0=0 0.5=40 0.8=45",
        "rotate leg_back 0=0 0.5=60 0.8=65",
        "rotate arm_front 0=0 0.5=60 0.8=70",
    )
    k.save(f"Hero {name}: Walk, Firing, Lose. Faces left; the root is at the feet, y up.")


def loading():
    k = Skel("loading screen")
    k.part("ring", svg(200, 200, f'<circle cx="100" cy="100" r="88" fill="none" stroke="{NAVY}" stroke-width="18"/>'
                                 f'<circle cx="100" cy="100" r="88" fill="none" stroke="#2b3a6b" stroke-width="10"/>'))
    k.part("arc", svg(200, 200, f'<path d="M100,12 A88,88 0 0 1 188,100" fill="none" stroke="#ffc21a" stroke-width="12" stroke-linecap="round"/>'
                                f'<path d="M100,12 A88,88 0 0 1 188,100" fill="none" stroke="#fff48a" stroke-width="4" stroke-linecap="round"/>'))
    g, b = bolt(0, 0, 120, fill=("#8fe6ff", "#2b7fe0"))
    k.part("bolt", svg(120, 120, b, g))
    gid, gg = rgrad([(0, "#ffffff", 1), (0.5, "#ffe66a", 1), (1, "#ffb300", 1)])
    k.part("dot", svg(24, 24, f'<circle cx="12" cy="12" r="10" fill="url(#{gid})" stroke="{NAVY}" stroke-width="3"/>', gg))
    k.add("bone root")
    k.add("bone ring parent=root")
    k.add("bone spinner parent=root")
    k.add("bone bolt parent=root")
    for i, x in enumerate((-30, 0, 30)):
        k.add(f"bone dot{i} parent=root x={x} y=-130")
    k.slot("ring", "ring", "ring")
    k.slot("arc", "spinner", "arc")
    k.slot("bolt", "bolt", "bolt")
    for i in range(3):
        k.slot(f"dot{i}", f"dot{i}", "dot")
    k.add("skin ring ring")
    k.add("skin arc arc")
    k.add("skin bolt bolt")
    for i in range(3):
        k.add(f"skin dot{i} dot")
    k.anim(
        "Loading",
        "rotate spinner 0=0 0.4=-120 0.8=-240 1.2=-360",
        "scale bolt 0=1,1 0.3=1.12,0.9 0.6=1,1 0.9=1.12,0.9 1.2=1,1",
        "rotate bolt 0=-6 0.6=6 1.2=-6",
        *[f"translate dot{i} 0=0,0 {0.2 * i:.1f}=0,0 {0.2 * i + 0.2:.1f}=0,16 {0.2 * i + 0.4:.1f}=0,0 1.2=0,0" for i in range(3)],
    )
    k.save("The loading screen's figure: Loading. Centred on the root.")


for e in ENEMIES:
    enemy(*e)
for h in HEROES:
    hero(*h)
loading()
print("skeletons written")
