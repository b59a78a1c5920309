#!/usr/bin/env python3
"""Independent answers about a glTF level for the world viewer's tests, from
the file and geometry alone (none of the engine's code): the triangles come
from gltf_pose.py's reading of glTF 2.0 at rest (the default scene, every
node placed by its global transform), the view volume's planes and the
ray-triangle test from world_reference.py. Standard library only.

  level_reference.py inview FILE EX,EY,EZ,TX,TY,TZ,FOVY WIDTH HEIGHT NEAR FAR
      the glTF nodes with a triangle corner inside the camera's view volume
      by a margin (1e-4 of the eye's distance to the target, inside every one
      of its six planes), one line: "nodes in view: 3 7 12"
  level_reference.py ray FILE OX,OY,OZ,DX,DY,DZ [OX,OY,OZ,DX,DY,DZ ...]
      the nearest hit of each ray over every triangle of the file (both
      sides, from distance 0, along the normalised direction), a line each:
      "distance D point X Y Z normal X Y Z margin M" (the normal facing the
      ray's origin; M how far the answer is from changing: the hit point's
      distance to its triangle's edges, or to a triangle nearly as near) or
      "no hit margin M" (how near the ray passed to a triangle)

The camera is the viewer's: eye E looking at target T, +Y up, vertical field
of view FOVY degrees, aspect WIDTH / HEIGHT, near and far planes as the viewer
prints them (world_reference.py's camera_planes: the near plane where
clip-space z = -w).
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gltf_pose  # noqa: E402
from world_reference import camera_planes, dot, length, nearest, sub, unit  # noqa: E402


def numbers(text, count):
    values = [float(v) for v in text.split(',')]
    if len(values) != count or not all(math.isfinite(v) for v in values):
        raise ValueError('%s: expected %d finite numbers' % (text, count))
    return values


def triangles_of(path, nodes=None):
    corners = gltf_pose.posed_vertices(path, -1, 0.0, nodes=nodes)
    return [tuple(corners[i:i + 3]) for i in range(0, len(corners) - 2, 3)]


def inview(path, camera, width, height, near, far):
    c = numbers(camera, 7)
    eye, target = tuple(c[0:3]), tuple(c[3:6])
    planes = camera_planes(eye, target, c[6], width / height, near, far)
    margin = 1e-4 * length(sub(target, eye))
    nodes = []
    tris = triangles_of(path, nodes)
    seen = set()
    for tri, node in zip(tris, nodes):
        if node in seen:
            continue
        if any(all(dot(n, p) - d > margin for n, d in planes) for p in tri):
            seen.add(node)
    print('nodes in view:' + ''.join(' %d' % n for n in sorted(seen)))


def ray(path, texts):
    tris = triangles_of(path)
    for text in texts:
        r = numbers(text, 6)
        o, d = tuple(r[0:3]), unit(tuple(r[3:6]))
        answer, margin = nearest(o, d, tris)
        if answer is None:
            print('no hit margin %.9g' % margin)
            continue
        t, _, n = answer
        p = tuple(o[i] + d[i] * t for i in range(3))
        print('distance %.9g point %.9g %.9g %.9g normal %.9g %.9g %.9g margin %.9g' %
              ((t,) + p + tuple(n) + (margin,)))


def main(argv):
    try:
        if len(argv) == 8 and argv[1] == 'inview':
            inview(argv[2], argv[3], float(argv[4]), float(argv[5]), float(argv[6]), float(argv[7]))
        elif len(argv) >= 4 and argv[1] == 'ray':
            ray(argv[2], argv[3:])
        else:
            sys.stderr.write(__doc__)
            return 2
    except (ValueError, gltf_pose.Unreadable) as e:
        sys.stderr.write('%s\n' % e)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
