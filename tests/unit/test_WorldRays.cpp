// Rays and the walking body on a triangle tree: every ray's nearest hit
// against the independent answers of tools/world_reference.py (Moller and
// Trumbore in double over the same triangles); bad input; a body walked up
// stairs, dropped on them and pushed along walls, against hand-worked ends.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dvCTriangleTree.h"
#include "dvCWalkingBody.h"
#include "dvDeviceFixture.h"

namespace {

struct RayCase {
  float o[3], d[3];
  bool hit;
  int primitive;  // -1: two triangles at the same distance, either is right
  double distance, normal[3], margin;
};

struct TriangleSet {
  std::string name;
  std::vector<dvCVector3> corners;  // three per triangle
  std::vector<RayCase> rays;
};

std::vector<TriangleSet> ReadRaySets() {
  std::vector<TriangleSet> sets;
  FILE* file = fopen(DV_GENERATED_DIR "/world-rays.txt", "r");
  if (!file) return sets;
  char word[32], name[64];
  unsigned count;
  while (fscanf(file, "%31s", word) == 1) {
    if (!strcmp(word, "set") && fscanf(file, "%63s %u", name, &count) == 2) {
      sets.push_back(TriangleSet());
      sets.back().name = name;
      for (unsigned i = 0; i < 3 * count; ++i) {
        dvCVector3 p;
        if (fscanf(file, "%f %f %f", &p.x, &p.y, &p.z) != 3) break;
        sets.back().corners.push_back(p);
      }
    } else if (!strcmp(word, "ray") && !sets.empty()) {
      RayCase c = {};
      char kind[8];
      if (fscanf(file, "%f %f %f %f %f %f %7s", &c.o[0], &c.o[1], &c.o[2], &c.d[0], &c.d[1],
                 &c.d[2], kind) != 7)
        break;
      c.hit = !strcmp(kind, "hit");
      if (c.hit && fscanf(file, "%d %lf %lf %lf %lf %lf", &c.primitive, &c.distance, &c.normal[0],
                          &c.normal[1], &c.normal[2], &c.margin) != 6)
        break;
      if (!c.hit && fscanf(file, "%lf", &c.margin) != 1) break;
      sets.back().rays.push_back(c);
    } else if (!strcmp(word, "rays")) {
      if (fscanf(file, "%u", &count) != 1) break;
    }
  }
  fclose(file);
  return sets;
}

dvCVector3 V(float x, float y, float z) {
  dvCVector3 v = {x, y, z};
  return v;
}

}  // namespace

TEST(TriangleTree, EveryRayMeetsWhatTheIndependentTestMeets) {
  const std::vector<TriangleSet> sets = ReadRaySets();
  ASSERT_EQ(sets.size(), 2u) << "world-rays.txt missing or short";
  for (const TriangleSet& set : sets) {
    dvCTriangleTree tree;
    tree.Clear();
    const uint32_t numTriangles = (uint32_t)set.corners.size() / 3;
    ASSERT_TRUE(tree.Build(set.corners.data(), (uint32_t)set.corners.size(), nullptr, numTriangles));
    const dvCBounds& b = tree.Bounds;
    const double size = sqrt((double)(b.Max.x - b.Min.x) * (b.Max.x - b.Min.x) +
                             (double)(b.Max.y - b.Min.y) * (b.Max.y - b.Min.y) +
                             (double)(b.Max.z - b.Min.z) * (b.Max.z - b.Min.z));
    const double tolerance = 1e-4 * size;
    uint32_t compared = 0, hits = 0;
    double worst = 0;
    for (size_t i = 0; i < set.rays.size(); ++i) {
      const RayCase& c = set.rays[i];
      if (c.margin < tolerance) continue;  // rounding could take either side
      ++compared;
      dvCRayHit hit;
      const bool got = tree.CastRay(V(c.o[0], c.o[1], c.o[2]), V(c.d[0], c.d[1], c.d[2]), INFINITY, &hit);
      ASSERT_EQ(got, c.hit) << set.name << " ray " << i;
      if (!got) continue;
      ++hits;
      if (c.primitive >= 0) {
        EXPECT_EQ(hit.Primitive, (uint32_t)c.primitive) << set.name << " ray " << i;
      }
      EXPECT_NEAR(hit.Distance, c.distance, tolerance) << set.name << " ray " << i;
      worst = fmax(worst, fabs(hit.Distance - c.distance));
      const double cosine = hit.Normal.x * c.normal[0] + hit.Normal.y * c.normal[1] + hit.Normal.z * c.normal[2];
      EXPECT_GT(cosine, 0.9999) << set.name << " ray " << i;
      // The point lies where the distance says along the normalised direction.
      const double dl = sqrt((double)c.d[0] * c.d[0] + (double)c.d[1] * c.d[1] + (double)c.d[2] * c.d[2]);
      EXPECT_NEAR(hit.Point.x, c.o[0] + c.distance * c.d[0] / dl, tolerance);
      EXPECT_NEAR(hit.Point.y, c.o[1] + c.distance * c.d[1] / dl, tolerance);
      EXPECT_NEAR(hit.Point.z, c.o[2] + c.distance * c.d[2] / dl, tolerance);
    }
    // Nearly every ray is clear of rounding, and both answers are common.
    EXPECT_GE(compared, set.rays.size() * 95 / 100) << set.name;
    EXPECT_GT(hits, compared / 4) << set.name;
    EXPECT_LT(hits, compared) << set.name;
    printf("%s: %u triangles (%u left out), %u nodes, depth %u; %u of %zu rays compared, "
           "%u hits, largest distance error %.3g (size %.1f)\n",
           set.name.c_str(), tree.NumTriangles, tree.NumLeftOut, tree.NumNodes, tree.Depth, compared,
           set.rays.size(), hits, worst, size);
    tree.Shutdown();
  }
}

TEST(TriangleTree, MaxDistanceAndBothSides) {
  // One triangle in the plane z = 5, facing +z by its corner order.
  const dvCVector3 corners[3] = {V(-1, -1, 5), V(1, -1, 5), V(0, 1, 5)};
  dvCTriangleTree tree;
  tree.Clear();
  ASSERT_TRUE(tree.Build(corners, 3, nullptr, 1));
  dvCRayHit hit;
  ASSERT_TRUE(tree.CastRay(V(0, 0, 0), V(0, 0, 3), INFINITY, &hit));
  EXPECT_FLOAT_EQ(hit.Distance, 5.0f);
  EXPECT_FLOAT_EQ(hit.Normal.z, -1.0f);  // turned to face the ray's origin
  ASSERT_TRUE(tree.CastRay(V(0, 0, 9), V(0, 0, -1), INFINITY, &hit));
  EXPECT_FLOAT_EQ(hit.Distance, 4.0f);
  EXPECT_FLOAT_EQ(hit.Normal.z, 1.0f);
  EXPECT_TRUE(tree.CastRay(V(0, 0, 0), V(0, 0, 1), 5.0f, &hit));
  EXPECT_FALSE(tree.CastRay(V(0, 0, 0), V(0, 0, 1), 4.999f, &hit));
  EXPECT_FALSE(tree.CastRay(V(0, 0, 0), V(0, 0, -1), INFINITY, &hit));
  // Along the plane of the tree's box's side x = -1, with a direction whose
  // x is exactly 0: the face counts as inside, and the corner edge is hit.
  ASSERT_TRUE(tree.CastRay(V(-1, -1, 0), V(0, 0, 1), INFINITY, &hit));
  EXPECT_FLOAT_EQ(hit.Distance, 5.0f);
  EXPECT_FALSE(tree.CastRay(V(-1.0001f, -1, 0), V(0, 0, 1), INFINITY, &hit));
  tree.Shutdown();
}

// Bad rays and bad triangle sets: an error line and false, or a documented
// leaving-out, and the tree still answers.
TEST(TriangleTree, BadInputGivesAnErrorLineOrIsLeftOut) {
  const float nan = NAN;
  const dvCVector3 corners[] = {
      V(0, 0, 0), V(1, 0, 0), V(0, 1, 0),      // good
      V(0, 0, 0), V(0, 0, 0), V(1, 1, 1),      // repeated corner
      V(0, 0, 0), V(1, 1, 1), V(2, 2, 2),      // collinear
      V(nan, 0, 0), V(1, 0, 0), V(0, 1, 0),    // not finite
      V(0, 0, 0), V(1e19f, 0, 0), V(0, 1, 0),  // beyond 1e18
  };
  dvCTriangleTree tree;
  tree.Clear();
  ClearLogs();
  ASSERT_TRUE(tree.Build(corners, 15, nullptr, 5));
  EXPECT_EQ(tree.NumTriangles, 1u);
  EXPECT_EQ(tree.NumLeftOut, 4u);
  EXPECT_EQ(ReadMessages("dvWarning.txt"), "4 of 5 triangles left out: degenerate, not finite or beyond 1e18\n");

  struct Case {
    dvCVector3 origin, direction;
    float maxDistance;
    const char* error;
  } cases[] = {
      {V(0.2f, 0.2f, 1), V(0, 0, 0), INFINITY, "Failed to cast ray: its direction (0, 0, 0) is zero or not finite\n"},
      {V(0.2f, 0.2f, 1), V(0, nan, -1), INFINITY, "Failed to cast ray: its direction (0, nan, -1) is zero or not finite\n"},
      {V(0.2f, 0.2f, 1), V(0, 0, 1e-31f), INFINITY, "Failed to cast ray: its direction (0, 0, 1e-31) is zero or not finite\n"},
      {V(nan, 0.2f, 1), V(0, 0, -1), INFINITY, "Failed to cast ray: its origin (nan, 0.2, 1) is not finite\n"},
      {V(0.2f, 0.2f, 1), V(0, 0, -1), -1.0f, "Failed to cast ray: its length -1 is negative or not a number\n"},
      {V(0.2f, 0.2f, 1), V(0, 0, -1), nan, "Failed to cast ray: its length nan is negative or not a number\n"},
  };
  for (const Case& c : cases) {
    ClearLogs();
    dvCRayHit hit;
    EXPECT_FALSE(tree.CastRay(c.origin, c.direction, c.maxDistance, &hit));
    EXPECT_EQ(ReadMessages("dvError.txt"), c.error);
  }
  dvCRayHit hit;
  EXPECT_TRUE(tree.CastRay(V(0.2f, 0.2f, 1), V(0, 0, -1), INFINITY, &hit));  // still answers
  EXPECT_EQ(hit.Primitive, 0u);

  // Indices that name no vertex refuse the whole set; the tree is empty.
  const uint32_t indices[] = {0, 1, 2, 0, 1, 15};
  ClearLogs();
  EXPECT_FALSE(tree.Build(corners, 15, indices, 2));
  EXPECT_EQ(ReadMessages("dvError.txt"),
            "Failed to build triangle tree: index 15 of triangle 1 is out of range (15 vertices)\n");
  EXPECT_EQ(tree.NumNodes, 0u);
  EXPECT_FALSE(tree.CastRay(V(0.2f, 0.2f, 1), V(0, 0, -1), INFINITY, &hit));
  EXPECT_FALSE(tree.Build(corners, 5, nullptr, 2));  // too few vertices for two triangles
  EXPECT_FALSE(tree.Build(corners, 3, nullptr, dvCTriangleTree::kMaxTriangles + 1));
  tree.Shutdown();
}

// A million tiny triangles, every one on the same spot, and a grid of them:
// the build ends with a bounded depth and rays still find the nearest.
TEST(TriangleTree, AMillionTinyTriangles) {
  const uint32_t n = 1000000;
  std::vector<dvCVector3> corners(3 * (size_t)n);
  for (uint32_t i = 0; i < n; ++i) {
    // 1000 x 1000 triangles 1e-4 across on the plane y = 0, and every
    // thousandth one stacked on the first spot.
    const float x = (i % 1000) * 1e-3f, z = (i / 1000) * 1e-3f;
    const float ox = (i % 1000 == 999) ? 0.0f : x, oz = (i % 1000 == 999) ? 0.0f : z;
    corners[3 * i] = V(ox, 0, oz);
    corners[3 * i + 1] = V(ox + 1e-4f, 0, oz);
    corners[3 * i + 2] = V(ox, 0, oz + 1e-4f);
  }
  dvCTriangleTree tree;
  tree.Clear();
  ASSERT_TRUE(tree.Build(corners.data(), 3 * n, nullptr, n));
  EXPECT_EQ(tree.NumTriangles, n);
  EXPECT_LE(tree.Depth, 80u);
  dvCRayHit hit;
  ASSERT_TRUE(tree.CastRay(V(0.5f + 2e-5f, 1, 0.25f + 2e-5f), V(0, -1, 0), INFINITY, &hit));
  EXPECT_EQ(hit.Primitive, 250u * 1000u + 500u);
  EXPECT_FLOAT_EQ(hit.Distance, 1.0f);
  EXPECT_FALSE(tree.CastRay(V(0.5f + 5e-4f, 1, 0.25f + 5e-4f), V(0, -1, 0), INFINITY, &hit));
  tree.Shutdown();
}

// ---- the walking body --------------------------------------------------------

namespace {

class Level {
 public:
  std::vector<dvCVector3> corners;
  dvCTriangleTree tree;

  void Quad(dvCVector3 a, dvCVector3 b, dvCVector3 c, dvCVector3 d) {
    const dvCVector3 q[6] = {a, b, c, a, c, d};
    corners.insert(corners.end(), q, q + 6);
  }
  // A closed box but for its bottom.
  void Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    Quad(V(x0, y1, z0), V(x1, y1, z0), V(x1, y1, z1), V(x0, y1, z1));
    Quad(V(x0, y0, z0), V(x1, y0, z0), V(x1, y1, z0), V(x0, y1, z0));
    Quad(V(x0, y0, z1), V(x1, y0, z1), V(x1, y1, z1), V(x0, y1, z1));
    Quad(V(x0, y0, z0), V(x0, y0, z1), V(x0, y1, z1), V(x0, y1, z0));
    Quad(V(x1, y0, z0), V(x1, y0, z1), V(x1, y1, z1), V(x1, y1, z0));
  }
  // The hand-worked level: a floor at y = 0; along +z ten steps 0.2 high and
  // 0.5 deep (step k's top at 0.2 k for z in [0.5 (k - 1), 0.5 k]), then a
  // landing at y = 2 to z = 8; one step of 0.5 at x = -6; a wall at x = 4.
  void Build() {
    Quad(V(-20, 0, -20), V(20, 0, -20), V(20, 0, 20), V(-20, 0, 20));
    for (int k = 1; k <= 10; ++k) Box(-2, 0, 0.5f * (k - 1), 2, 0.2f * k, 0.5f * k);
    Box(-2, 0, 5, 2, 2, 8);
    Box(-8, 0, -10, -6, 0.5f, 10);
    Box(4, 0, -10, 5, 3, 10);
    ASSERT_TRUE(tree.Build(corners.data(), (uint32_t)corners.size(), nullptr,
                           (uint32_t)corners.size() / 3));
  }
  Level() { tree.Clear(); }
  ~Level() { tree.Shutdown(); }
};

// Walks (or stands) for the given seconds at 60 moves a second.
void Walk(dvCWalkingBody* body, const dvCTriangleTree& tree, dvCVector3 walk, float seconds) {
  const int frames = (int)lroundf(seconds * 60.0f);
  for (int i = 0; i < frames; ++i) ASSERT_TRUE(body->Move(tree, walk, 1.0f / 60.0f));
}

}  // namespace

// Radius 0.3 and the default step of 0.35 throughout: the centre stands
// 0.3 above a floor and 0.3 off a wall.
TEST(WalkingBody, EndsWhereTheHandWorkedCasesSay) {
  Level level;
  level.Build();
  struct Case {
    const char* what;
    dvCVector3 start, walk;
    float seconds;
    dvCVector3 end;
  } cases[] = {
      // Up all ten steps at 1 unit/s for 8 s: no step slows it, and it
      // stands on the landing.
      {"up the stairs", V(0, 0.3f, -1), V(0, 0, 1), 8, V(0, 2.3f, 7)},
      // Dropped from 5 over step 3 (z 1.0 .. 1.5): lands on its top, 0.6.
      {"dropped on step 3", V(0, 5, 1.2f), V(0, 0, 0), 2, V(0, 0.9f, 1.2f)},
      // Dropped half over the edge of step 3 and step 4 (z = 1.5): stands on
      // the higher one's edge, at 0.8 + 0.3.
      {"dropped on an edge", V(0, 5, 1.55f), V(0, 0, 0), 2, V(0, 1.1f, 1.55f)},
      // Into the wall at x = 4 at 45 degrees: stops at 3.7 and slides along
      // it at the full 1 unit/s of its z part.
      {"along the wall", V(2.5f, 0.3f, -8), V(1, 0, 1), 5, V(3.7f, 0.3f, -3)},
      // Across the 0.5 step at x = -6 (higher than 0.35): held at -5.7.
      {"at a step too high", V(-4, 0.3f, -5), V(-1, 0, 0), 3, V(-5.7f, 0.3f, -5)},
      // Off the landing's far end and down to the floor.
      {"off the landing", V(0, 2.3f, 7), V(0, 0, 1), 2, V(0, 0.3f, 9)},
  };
  for (const Case& c : cases) {
    dvCWalkingBody body;
    ASSERT_TRUE(body.Init(c.start, 0.3f));
    Walk(&body, level.tree, c.walk, c.seconds);
    EXPECT_NEAR(body.Position.x, c.end.x, 2e-3f) << c.what;
    EXPECT_NEAR(body.Position.y, c.end.y, 2e-3f) << c.what;
    EXPECT_NEAR(body.Position.z, c.end.z, 2e-3f) << c.what;
    EXPECT_TRUE(body.OnGround) << c.what;
    EXPECT_NEAR(body.Velocity.y, 0.0f, 0.2f) << c.what;
  }
}

TEST(WalkingBody, JumpsUnderACeilingAndRefusesBadInput) {
  Level level;
  level.Quad(V(-20, 1.5f, 10), V(-10, 1.5f, 10), V(-10, 1.5f, 20), V(-20, 1.5f, 20));  // a ceiling
  level.Build();
  dvCWalkingBody body;
  ASSERT_TRUE(body.Init(V(-15, 0.3f, 15), 0.3f));
  Walk(&body, level.tree, V(0, 0, 0), 0.5f);
  ASSERT_TRUE(body.OnGround);
  ASSERT_TRUE(body.Jump(6.0f));
  EXPECT_FALSE(body.Jump(6.0f));  // only from the ground
  float highest = 0;
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(body.Move(level.tree, V(0, 0, 0), 1.0f / 60.0f));
    highest = fmaxf(highest, body.Position.y);
  }
  EXPECT_NEAR(highest, 1.2f, 2e-3f);  // the ceiling at 1.5 less the radius
  EXPECT_NEAR(body.Position.y, 0.3f, 2e-3f);

  const dvCVector3 before = body.Position;
  ClearLogs();
  EXPECT_FALSE(body.Move(level.tree, V(NAN, 0, 0), 0.1f));
  EXPECT_FALSE(body.Move(level.tree, V(0, 0, 0), -1.0f));
  EXPECT_FALSE(body.Move(level.tree, V(0, 0, 0), INFINITY));
  EXPECT_EQ(body.Position.x, before.x);
  EXPECT_EQ(body.Position.y, before.y);
  const std::string errors = ReadMessages("dvError.txt");
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3) << errors;
  EXPECT_EQ(errors.rfind("Failed to move walking body: seconds 0.1, walk (nan, 0, 0)", 0), 0u) << errors;
  EXPECT_FALSE(body.Init(V(0, 0, 0), 0.0f));
  EXPECT_FALSE(body.Init(V(0, NAN, 0), 1.0f));

  // A long stalled frame counts as a quarter second: no tunnelling through
  // the floor from a fall at any speed.
  ASSERT_TRUE(body.Init(V(0, 50, -15), 0.3f));
  body.Velocity.y = -1e5f;
  ASSERT_TRUE(body.Move(level.tree, V(0, 0, 0), 10.0f));
  Walk(&body, level.tree, V(0, 0, 0), 1);
  EXPECT_NEAR(body.Position.y, 0.3f, 2e-3f);
}

// The soup of random triangles of the ray test (slivers, crossings, overlaps
// at every angle): a body walked through it in every direction stays finite,
// whatever it meets, with and without gravity.
TEST(WalkingBody, StaysFiniteInATriangleSoup) {
  const std::vector<TriangleSet> sets = ReadRaySets();
  ASSERT_EQ(sets.size(), 2u);
  const TriangleSet& soup = sets[1];
  dvCTriangleTree tree;
  tree.Clear();
  ASSERT_TRUE(tree.Build(soup.corners.data(), (uint32_t)soup.corners.size(), nullptr,
                         (uint32_t)soup.corners.size() / 3));
  for (int k = 0; k < 8; ++k) {
    dvCWalkingBody body;
    ASSERT_TRUE(body.Init(V(-40.0f + 10 * k, 45, -40.0f + 10 * k), 0.5f + 0.25f * k));
    body.Gravity = (k % 2) ? 9.81f : 0.0f;
    const dvCVector3 walk = V(5 * cosf((float)k), 0, 5 * sinf((float)k));
    for (int frame = 0; frame < 600; ++frame) {
      ASSERT_TRUE(body.Move(tree, walk, 1.0f / 30.0f));
      ASSERT_TRUE(fabsf(body.Position.x) < 1e4f && fabsf(body.Position.y) < 1e4f &&
                  fabsf(body.Position.z) < 1e4f) << "body " << k << " frame " << frame;
    }
  }
  tree.Shutdown();
}
