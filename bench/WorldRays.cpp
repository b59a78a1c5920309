// Ray query speed on a generated city: the triangle tree against a
// brute-force loop over the same triangles, natively, on one thread.
// bench/world.sh builds and runs it and prints the ratio.
//
// The city: a 100 x 100 grid of buildings (10,000 objects) on a ground of two
// triangles, each building a box 8 x 8 units on a 12-unit grid, 5 to 60 high,
// its four walls cut into 5 x 5 panels: 202 triangles a building, 2,020,002
// in all. The rays: a third from street level along the streets and across
// them, a third down from above the roofs, a third from anywhere to anywhere
// in the city's box; the same generator, the same rays, in every run.
//
//   WorldRays [TREE_RAYS [BRUTE_RAYS]]
// prints "name value" lines: triangles, build seconds, the tree's rays per
// second, the loop's rays per second, and how many of the loop's rays the
// tree answered differently (it must be 0).
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <vector>

#include "dvCTriangleTree.h"

namespace {

uint32_t g_Seed = 41;
float Random01() {
  g_Seed = g_Seed * 1664525u + 1013904223u;
  return (g_Seed >> 8) * (1.0f / 16777216.0f);
}

dvCVector3 V(float x, float y, float z) {
  dvCVector3 v = {x, y, z};
  return v;
}

void Quad(std::vector<dvCVector3>* out, dvCVector3 a, dvCVector3 b, dvCVector3 c, dvCVector3 d) {
  out->push_back(a), out->push_back(b), out->push_back(c);
  out->push_back(a), out->push_back(c), out->push_back(d);
}

// One wall from corner p along u (width) and up to height h, in n x n panels.
void Wall(std::vector<dvCVector3>* out, dvCVector3 p, dvCVector3 u, float h, int n) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const float s0 = (float)i / n, s1 = (float)(i + 1) / n, t0 = h * j / n, t1 = h * (j + 1) / n;
      Quad(out, V(p.x + u.x * s0, p.y + t0, p.z + u.z * s0), V(p.x + u.x * s1, p.y + t0, p.z + u.z * s1),
           V(p.x + u.x * s1, p.y + t1, p.z + u.z * s1), V(p.x + u.x * s0, p.y + t1, p.z + u.z * s0));
    }
}

const int kGrid = 100;
const float kPitch = 12.0f, kSide = 8.0f, kSize = kGrid * kPitch;

std::vector<dvCVector3> City() {
  std::vector<dvCVector3> corners;
  corners.reserve(3 * 2100000);
  Quad(&corners, V(0, 0, 0), V(kSize, 0, 0), V(kSize, 0, kSize), V(0, 0, kSize));
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      const float x = i * kPitch + 2, z = j * kPitch + 2, h = 5 + 55 * Random01();
      Wall(&corners, V(x, 0, z), V(kSide, 0, 0), h, 5);
      Wall(&corners, V(x + kSide, 0, z), V(0, 0, kSide), h, 5);
      Wall(&corners, V(x + kSide, 0, z + kSide), V(-kSide, 0, 0), h, 5);
      Wall(&corners, V(x, 0, z + kSide), V(0, 0, -kSide), h, 5);
      Quad(&corners, V(x, h, z), V(x + kSide, h, z), V(x + kSide, h, z + kSide), V(x, h, z + kSide));
    }
  return corners;
}

struct Ray {
  dvCVector3 o, d;
};

std::vector<Ray> Rays(uint32_t count) {
  std::vector<Ray> rays(count);
  for (uint32_t k = 0; k < count; ++k) {
    Ray& r = rays[k];
    const float a = Random01() * 6.2831853f;
    switch (k % 3) {
      case 0:  // in a street, level or nearly, any heading
        r.o = V(1 + 12 * floorf(Random01() * kGrid), 1 + 20 * Random01(), kSize * Random01());
        if (k & 4) r.o = V(r.o.z, r.o.y, r.o.x);
        r.d = V(cosf(a), 0.2f * (Random01() - 0.5f), sinf(a));
        break;
      case 1:  // down from above the roofs
        r.o = V(kSize * Random01(), 80 + 40 * Random01(), kSize * Random01());
        r.d = V(0.5f * cosf(a), -1, 0.5f * sinf(a));
        break;
      default:  // anywhere to anywhere
        r.o = V(kSize * Random01(), 70 * Random01(), kSize * Random01());
        r.d = V(kSize * Random01() - r.o.x, 70 * Random01() - r.o.y, kSize * Random01() - r.o.z);
    }
  }
  return rays;
}

// The baseline: every triangle, the same two-sided test, the nearest kept.
bool BruteForce(const std::vector<dvCVector3>& corners, const Ray& ray, float* distance) {
  const double l = sqrt((double)ray.d.x * ray.d.x + (double)ray.d.y * ray.d.y + (double)ray.d.z * ray.d.z);
  const float d[3] = {(float)(ray.d.x / l), (float)(ray.d.y / l), (float)(ray.d.z / l)};
  float best = INFINITY;
  for (size_t i = 0; i + 2 < corners.size(); i += 3) {
    const dvCVector3 &a = corners[i], &b = corners[i + 1], &c = corners[i + 2];
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (det == 0.0f) continue;
    const float f = 1.0f / det;
    const float s[3] = {ray.o.x - a.x, ray.o.y - a.y, ray.o.z - a.z};
    const float u = f * (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]);
    if (u < 0.0f || u > 1.0f) continue;
    const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const float v = f * (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]);
    if (v < 0.0f || u + v > 1.0f) continue;
    const float t = f * (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]);
    if (t >= 0.0f && t < best) best = t;
  }
  *distance = best;
  return best != INFINITY;
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t treeRays = argc > 1 ? (uint32_t)atoi(argv[1]) : 1000000;
  const uint32_t bruteRays = argc > 2 ? (uint32_t)atoi(argv[2]) : 150;
  const std::vector<dvCVector3> corners = City();
  const uint32_t numTriangles = (uint32_t)(corners.size() / 3);

  dvCTriangleTree tree;
  tree.Clear();
  double start = Seconds();
  if (!tree.Build(corners.data(), (uint32_t)corners.size(), nullptr, numTriangles)) return 1;
  const double buildSeconds = Seconds() - start;

  const std::vector<Ray> rays = Rays(treeRays);
  uint32_t hits = 0;
  start = Seconds();
  for (const Ray& r : rays) {
    dvCRayHit hit;
    hits += tree.CastRay(r.o, r.d, INFINITY, &hit) ? 1 : 0;
  }
  const double treeSeconds = Seconds() - start;

  // The loop's rays are spread over the same list.
  uint32_t differ = 0;
  const uint32_t stride = bruteRays ? treeRays / bruteRays : 1;
  start = Seconds();
  std::vector<float> brute(bruteRays);
  for (uint32_t k = 0; k < bruteRays; ++k) {
    float distance;
    BruteForce(corners, rays[(size_t)k * stride], &distance);
    brute[k] = distance;
  }
  const double bruteSeconds = Seconds() - start;
  for (uint32_t k = 0; k < bruteRays; ++k) {
    dvCRayHit hit;
    const bool got = tree.CastRay(rays[(size_t)k * stride].o, rays[(size_t)k * stride].d, INFINITY, &hit);
    if (got != (brute[k] != INFINITY) || (got && fabsf(hit.Distance - brute[k]) > 1e-4f * kSize)) ++differ;
  }

  printf("triangles %u\n", tree.NumTriangles);
  printf("nodes %u\n", tree.NumNodes);
  printf("depth %u\n", tree.Depth);
  printf("build_seconds %.3f\n", buildSeconds);
  printf("tree_rays %u\n", treeRays);
  printf("tree_hits %u\n", hits);
  printf("tree_rays_per_second %.0f\n", treeRays / treeSeconds);
  printf("brute_rays %u\n", bruteRays);
  printf("brute_rays_per_second %.2f\n", bruteRays / bruteSeconds);
  printf("differ %u\n", differ);
  tree.Shutdown();
  return differ ? 1 : 0;
}
