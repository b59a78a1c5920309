// The program's camera wrapper: creation makes the camera current, frees the
// cursor and shows it; placement from position and rotation; the mouse test
// behind the label.
#include <gtest/gtest.h>

#include <string.h>

#include "CCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCPluginInput.h"
#include "dvSceneTestDevice.h"

namespace {

// A bare core with only the camera manager; no device, so surfaces stay null.
class AppCameraTest : public testing::Test {
 protected:
  dvCCore core;
  dvCCameraManager cameras;
  dvCPluginInput input;
  CCamera camera;
  void SetUp() override {
    core.Clear();
    cameras.Clear();
    cameras.Init(4);
    core.CameraManager = &cameras;
    g_pCore = &core;
    input.Clear();
    g_pInputPlugin = &input;
    camera.Clear();
  }
  void TearDown() override {
    camera.Destroy();
    cameras.Shutdown();
    g_pInputPlugin = nullptr;
    g_pCore = nullptr;
  }
};

}  // namespace

TEST_F(AppCameraTest, CreateMakesCurrentUnlocksAndShowsTheCursor) {
  input.MouseLocked = 1;
  core.SetCursorVisible(0);
  ASSERT_TRUE(camera.Create("3D Camera", 1280, 1024, 73.74f, 1280.0f / 1024.0f, 0.1f, 1024.0f, 0));
  ASSERT_NE(camera.Camera, nullptr);
  EXPECT_EQ(cameras.CurrentCamera, camera.Camera);
  EXPECT_EQ(input.MouseLocked, 0);
  EXPECT_EQ(core.CursorVisible, 1);
  EXPECT_EQ(camera.Camera->Aspect, 1.25f);
  EXPECT_EQ(camera.Camera->Viewport.X, 0u);
  EXPECT_EQ(camera.Camera->Viewport.Width, 1280u);
  EXPECT_EQ(camera.Camera->ClearColour, 0xFF000000u);

  camera.Destroy();
  EXPECT_EQ(camera.Camera, nullptr);
  EXPECT_NE(dvReadLogFile("dvLog.txt").find(" Destroying camera: 3D Camera\n"), std::string::npos);
}

TEST_F(AppCameraTest, FailedCreateReportsAndLeavesAnInertCamera) {
  EXPECT_FALSE(camera.Create("", 640, 480, 0, 0, -1, 1, 2));
  EXPECT_EQ(camera.Camera, nullptr);
  EXPECT_NE(dvReadLogFile("dvError.txt").find("CCamera::Create Line:"), std::string::npos);
  EXPECT_NE(dvReadLogFile("dvError.txt").find("Failed to Create camera: !"), std::string::npos);
  camera.SetPosition(1, 2, 3);  // no camera: nothing happens
  camera.SetRotation(1, 2, 3);
  camera.Update();
  camera.Destroy();
  EXPECT_EQ(dvReadLogFile("dvLog.txt").find("Destroying camera"), std::string::npos);
}

TEST_F(AppCameraTest, PlacementFromPositionAndRotation) {
  ASSERT_TRUE(camera.Create("cam", 640, 480, 60, 4.0f / 3, 0.1f, 100, 0));
  camera.SetPosition(1, 2, 3);
  EXPECT_EQ(camera.Camera->Node.World.At(3, 0), 1.0f);
  EXPECT_EQ(camera.Camera->Node.World.At(3, 2), 3.0f);

  // Rotation keeps the translation already in the node.
  camera.SetRotation(90, 0, 0);
  EXPECT_EQ(camera.Camera->Node.Local.At(3, 1), 2.0f);
  EXPECT_EQ(camera.Camera->Node.Local.At(1, 2), 1.0f);

  // Update rebuilds from the stored values and refreshes view and frustum.
  camera.Camera->Node.Local.Identity();
  camera.Update();
  EXPECT_EQ(camera.Camera->Node.World.At(3, 1), 2.0f);
  EXPECT_NEAR(camera.Camera->View.At(3, 1), -3.0f, 1e-6f);  // the Y axis went to Z
  dvCMatrix expected;
  expected.Multiply(camera.Camera->View, camera.Camera->Perspective);
  EXPECT_EQ(memcmp(&expected, &camera.Camera->ViewProjection, sizeof(expected)), 0);
  EXPECT_NE(camera.Camera->FrustumPlanes[0][0], 0.0f);
}

TEST_F(AppCameraTest, MouseMovedFollowsThisFramesDeltas) {
  struct Case {
    int32_t dx, dy;
    bool moved;
  } cases[] = {{0, 0, false}, {3, 0, true}, {0, -1, true}, {-2, 5, true}, {0, 0, false}};
  for (const Case& c : cases) {
    input.MouseDeltaX = c.dx;
    input.MouseDeltaY = c.dy;
    camera.TrackMouse();
    EXPECT_EQ(camera.MouseMoved, c.moved) << c.dx << ", " << c.dy;
  }
}
