#!/usr/bin/env python3
"""Independent answers for the world tests, from geometry alone (none of the
engine's code): which triangle a ray meets first, and which bounds lie
outside a camera's view volume.

  world_reference.py rays OUT      triangle sets, rays, and each ray's nearest hit
  world_reference.py frustum OUT   cameras, their six planes, spheres and boxes

Both files are text, one record per line, every number written so that a
32-bit float reads it back exactly (the engine's inputs are those floats);
the answers are computed from them in double precision.

Rays: every triangle is tested by Moller and Trumbore's ray-triangle test
(both sides, hits from distance 0), the distance measured along the
normalised direction. Each answer carries a margin: how far (world units)
the answer is from changing - the hit point's distance to its triangle's
nearest edge, the gap to the next hit, or for a miss how near the ray passed
to a triangle. The test compares answers whose margin is clear of rounding.

Frustum: a camera at eye looking at target with +Y up, vertical field of
view fovy (degrees), aspect width / height, near n and far f, as Direct3D's
left-handed perspective projection builds it. Its view volume's six planes
are the sides through the eye at the half angles (tan(fovy / 2) up and down,
aspect times that across), the far plane at distance f, and the near plane
where clip-space z = -w: for that projection, z_clip = f (z - n) / (f - n)
and w = z, so z >= -w at z = f n / (2 f - n). A sphere or box is outside
when it lies wholly on the outer side of one plane.
"""
import math
import random
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def fmt(x):
    return repr(f32(x))


def sub(a, b): return (a[0] - b[0], a[1] - b[1], a[2] - b[2])
def add(a, b): return (a[0] + b[0], a[1] + b[1], a[2] + b[2])
def mul(a, s): return (a[0] * s, a[1] * s, a[2] * s)
def dot(a, b): return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
def cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
def length(a): return math.sqrt(dot(a, a))
def unit(a): return mul(a, 1.0 / length(a))


def vec32(v): return tuple(f32(c) for c in v)


# ---- rays ---------------------------------------------------------------

def box_triangles(lo, hi):
    """The 12 triangles of an axis-aligned box (6 faces, 2 each)."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    quads = [
        ((x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)),  # top
        ((x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)),  # bottom
        ((x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)),
        ((x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)),
        ((x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)),
        ((x1, y0, z0), (x1, y0, z1), (x1, y1, z1), (x1, y1, z0)),
    ]
    out = []
    for a, b, c, d in quads:
        out.append((a, b, c))
        out.append((a, c, d))
    return out


def city(rng):
    """A ground and a grid of buildings of random heights, sharing edges."""
    tris = [((-50, 0, -50), (50, 0, -50), (50, 0, 50)), ((-50, 0, -50), (50, 0, 50), (-50, 0, 50))]
    for i in range(16):
        for j in range(16):
            x, z = -48 + i * 6, -48 + j * 6
            h = rng.choice([2, 4, 8, 16, 24]) + rng.random() * 3
            tris += box_triangles((x, 0, z), (x + 4, h, z + 4))
    return tris


def soup(rng):
    """Random triangles of many sizes and slants in a 100-unit cube, with
    degenerate ones mixed in (repeated and collinear corners)."""
    tris = []
    for n in range(2500):
        size = 10 ** rng.uniform(-1.5, 1.2)
        a = (rng.uniform(-50, 50), rng.uniform(-50, 50), rng.uniform(-50, 50))
        b = add(a, (rng.gauss(0, size), rng.gauss(0, size), rng.gauss(0, size)))
        c = add(a, (rng.gauss(0, size), rng.gauss(0, size), rng.gauss(0, size)))
        tris.append((a, b, c))
        if n % 100 == 0:
            tris.append((a, a, b))
            m = (2 * int(a[0]), 2 * int(a[1]), 2 * int(a[2]))
            tris.append(((int(a[0]), int(a[1]), int(a[2])), m,
                         (3 * int(a[0]), 3 * int(a[1]), 3 * int(a[2]))))
    return tris


def point_segment_distance(p, a, b):
    ab = sub(b, a)
    t = dot(sub(p, a), ab) / dot(ab, ab)
    t = max(0.0, min(1.0, t))
    return length(sub(p, add(a, mul(ab, t))))


def ray_triangle(o, d, tri):
    """Moller-Trumbore in double: (t, u, v) or None; both sides, t >= 0."""
    a, b, c = tri
    e1, e2 = sub(b, a), sub(c, a)
    p = cross(d, e2)
    det = dot(e1, p)
    if det == 0.0:
        return None
    inv = 1.0 / det
    s = sub(o, a)
    u = dot(s, p) * inv
    if u < 0.0 or u > 1.0:
        return None
    q = cross(s, e1)
    v = dot(d, q) * inv
    if v < 0.0 or u + v > 1.0:
        return None
    t = dot(e2, q) * inv
    if t < 0.0:
        return None
    return t, u, v


def plane_miss_distance(o, d, tri):
    """How near the ray passes to a triangle it misses: the distance from
    where it crosses the triangle's plane to the triangle's edges."""
    a, b, c = tri
    n = cross(sub(b, a), sub(c, a))
    denom = dot(n, d)
    if denom == 0.0 or length(n) == 0.0:
        return math.inf
    t = dot(n, sub(a, o)) / denom
    if t < 0.0:
        return math.inf
    p = add(o, mul(d, t))
    return min(point_segment_distance(p, a, b), point_segment_distance(p, b, c),
               point_segment_distance(p, c, a))


def nearest(o, d, tris):
    hits = []
    for i, tri in enumerate(tris):
        h = ray_triangle(o, d, tri)
        if h:
            hits.append((h[0], i, h[1], h[2]))
    hits.sort()
    if not hits:
        margin = min(plane_miss_distance(o, d, tri) for tri in tris)
        return None, margin
    t, i, u, v = hits[0]
    a, b, c = tris[i]
    p = add(o, mul(d, t))
    margin = min(point_segment_distance(p, a, b), point_segment_distance(p, b, c),
                 point_segment_distance(p, c, a))
    # A triangle missed by a hair nearer than the hit could be taken by
    # rounding: the hit's margin is also how near the ray came to those.
    for j, tri in enumerate(tris):
        if j == i:
            continue
        pm = plane_miss_distance(o, d, tri)
        if pm < margin:
            a2, b2, c2 = tri
            n2 = cross(sub(b2, a2), sub(c2, a2))
            denom = dot(n2, d)
            if denom != 0.0 and dot(n2, sub(a2, o)) / denom < t:
                margin = pm
    prim = i
    if len(hits) > 1 and hits[1][0] - t < 1e-6 * max(1.0, t):
        prim = -1  # two triangles at the same distance: either is right
    n = unit(cross(sub(b, a), sub(c, a)))
    if dot(n, d) > 0:
        n = mul(n, -1.0)
    return (t, prim, n), margin


def rays(out):
    rng = random.Random(41)
    sets = [("city", city(rng)), ("soup", soup(rng))]
    with open(out, 'w') as f:
        for name, tris in sets:
            tris = [tuple(vec32(p) for p in tri) for tri in tris]
            f.write('set %s %d\n' % (name, len(tris)))
            for tri in tris:
                f.write(' '.join(fmt(c) for p in tri for c in p) + '\n')
            good = [t for t in tris if length(cross(sub(t[1], t[0]), sub(t[2], t[0]))) > 0]
            cases = []
            for k in range(400):
                kind = k % 4
                if kind == 0:  # from anywhere to anywhere
                    o = (rng.uniform(-70, 70), rng.uniform(-5, 60), rng.uniform(-70, 70))
                    d = (rng.gauss(0, 1), rng.gauss(0, 1), rng.gauss(0, 1))
                elif kind == 1:  # at a point inside a triangle
                    tri = rng.choice(good)
                    u, v = rng.random(), rng.random()
                    if u + v > 1:
                        u, v = 1 - u, 1 - v
                    target = add(tri[0], add(mul(sub(tri[1], tri[0]), u), mul(sub(tri[2], tri[0]), v)))
                    o = (rng.uniform(-70, 70), rng.uniform(0, 60), rng.uniform(-70, 70))
                    d = sub(target, o)
                elif kind == 2:  # along an axis, with exact zero components
                    o = (rng.uniform(-60, 60), rng.uniform(0.5, 40), rng.uniform(-60, 60))
                    axis = rng.randrange(3)
                    d = [0.0, 0.0, 0.0]
                    d[axis] = rng.choice([-1.0, 1.0]) * rng.choice([1.0, 0.001, 250.0])
                else:  # from far outside, lengths far from 1
                    o = (rng.uniform(-300, 300), rng.uniform(50, 300), rng.uniform(-300, 300))
                    d = mul(sub((rng.uniform(-40, 40), 0, rng.uniform(-40, 40)), o), rng.choice([1e-3, 1.0, 1e3]))
                o, d = vec32(o), vec32(d)
                answer, margin = nearest(o, unit(d), tris)
                head = ' '.join(fmt(c) for c in o + d)
                if answer is None:
                    cases.append('ray %s miss %r' % (head, margin))
                else:
                    t, prim, n = answer
                    cases.append('ray %s hit %d %r %r %r %r %r' % (head, prim, t, n[0], n[1], n[2], margin))
            f.write('rays %d\n' % len(cases))
            f.write('\n'.join(cases) + '\n')


# ---- frustum -------------------------------------------------------------

def camera_planes(eye, target, fovy, aspect, near, far):
    """Six planes (n, d), unit n pointing inside: inside when n . p >= d."""
    fwd = unit(sub(target, eye))
    right = unit(cross(fwd, (0.0, 1.0, 0.0)))
    up = cross(right, fwd)
    ty = math.tan(math.radians(fovy) / 2)
    tx = ty * aspect
    planes = []
    for edge, across in ((add(fwd, mul(right, tx)), up), (add(fwd, mul(right, -tx)), up),
                         (add(fwd, mul(up, ty)), right), (add(fwd, mul(up, -ty)), right)):
        n = unit(cross(edge, across))
        if dot(n, fwd) < 0:
            n = mul(n, -1.0)
        planes.append((n, dot(n, eye)))
    clip_near = far * near / (2 * far - near)
    planes.append((fwd, dot(fwd, add(eye, mul(fwd, clip_near)))))
    back = mul(fwd, -1.0)
    planes.append((back, dot(back, add(eye, mul(fwd, far)))))
    return planes


def classify(distances_lo, distances_hi):
    """From each plane's lowest and highest signed distance of the shape:
    0 outside, 1 crossing, 2 inside; and the margin to the nearest change."""
    result = 2
    for lo, hi in zip(distances_lo, distances_hi):
        if hi < 0:
            result = 0
            break
        if lo < 0:
            result = 1
    margin = min(min(abs(lo), abs(hi)) for lo, hi in zip(distances_lo, distances_hi))
    return result, margin


def frustum(out):
    rng = random.Random(42)
    with open(out, 'w') as f:
        for cam in range(12):
            eye = vec32((rng.uniform(-50, 50), rng.uniform(0, 30), rng.uniform(-50, 50)))
            target = vec32((rng.uniform(-50, 50), rng.uniform(-5, 20), rng.uniform(-50, 50)))
            fovy = f32(rng.choice([30.0, 60.0, 73.74, 100.0]))
            aspect = f32(rng.choice([1.0, 1.25, 16 / 9.0]))
            near = f32(rng.choice([0.1, 1.0, 5.0]))
            far = f32(rng.choice([100.0, 256.0, 1024.0]))
            planes = camera_planes(eye, target, fovy, aspect, near, far)
            f.write('camera %s %s %s %s %s\n' % (' '.join(fmt(c) for c in eye + target),
                                               fmt(fovy), fmt(aspect), fmt(near), fmt(far)))
            for n, d in planes:
                f.write('plane %r %r %r %r\n' % (n[0], n[1], n[2], d))
            fwd = unit(sub(target, eye))
            shapes = []
            for k in range(300):
                # Mostly around the view volume, some far off, some at the eye.
                dist = rng.choice([rng.uniform(-10, 10), rng.uniform(0, far * 0.6), rng.uniform(0, far * 1.3)])
                centre = add(add(eye, mul(fwd, dist)),
                             (rng.gauss(0, 10 + dist), rng.gauss(0, 10 + dist), rng.gauss(0, 10 + dist)))
                centre = vec32(centre)
                if k % 2 == 0:
                    r = f32(10 ** rng.uniform(-2, 1.5))
                    lo = [dot(n, centre) - d - r for n, d in planes]
                    hi = [dot(n, centre) - d + r for n, d in planes]
                    result, margin = classify(lo, hi)
                    shapes.append('sphere %s %s %d %r' % (' '.join(fmt(c) for c in centre), fmt(r), result, margin))
                else:
                    half = [10 ** rng.uniform(-2, 1.5) for _ in range(3)]
                    bmin = vec32(sub(centre, half))
                    bmax = vec32(add(centre, half))
                    lo, hi = [], []
                    for n, d in planes:
                        corners = [dot(n, (x, y, z)) - d for x in (bmin[0], bmax[0])
                                   for y in (bmin[1], bmax[1]) for z in (bmin[2], bmax[2])]
                        lo.append(min(corners))
                        hi.append(max(corners))
                    result, margin = classify(lo, hi)
                    shapes.append('box %s %d %r' % (' '.join(fmt(c) for c in bmin + bmax), result, margin))
            f.write('\n'.join(shapes) + '\n')


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] not in ('rays', 'frustum'):
        sys.exit(__doc__)
    {'rays': rays, 'frustum': frustum}[sys.argv[1]](sys.argv[2])
