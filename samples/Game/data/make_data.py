#!/usr/bin/env python3
"""Makes the game's data: every model, picture, sound and video it plays,
generated here, packed into zip archives for the game's data/ folder.

    make_data.py OUT_DIR [--ffmpeg PATH]

writes OUT_DIR/level.zip (the level, the screen, the hero, the gem and
their pictures), OUT_DIR/hud.zip (the HUD's pictures), OUT_DIR/sound.zip
(the sounds and the music) and OUT_DIR/video.zip (the two videos). The
videos and the music are encoded by ffmpeg (AVI in Microsoft Video 1 and
Cinepak, Ogg Vorbis); the rest needs nothing but Python's standard library.
The same command gives the same files.
"""
import io
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zipfile
import zlib

# ---- pictures ----------------------------------------------------------------------


def png(width, height, pixel):
    """An RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    head = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + \
        chunk(b"IEND", b"")


def floor_pixel(x, y):
    light = ((x // 32) + (y // 32)) % 2 == 0
    edge = x % 32 in (0, 31) or y % 32 in (0, 31)
    v = 150 if light else 110
    return (v - 40, v, v - 50, 255) if not edge else (60, 70, 50, 255)


def wall_pixel(x, y):
    row = y // 16
    brick_edge = y % 16 == 0 or (x + (8 if row % 2 else 0)) % 32 == 0
    return (90, 90, 100, 255) if brick_edge else (170, 120 + (x * 7 + y * 3) % 20, 90, 255)


def coin_pixel(x, y):
    """A sheet of 8 frames of 32 x 32 in one row: a coin turning about its upright axis."""
    frame, fx, fy = x // 32, x % 32 - 15.5, y - 15.5
    half_width = 13.0 * abs(math.cos(frame / 8.0 * math.pi)) + 1.5
    inside = (fx / half_width) ** 2 + (fy / 13.0) ** 2 <= 1.0
    if not inside:
        return (0, 0, 0, 0)
    rim = (fx / half_width) ** 2 + (fy / 13.0) ** 2 > 0.6
    return (200, 140, 20, 255) if rim else (255, 215, 60, 255)


def heart_pixel(x, y):
    """A heart of 32 x 32, red, on transparent."""
    fx, fy = (x - 15.5) / 13.0, (15.5 - y) / 13.0 + 0.25
    inside = (fx * fx + fy * fy - 1.0) ** 3 - fx * fx * fy ** 3 <= 0.0
    return (220, 30, 50, 255) if inside else (0, 0, 0, 0)


def screen_pixel(x, y):
    return (20, 20, 30, 255)


# ---- glTF -----------------------------------------------------------------------------


class Gltf:
    """Collects one binary buffer and the JSON of a .glb file."""

    def __init__(self):
        self.bin = bytearray()
        self.doc = {"asset": {"version": "2.0", "generator": "Dravnix game data"}, "scene": 0,
                    "scenes": [{"nodes": []}], "nodes": [], "meshes": [], "materials": [],
                    "buffers": [], "bufferViews": [], "accessors": []}

    def view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        view = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target:
            view["target"] = target
        self.bin.extend(data)
        self.doc["bufferViews"].append(view)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, values, kind, component=5126, target=None, minmax=False):
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        code = {5126: "f", 5125: "I", 5121: "B"}[component]
        data = struct.pack("<%d%s" % (len(values), code), *values)
        acc = {"bufferView": self.view(data, target), "componentType": component,
               "count": len(values) // width, "type": kind}
        if minmax:
            acc["min"] = [min(values[i::width]) for i in range(width)]
            acc["max"] = [max(values[i::width]) for i in range(width)]
        self.doc["accessors"].append(acc)
        return len(self.doc["accessors"]) - 1

    def material(self, colour, texture=None, emissive=None, roughness=0.8, metallic=0.0):
        pbr = {"baseColorFactor": list(colour), "metallicFactor": metallic, "roughnessFactor": roughness}
        if texture is not None:
            pbr["baseColorTexture"] = {"index": texture}
        m = {"pbrMetallicRoughness": pbr}
        if emissive:
            m["emissiveFactor"] = list(emissive)
        self.doc["materials"].append(m)
        return len(self.doc["materials"]) - 1

    def texture(self, uri):
        d = self.doc
        d.setdefault("images", []).append({"uri": uri})
        d.setdefault("samplers", [{"magFilter": 9729, "minFilter": 9987, "wrapS": 10497, "wrapT": 10497}])
        d.setdefault("textures", []).append({"source": len(d["images"]) - 1, "sampler": 0})
        return len(d["textures"]) - 1

    def primitive(self, shape, material, joints=None, weights=None):
        positions, normals, uvs, indices = shape
        attributes = {"POSITION": self.accessor(positions, "VEC3", target=34962, minmax=True),
                      "NORMAL": self.accessor(normals, "VEC3", target=34962),
                      "TEXCOORD_0": self.accessor(uvs, "VEC2", target=34962)}
        if joints is not None:
            attributes["JOINTS_0"] = self.accessor(joints, "VEC4", 5121, target=34962)
            attributes["WEIGHTS_0"] = self.accessor(weights, "VEC4", target=34962)
        return {"attributes": attributes, "material": material,
                "indices": self.accessor(indices, "SCALAR", 5125, target=34963)}

    def node(self, root=True, **fields):
        self.doc["nodes"].append(fields)
        n = len(self.doc["nodes"]) - 1
        if root:
            self.doc["scenes"][0]["nodes"].append(n)
        return n

    def mesh(self, name, primitives):
        self.doc["meshes"].append({"name": name, "primitives": primitives})
        return len(self.doc["meshes"]) - 1

    def glb(self):
        while len(self.bin) % 4:
            self.bin.append(0)
        self.doc["buffers"] = [{"byteLength": len(self.bin)}]
        for key in [k for k, v in self.doc.items() if v == []]:
            del self.doc[key]
        text = json.dumps(self.doc, separators=(",", ":")).encode()
        text += b" " * (-len(text) % 4)
        body = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(self.bin), 0x004E4942) + \
            bytes(self.bin)
        return struct.pack("<III", 0x46546C67, 2, 12 + len(body)) + body


def box(low, high, uv_scale=1.0):
    """A box's 24 corners (a face's own normal each) and 12 triangles, faces out."""
    positions, normals, uvs, indices = [], [], [], []
    for axis in range(3):
        for side in (0, 1):
            normal = [0.0, 0.0, 0.0]
            normal[axis] = 1.0 if side else -1.0
            u_axis, v_axis = [a for a in range(3) if a != axis]
            base = len(positions) // 3
            for du, dv in ((0, 0), (1, 0), (1, 1), (0, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis] = high[axis] if side else low[axis]
                p[u_axis] = high[u_axis] if du else low[u_axis]
                p[v_axis] = high[v_axis] if dv else low[v_axis]
                positions += p
                normals += normal
                uvs += [p[u_axis] * uv_scale, -p[v_axis] * uv_scale]
            # The corners turn counter-clockwise about u x v, which is +X, -Y
            # and +Z: those faces keep their order, the others are reversed.
            outward = (side == 1) != (axis == 1)
            quad = [0, 1, 2, 0, 2, 3] if outward else [0, 2, 1, 0, 3, 2]
            indices += [base + i for i in quad]
    return positions, normals, uvs, indices


def octahedron(radius, height):
    tips = [(0.0, height, 0.0), (0.0, -height, 0.0)]
    ring = [(radius * math.cos(a * math.pi / 2), 0.0, radius * math.sin(a * math.pi / 2)) for a in range(4)]
    positions, normals, uvs, indices = [], [], [], []
    for t, tip in enumerate(tips):
        for i in range(4):
            a, b = ring[i], ring[(i + 1) % 4]
            tri = [tip, b, a] if t == 0 else [tip, a, b]
            e1 = [tri[1][k] - tri[0][k] for k in range(3)]
            e2 = [tri[2][k] - tri[0][k] for k in range(3)]
            n = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
            length = math.sqrt(sum(c * c for c in n))
            base = len(positions) // 3
            for p in tri:
                positions += list(p)
                normals += [c / length for c in n]
                uvs += [0.5, 0.5]
            indices += [base, base + 1, base + 2]
    return positions, normals, uvs, indices


def quaternion_x(degrees):
    h = math.radians(degrees) / 2.0
    return [math.sin(h), 0.0, 0.0, math.cos(h)]


# The level: a walled yard of 30 x 30 units, crates and a raised deck with a
# ramp, red hazard pads, lamp posts with point lights. Gems and the screen are
# models of their own, placed by the game.
LAMPS = [(-12, -12), (12, -12), (-12, 12), (12, 12), (0, -13), (0, 13), (-13, 0), (13, 0)]
LAMP_COLOURS = [(1.0, 0.6, 0.3), (0.4, 0.6, 1.0), (0.4, 1.0, 0.5), (1.0, 0.4, 0.8)]


def level():
    g = Gltf()
    floor_tex, wall_tex = g.texture("floor.png"), g.texture("wall.png")
    grass = g.material((1, 1, 1, 1), floor_tex)
    brick = g.material((1, 1, 1, 1), wall_tex)
    crate = g.material((0.75, 0.5, 0.25, 1))
    deck = g.material((0.5, 0.55, 0.6, 1))
    hazard = g.material((0.9, 0.1, 0.05, 1), emissive=(0.5, 0.0, 0.0))
    post = g.material((0.2, 0.2, 0.2, 1))
    lamp = g.material((1, 1, 0.8, 1), emissive=(1.0, 0.9, 0.6))
    parts = [(box((-15, -0.5, -15), (15, 0, 15), 0.5), grass)]
    for low, high in (((-15.5, 0, -15.5), (15.5, 2.5, -15)), ((-15.5, 0, 15), (15.5, 2.5, 15.5)),
                      ((-15.5, 0, -15), (-15, 2.5, 15)), ((15, 0, -15), (15.5, 2.5, 15))):
        parts.append((box(low, high, 0.5), brick))
    for x, z in ((6, -6), (7, -4), (-7, 5), (-5, 8), (9, 9)):
        parts.append((box((x - 0.5, 0, z - 0.5), (x + 0.5, 1, z + 0.5)), crate))
    # The deck: 6 x 6 at height 1.2 in the far left corner, a ramp up to it.
    parts.append((box((-14, 0, -14), (-8, 1.2, -8)), deck))
    ramp = box((-8, 0, -12), (-3, 0.2, -10))
    rp = ramp[0]
    for i in range(1, len(rp), 3):  # raise the ramp's top towards the deck
        if rp[i] > 0.1:
            rp[i] = 0.2 + 1.0 * (-3.0 - rp[i - 1]) / 5.0
    parts.append((ramp, deck))
    for x, z in ((5, 4), (-4, -5)):
        parts.append((box((x - 1, 0, z - 1), (x + 1, 0.05, z + 1)), hazard))
    for x, z in LAMPS:
        parts.append((box((x - 0.1, 0, z - 0.1), (x + 0.1, 2.2, z + 0.1)), post))
        parts.append((box((x - 0.25, 2.2, z - 0.25), (x + 0.25, 2.6, z + 0.25)), lamp))
    g.mesh("level", [g.primitive(shape, m) for shape, m in parts])
    g.node(mesh=0, name="level")
    lights = []
    for i, (x, z) in enumerate(LAMPS):
        lights.append({"type": "point", "color": list(LAMP_COLOURS[i % 4]), "intensity": 20.0, "range": 10.0})
        g.node(name="lamp%d" % i, translation=[x, 2.9, z], extensions={"KHR_lights_punctual": {"light": i}})
    g.doc["extensionsUsed"] = ["KHR_lights_punctual"]
    g.doc["extensions"] = {"KHR_lights_punctual": {"lights": lights}}
    return g.glb()


def screen():
    """A screen of 4 x 2.25 facing +Z on a dark frame, its picture material first."""
    g = Gltf()
    picture = g.material((1, 1, 1, 1), g.texture("screen.png"), emissive=(0.2, 0.2, 0.2))
    frame = g.material((0.1, 0.1, 0.1, 1))
    face = box((-2, 0, 0.0), (2, 2.25, 0.02))
    # Texture coordinates across the front face only: (0, 0) top left.
    pos, uv = face[0], face[2]
    for i in range(len(pos) // 3):
        uv[2 * i] = (pos[3 * i] + 2) / 4.0
        uv[2 * i + 1] = 1.0 - pos[3 * i + 1] / 2.25
    g.mesh("screen", [g.primitive(face, picture), g.primitive(box((-2.2, -0.2, -0.1), (2.2, 2.45, 0.0)), frame)])
    g.node(mesh=0, name="screen")
    return g.glb()


def gem():
    g = Gltf()
    yellow = g.material((1.0, 0.85, 0.1, 1), emissive=(0.4, 0.3, 0.0), roughness=0.3, metallic=0.5)
    g.mesh("gem", [g.primitive(octahedron(0.25, 0.4), yellow)])
    g.node(mesh=0, name="gem")
    return g.glb()


# The hero: boxes skinned rigidly to nine joints (hips at 0.9 above the feet).
JOINTS = [  # name, parent, offset from the parent (the hips' from the origin)
    ("hips", None, (0, 0.9, 0)), ("spine", 0, (0, 0.05, 0)), ("head", 1, (0, 0.6, 0)),
    ("arm.L", 1, (0.24, 0.5, 0)), ("arm.R", 1, (-0.24, 0.5, 0)),
    ("thigh.L", 0, (0.11, 0, 0)), ("shin.L", 5, (0, -0.44, 0)),
    ("thigh.R", 0, (-0.11, 0, 0)), ("shin.R", 7, (0, -0.44, 0))]
BODY = [  # joint, box low, box high (model space at rest), colour
    (1, (-0.18, 0.9, -0.11), (0.18, 1.5, 0.11), (0.15, 0.35, 0.85, 1)),
    (2, (-0.13, 1.52, -0.13), (0.13, 1.8, 0.13), (0.95, 0.75, 0.6, 1)),
    (2, (-0.08, 1.6, 0.13), (0.08, 1.66, 0.15), (0.1, 0.1, 0.1, 1)),  # the eyes' band: the face is +Z
    (3, (0.19, 0.85, -0.06), (0.3, 1.45, 0.06), (0.95, 0.75, 0.6, 1)),
    (4, (-0.3, 0.85, -0.06), (-0.19, 1.45, 0.06), (0.95, 0.75, 0.6, 1)),
    (5, (0.03, 0.47, -0.08), (0.19, 0.9, 0.08), (0.25, 0.25, 0.3, 1)),
    (6, (0.04, 0.0, -0.07), (0.18, 0.47, 0.1), (0.3, 0.2, 0.1, 1)),
    (7, (-0.19, 0.47, -0.08), (-0.03, 0.9, 0.08), (0.25, 0.25, 0.3, 1)),
    (8, (-0.18, 0.0, -0.07), (-0.04, 0.47, 0.1), (0.3, 0.2, 0.1, 1))]
# Each clip: name, length in seconds, and per joint a list of (time, degrees about X).
SWING = lambda amp, length, phase=0.0: [(length * i / 4.0, amp * math.sin(2 * math.pi * (i / 4.0 + phase)))
                                        for i in range(5)]
CLIPS = [
    ("idle", 2.0, {1: [(0, 0), (1, 3), (2, 0)], 3: [(0, 0), (1, -4), (2, 0)], 4: [(0, 0), (1, -4), (2, 0)]}),
    ("walk", 1.0, {3: SWING(25, 1.0), 4: SWING(25, 1.0, 0.5), 5: SWING(-25, 1.0), 7: SWING(-25, 1.0, 0.5),
                   6: [(0, 10), (0.25, 30), (0.5, 10), (0.75, 5), (1.0, 10)],
                   8: [(0, 10), (0.25, 5), (0.5, 10), (0.75, 30), (1.0, 10)]}),
    ("run", 0.6, {1: [(0, 12), (0.6, 12)], 3: SWING(50, 0.6), 4: SWING(50, 0.6, 0.5), 5: SWING(-50, 0.6),
                  7: SWING(-50, 0.6, 0.5), 6: [(0, 20), (0.15, 70), (0.3, 20), (0.45, 10), (0.6, 20)],
                  8: [(0, 20), (0.15, 10), (0.3, 20), (0.45, 70), (0.6, 20)]}),
    ("jump", 0.8, {3: [(0, 0), (0.2, -150), (0.8, -150)], 4: [(0, 0), (0.2, -150), (0.8, -150)],
                   5: [(0, 0), (0.2, -40), (0.8, -30)], 6: [(0, 0), (0.2, 60), (0.8, 40)],
                   7: [(0, 0), (0.2, -40), (0.8, -30)], 8: [(0, 0), (0.2, 60), (0.8, 40)]}),
]


def hero():
    g = Gltf()
    world = []
    for name, parent, offset in JOINTS:
        base = (0, 0, 0) if parent is None else world[parent]
        world.append(tuple(base[k] + offset[k] for k in range(3)))
    first = len(g.doc["nodes"])
    for j, (name, parent, offset) in enumerate(JOINTS):
        children = [first + c for c, (_, p, _) in enumerate(JOINTS) if p == j]
        fields = {"name": name, "translation": list(offset)}
        if children:
            fields["children"] = children
        g.node(root=parent is None, **fields)
    primitives = []
    for joint, low, high, colour in BODY:
        shape = box(low, high)
        n = len(shape[0]) // 3
        primitives.append(g.primitive(shape, g.material(colour), [joint, 0, 0, 0] * n, [1.0, 0.0, 0.0, 0.0] * n))
    g.mesh("hero", primitives)
    inverse = []
    for p in world:  # joints at rest are translations only
        inverse += [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p[0], -p[1], -p[2], 1]
    g.doc["skins"] = [{"joints": [first + j for j in range(len(JOINTS))],
                       "inverseBindMatrices": g.accessor(inverse, "MAT4"), "skeleton": first}]
    g.node(name="body", mesh=0, skin=0)
    animations = []
    for name, length, keys in CLIPS:
        samplers, channels = [], []
        for joint, track in sorted(keys.items()):
            times = [t for t, _ in track]
            values = []
            for _, degrees in track:
                values += quaternion_x(degrees)
            samplers.append({"input": g.accessor(times, "SCALAR", minmax=True),
                             "output": g.accessor(values, "VEC4"), "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": first + joint, "path": "rotation"}})
        animations.append({"name": name, "samplers": samplers, "channels": channels})
    g.doc["animations"] = animations
    return g.glb()


# ---- sounds ---------------------------------------------------------------------------

RATE = 22050


def wav(samples, rate=RATE):
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *[max(-32767, min(32767, int(s))) for s in samples]))
    return out.getvalue()


def tone(notes, amplitude=12000.0, rate=RATE, harmonics=(1.0, 0.3)):
    """Notes of (frequency, seconds), each with a short attack and an exponential decay."""
    out = []
    for hz, seconds in notes:
        n = int(seconds * rate)
        for i in range(n):
            t = i / rate
            env = min(1.0, t / 0.005) * math.exp(-4.0 * t / seconds)
            out.append(amplitude * env * sum(h * math.sin(2 * math.pi * hz * (k + 1) * t)
                                             for k, h in enumerate(harmonics)) / sum(harmonics))
    return out


def pick_sound():  # a rising chime, the sound of a gem picked
    return wav(tone([(880, 0.09), (1175, 0.09), (1568, 0.25)], 16000))


def jump_sound():
    n = int(0.2 * RATE)
    phase, out = 0.0, []
    for i in range(n):
        phase += 2 * math.pi * (300 + 600 * i / n) / RATE
        out.append(8000 * math.sin(phase) * (1 - i / n))
    return wav(out)


def hurt_sound():
    return wav(tone([(160, 0.3)], 12000, harmonics=(1.0, 0.6, 0.4)))


def hum_sound():  # a gem's hum: a whole number of periods at 330 and 495 Hz, so it loops cleanly
    n = RATE  # one second
    return wav([3000 * (math.sin(2 * math.pi * 330 * i / RATE) + 0.5 * math.sin(2 * math.pi * 495 * i / RATE))
                for i in range(n)])


def music_wav():
    """Sixteen seconds of a bass line and an arpeggio in A minor, 120 beats a minute."""
    rate = 22050
    chords = [(220.0, [440, 523.25, 659.25]), (174.61, [349.23, 440, 523.25]),
              (130.81, [392, 523.25, 659.25]), (196.0, [392, 493.88, 587.33])]
    out = [0.0] * (rate * 16)
    beat = rate // 2
    for bar in range(8):
        bass, arp = chords[bar % 4]
        for b in range(4):
            start = (bar * 4 + b) * beat
            for i in range(beat):
                t = i / rate
                out[start + i] += 5000 * math.exp(-3 * t) * math.sin(2 * math.pi * bass * t)
            for k in range(2):
                hz = arp[(b * 2 + k) % 3]
                s0 = start + k * beat // 2
                for i in range(beat // 2):
                    t = i / rate
                    out[s0 + i] += 3500 * math.exp(-6 * t) * math.sin(2 * math.pi * hz * t)
    return wav(out, rate)


# ---- videos and music, through ffmpeg ---------------------------------------------------


def ffmpeg(tool, args, out):
    subprocess.run([tool, "-v", "error", "-y"] + args + ["-bitexact", out], check=True)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out_dir = argv[1]
    tool = argv[argv.index("--ffmpeg") + 1] if "--ffmpeg" in argv else "ffmpeg"
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        music = os.path.join(tmp, "music.wav")
        with open(music, "wb") as f:
            f.write(music_wav())
        ffmpeg(tool, ["-i", music, "-c:a", "libvorbis", "-q:a", "2", "-map_metadata", "-1"],
               os.path.join(tmp, "music.ogg"))
        # The title: a zoom into a fractal, in Microsoft Video 1 (ffmpeg's Cinepak
        # encoder takes seconds a frame of it); the level's screen: a test card
        # in Cinepak. Windows and Wine decode both.
        ffmpeg(tool, ["-f", "lavfi", "-i", "mandelbrot=size=320x240:rate=15", "-t", "4", "-c:v", "msvideo1",
                      "-pix_fmt", "rgb555le"], os.path.join(tmp, "title.avi"))
        ffmpeg(tool, ["-f", "lavfi", "-i", "testsrc=size=256x144:rate=10", "-t", "5", "-c:v", "cinepak"],
               os.path.join(tmp, "screen.avi"))
        read = lambda name: open(os.path.join(tmp, name), "rb").read()
        archives = {
            "level.zip": {"level.glb": level(), "screen.glb": screen(), "hero.glb": hero(), "gem.glb": gem(),
                          "floor.png": png(128, 128, floor_pixel), "wall.png": png(64, 64, wall_pixel),
                          "screen.png": png(4, 4, screen_pixel)},
            "hud.zip": {"coin.png": png(256, 32, coin_pixel), "heart.png": png(32, 32, heart_pixel)},
            "sound.zip": {"pick.wav": pick_sound(), "jump.wav": jump_sound(), "hurt.wav": hurt_sound(),
                          "hum.wav": hum_sound(), "music.ogg": read("music.ogg")},
            "video.zip": {"title.avi": read("title.avi"), "screen.avi": read("screen.avi")},
        }
    for name, members in archives.items():
        with zipfile.ZipFile(os.path.join(out_dir, name), "w", zipfile.ZIP_DEFLATED) as z:
            for member, data in sorted(members.items()):
                info = zipfile.ZipInfo(member, date_time=(2026, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
