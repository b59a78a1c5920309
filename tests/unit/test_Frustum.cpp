// The camera's six frustum planes and the bounds test against them, both
// against the independent planes of tools/world_reference.py (built from the
// camera's place and lens alone); the camera rigs' look-at and their yaw and
// pitch convention, seen through the camera's own view-projection.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "dvCCameraManager.h"
#include "dvCCameraRig.h"
#include "dvCFirstPersonCamera.h"
#include "dvCFrustum.h"
#include "dvCOrbitCamera.h"
#include "dvCThirdPersonCamera.h"
#include "dvDeviceFixture.h"

namespace {

dvCVector3 V(float x, float y, float z) {
  dvCVector3 v = {x, y, z};
  return v;
}

struct Shape {
  bool sphere;
  float a[3], b[3];  // sphere: centre and (radius, -, -); box: min and max
  int expected;      // a dvFrustumResult
  double margin;
};

struct CameraCase {
  float eye[3], target[3], fovy, aspect, nearPlane, farPlane;
  double planes[6][4];
  std::vector<Shape> shapes;
};

std::vector<CameraCase> ReadCameras() {
  std::vector<CameraCase> cameras;
  FILE* file = fopen(DV_GENERATED_DIR "/world-frustum.txt", "r");
  if (!file) return cameras;
  char word[16];
  int plane = 0;
  while (fscanf(file, "%15s", word) == 1) {
    if (!strcmp(word, "camera")) {
      CameraCase c = {};
      if (fscanf(file, "%f %f %f %f %f %f %f %f %f %f", &c.eye[0], &c.eye[1], &c.eye[2],
                 &c.target[0], &c.target[1], &c.target[2], &c.fovy, &c.aspect, &c.nearPlane,
                 &c.farPlane) != 10)
        break;
      cameras.push_back(c);
      plane = 0;
    } else if (!strcmp(word, "plane") && !cameras.empty() && plane < 6) {
      double* p = cameras.back().planes[plane++];
      if (fscanf(file, "%lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3]) != 4) break;
    } else if ((!strcmp(word, "sphere") || !strcmp(word, "box")) && !cameras.empty()) {
      Shape s = {};
      s.sphere = word[0] == 's';
      const int n = s.sphere ? fscanf(file, "%f %f %f %f %d %lf", &s.a[0], &s.a[1], &s.a[2], &s.b[0], &s.expected, &s.margin)
                             : fscanf(file, "%f %f %f %f %f %f %d %lf", &s.a[0], &s.a[1], &s.a[2], &s.b[0], &s.b[1], &s.b[2], &s.expected, &s.margin);
      if (n != (s.sphere ? 6 : 8)) break;
      cameras.back().shapes.push_back(s);
    }
  }
  fclose(file);
  return cameras;
}

// (x, y, z, 1) x m, divided by w.
void Project(const dvCMatrix& m, dvCVector3 p, float* cx, float* cy) {
  const float in[4] = {p.x, p.y, p.z, 1};
  float out[4];
  for (int c = 0; c < 4; ++c) {
    out[c] = 0;
    for (int r = 0; r < 4; ++r) out[c] += in[r] * m.At(r, c);
  }
  *cx = out[0] / out[3];
  *cy = out[1] / out[3];
}

// A manager with no core: cameras get null surfaces, which the math ignores.
class CameraTest : public testing::Test {
 protected:
  dvCCameraManager manager;
  void SetUp() override {
    manager.Clear();
    manager.Init(4);
  }
  void TearDown() override { manager.Shutdown(); }
  dvCCamera* Make(float fovy = 60, float aspect = 1.25f, float nearPlane = 0.1f, float farPlane = 1000) {
    return manager.Create("camera", 0, 0, 1280, 1024, fovy, aspect, nearPlane, farPlane, 0);
  }
};

}  // namespace

TEST_F(CameraTest, PlanesAndBoundsAgreeWithTheIndependentPlanes) {
  const std::vector<CameraCase> cameras = ReadCameras();
  ASSERT_EQ(cameras.size(), 12u) << "world-frustum.txt missing or short";
  uint32_t compared = 0, total = 0, counts[3] = {};
  for (size_t k = 0; k < cameras.size(); ++k) {
    const CameraCase& c = cameras[k];
    dvCCamera* camera = manager.Create("camera", 0, 0, 1280, 1024, c.fovy, c.aspect, c.nearPlane, c.farPlane, 0);
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(dvCCameraRig::LookAt(camera, V(c.eye[0], c.eye[1], c.eye[2]),
                                     V(c.target[0], c.target[1], c.target[2]), V(0, 1, 0)));
    // Each independent plane is one of the camera's (in its own order). The
    // camera's far plane comes from m(r, 3) - m(r, 2) in floats, columns
    // that differ by near / far: measured, its d is off by up to 1.2e-5 of
    // the far distance.
    const double scale = c.farPlane + 100.0;
    for (int i = 0; i < 6; ++i) {
      const double* ref = c.planes[i];
      int best = -1;
      double bestDot = -2;
      for (int j = 0; j < 6; ++j) {
        const float* p = camera->FrustumPlanes[j];
        const double d = p[0] * ref[0] + p[1] * ref[1] + p[2] * ref[2];
        if (d > bestDot) bestDot = d, best = j;
      }
      EXPECT_GT(bestDot, 1.0 - 1e-6) << "camera " << k << " plane " << i;
      EXPECT_NEAR(camera->FrustumPlanes[best][3], ref[3], 5e-5 * scale) << "camera " << k << " plane " << i;
    }
    dvCFrustum frustum;
    frustum.Set(camera->FrustumPlanes);
    for (const Shape& s : c.shapes) {
      ++total;
      if (s.margin < 5e-5 * scale) continue;
      ++compared;
      ++counts[s.expected];
      dvFrustumResult got;
      if (s.sphere) {
        got = frustum.TestSphere(V(s.a[0], s.a[1], s.a[2]), s.b[0]);
      } else {
        dvCBounds box;
        box.Min = V(s.a[0], s.a[1], s.a[2]);
        box.Max = V(s.b[0], s.b[1], s.b[2]);
        got = frustum.TestBox(box);
      }
      EXPECT_EQ((int)got, s.expected) << "camera " << k << (s.sphere ? " sphere " : " box ") << s.a[0]
                                      << ", " << s.a[1] << ", " << s.a[2];
    }
    dvCCamera* gone = camera;
    manager.Destroy(&gone);
  }
  EXPECT_GE(compared, total * 98 / 100);
  for (uint32_t n : counts) EXPECT_GT(n, 100u);  // each answer well represented
}

TEST(Frustum, EmptyAndNotANumberBoundsAreNeverCulledWrongly) {
  // The identity's planes, normalised: the cube -1..1 (x, y, z) inside.
  const float planes[6][4] = {{-1, 0, 0, -1}, {1, 0, 0, -1}, {0, -1, 0, -1},
                              {0, 1, 0, -1},  {0, 0, -1, -1}, {0, 0, 1, -1}};
  dvCFrustum frustum;
  frustum.Set(planes);
  dvCBounds box;
  box.Clear();
  EXPECT_EQ(frustum.TestBox(box), dvFrustumOutside);  // empty: nothing to draw
  box.Set(V(-0.5f, -0.5f, -0.5f), V(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(frustum.TestBox(box), dvFrustumInside);
  box.Max.x = NAN;
  EXPECT_EQ(frustum.TestBox(box), dvFrustumIntersecting);
  EXPECT_EQ(frustum.TestSphere(V(NAN, 0, 0), 1), dvFrustumIntersecting);
  EXPECT_EQ(frustum.TestSphere(V(0, 0, 0), NAN), dvFrustumIntersecting);
  EXPECT_EQ(frustum.TestSphere(V(3, 0, 0), -5), dvFrustumOutside);  // a negative radius is 0
  EXPECT_EQ(frustum.TestSphere(V(0.5f, 0, 0), 0.5f), dvFrustumInside);
  EXPECT_EQ(frustum.TestSphere(V(1.5f, 0, 0), 0.6f), dvFrustumIntersecting);
}

// The screen as the camera shows it: world right is on the right, world up
// up; a positive yaw turns the view left, a positive pitch up.
TEST_F(CameraTest, LookAtAndTheYawAndPitchConvention) {
  dvCCamera* camera = Make();
  ASSERT_TRUE(dvCCameraRig::LookAt(camera, V(0, 0, 0), V(0, 0, -10), V(0, 1, 0)));
  float x, y;
  Project(camera->ViewProjection, V(1, 0, -10), &x, &y);
  EXPECT_GT(x, 0.05f);  // +X, world right, on the screen's right
  EXPECT_NEAR(y, 0, 1e-6f);
  Project(camera->ViewProjection, V(0, 1, -10), &x, &y);
  EXPECT_GT(y, 0.05f);
  Project(camera->ViewProjection, V(0, 0, -10), &x, &y);
  EXPECT_NEAR(x, 0, 1e-6f);
  EXPECT_NEAR(y, 0, 1e-6f);

  struct Dir {
    float yaw, pitch;
    dvCVector3 forward;
  } dirs[] = {{0, 0, V(0, 0, 1)}, {90, 0, V(1, 0, 0)}, {180, 0, V(0, 0, -1)}, {-90, 0, V(-1, 0, 0)},
              {0, 90, V(0, 1, 0)}, {0, -30, V(0, -0.5f, 0.8660254f)}};
  for (const Dir& d : dirs) {
    const dvCVector3 f = dvCCameraRig::Forward(d.yaw, d.pitch);
    EXPECT_NEAR(f.x, d.forward.x, 1e-6f) << d.yaw << ", " << d.pitch;
    EXPECT_NEAR(f.y, d.forward.y, 1e-6f) << d.yaw << ", " << d.pitch;
    EXPECT_NEAR(f.z, d.forward.z, 1e-6f) << d.yaw << ", " << d.pitch;
  }

  // Facing -Z, a point on the left comes to the middle when the view turns
  // left by its angle: a yaw of +atan(2 / 10).
  dvCFirstPersonCamera eye;
  eye.Init(V(0, 0, 0), 180, 0);
  ASSERT_TRUE(eye.Apply(camera));
  Project(camera->ViewProjection, V(-2, 0, -10), &x, &y);
  EXPECT_LT(x, -0.05f);
  eye.Turn((float)(atan(0.2) * 57.29577951308232), 0);
  ASSERT_TRUE(eye.Apply(camera));
  Project(camera->ViewProjection, V(-2, 0, -10), &x, &y);
  EXPECT_NEAR(x, 0, 1e-5f);
  // A positive pitch brings a point above the view to the middle.
  eye.Init(V(0, 0, 0), 180, 0);
  eye.Turn(0, (float)(atan(0.2) * 57.29577951308232));
  ASSERT_TRUE(eye.Apply(camera));
  Project(camera->ViewProjection, V(0, 2, -10), &x, &y);
  EXPECT_NEAR(y, 0, 1e-5f);
  // The pitch stops short of straight up; the yaw wraps.
  eye.Turn(1000, 500);
  EXPECT_EQ(eye.Pitch, 89.0f);
  EXPECT_EQ(eye.Yaw, 100.0f);  // -180 + 1000 = 820, less two turns
  // Walking forward goes the way the camera faces, level; right is its right.
  eye.Init(V(0, 0, 0), 180, 45);
  eye.Walk(1, 0, 0, 2);
  EXPECT_NEAR(eye.Position.z, -2, 1e-6f);
  EXPECT_NEAR(eye.Position.y, 0, 1e-6f);
  eye.Walk(0, 1, 0, 3);
  EXPECT_NEAR(eye.Position.x, 3, 1e-6f);  // facing -Z, right is +X

  // Bad placements: an error line, the camera unchanged.
  const dvCMatrix before = camera->Node.Local;
  ClearLogs();
  EXPECT_FALSE(dvCCameraRig::LookAt(camera, V(1, 2, 3), V(1, 2, 3), V(0, 1, 0)));
  EXPECT_FALSE(dvCCameraRig::LookAt(camera, V(NAN, 2, 3), V(1, 2, 3), V(0, 1, 0)));
  EXPECT_EQ(memcmp(&before, &camera->Node.Local, sizeof(before)), 0);
  EXPECT_EQ(ReadMessages("dvError.txt"),
            "Failed to aim camera: camera, eye (1, 2, 3), target (1, 2, 3)\n"
            "Failed to aim camera: camera, eye (nan, 2, 3), target (1, 2, 3)\n");
  // Looking straight down along "up" still gives a camera.
  EXPECT_TRUE(dvCCameraRig::LookAt(camera, V(0, 10, 0), V(0, 0, 0), V(0, 1, 0)));
  Project(camera->ViewProjection, V(0, 0, 0), &x, &y);
  EXPECT_NEAR(x, 0, 1e-6f);
  EXPECT_NEAR(y, 0, 1e-6f);
}

TEST_F(CameraTest, OrbitAndThirdPersonCameras) {
  dvCCamera* camera = Make();
  dvCOrbitCamera orbit;
  orbit.Init(V(1, 2, 3), 0, 0, 5);
  dvCVector3 eye = orbit.Eye();
  EXPECT_NEAR(eye.z, 3 - 5, 1e-5f);  // looking along +Z from behind the target
  orbit.Turn(90, 0);
  eye = orbit.Eye();
  EXPECT_NEAR(eye.x, 1 - 5, 1e-5f);  // now along +X
  EXPECT_NEAR(eye.z, 3, 1e-5f);
  orbit.Turn(0, -30);  // looking down from above
  eye = orbit.Eye();
  EXPECT_NEAR(eye.y, 2 + 2.5f, 1e-5f);
  ASSERT_TRUE(orbit.Apply(camera));
  float x, y;
  Project(camera->ViewProjection, orbit.Target, &x, &y);
  EXPECT_NEAR(x, 0, 1e-5f);
  EXPECT_NEAR(y, 0, 1e-5f);
  orbit.Zoom(1e-6f);
  EXPECT_EQ(orbit.Distance, orbit.MinDistance);
  orbit.Zoom(1e9f);
  EXPECT_EQ(orbit.Distance, orbit.MaxDistance);
  orbit.Zoom(-1);
  EXPECT_EQ(orbit.Distance, orbit.MaxDistance);

  // Behind the followed point, 1.5 above it, 4 back; a wall 2 behind the
  // looked-at point brings the camera in to 0.2 in front of it.
  dvCThirdPersonCamera follow;
  follow.Init(V(0, 0, 0), 0);
  follow.Pitch = 0;
  eye = follow.Eye(nullptr);
  EXPECT_NEAR(eye.z, -4, 1e-5f);
  EXPECT_NEAR(eye.y, 1.5f, 1e-5f);
  const dvCVector3 wall[6] = {V(-5, -5, -2), V(5, -5, -2), V(5, 5, -2), V(-5, -5, -2), V(5, 5, -2), V(-5, 5, -2)};
  dvCTriangleTree tree;
  tree.Clear();
  ASSERT_TRUE(tree.Build(wall, 6, nullptr, 2));
  eye = follow.Eye(&tree);
  EXPECT_NEAR(eye.z, -1.8f, 1e-5f);
  ASSERT_TRUE(follow.Apply(camera, &tree));
  Project(camera->ViewProjection, follow.LookPoint(), &x, &y);
  EXPECT_NEAR(x, 0, 1e-5f);
  EXPECT_NEAR(y, 0, 1e-5f);
  tree.Shutdown();
}
