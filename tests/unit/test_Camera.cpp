// Cameras and the camera manager: projections and their rebuilds, the pixel
// mapping of the screen projection, scissor clipping, frustum planes, the
// manager's create/destroy/shut-down texts, and a pass on a real device.
#include <gtest/gtest.h>

#include <d3dx9.h>
#include <string.h>

#include <string>
#include <vector>

#include "dvCCameraManager.h"
#include "dvCRecordingDevice.h"
#include "dvCVector3.h"
#include "dvLog.h"
#include "dvSceneTestDevice.h"

namespace {

// (x, y, z, 1) x m, divided by w.
void Project(const dvCMatrix& m, float x, float y, float z, float* cx, float* cy) {
  // Row-vector convention: the point multiplies from the left, so row 3 of the matrix holds the
  // translation. A point whose w comes out as 0 must not be passed.
  const float in[4] = {x, y, z, 1};
  float out[4];
  for (int c = 0; c < 4; ++c) {
    out[c] = 0;
    for (int r = 0; r < 4; ++r) out[c] += in[r] * m.At(r, c);
  }
  *cx = out[0] / out[3];
  *cy = out[1] / out[3];
}

// Compares bits rather than values, so +0 and -0 count as different. That suits its use: finding
// out whether a matrix was written at all, or is a plain identity.
bool Same(const dvCMatrix& a, const dvCMatrix& b) { return memcmp(&a, &b, sizeof(a)) == 0; }

// A manager with no core: cameras get null surfaces, which the math ignores.
class CameraManagerTest : public testing::Test {
 protected:
  dvCCameraManager manager;
  void SetUp() override {
    manager.Clear();
    manager.Init(4);
  }
  // Runs after every test, so a test that shuts the manager down itself has to call Init again
  // before it ends.
  void TearDown() override { manager.Shutdown(); }
  // The last argument 0 selects the perspective projection. Calling it twice with one name gives
  // the same camera, since the manager looks names up before creating.
  dvCCamera* Make3D(const char* name = "3D Camera") {
    return manager.Create(name, 0, 0, 1280, 1024, 73.74f, 1.25f, 0.1f, 1024.0f, 0);
  }
};

}  // namespace

TEST_F(CameraManagerTest, ScreenProjectionMapsPixelsToClipSpace) {
  // Projection type 2 is the screen projection. The zero field of view and aspect do not matter to
  // it, as only the perspective matrix is built from them.
  dvCCamera* camera = manager.Create("2D Camera", 0, 0, 640, 480, 0, 0, -1, 1, 2);
  ASSERT_NE(camera, nullptr);
  struct Case {
    float px, py, cx, cy;
  } cases[] = {{0, 0, -1, 1}, {640, 480, 1, -1}, {320, 240, 0, 0}, {160, 360, -0.5f, -0.5f}};
  // Pixel (160, 360) of 640 x 480: x = 2 * 160 / 640 - 1 = -0.5 and y = 1 - 2 * 360 / 480 = -0.5.
  // Y turns over because pixel rows count downwards while clip space points up.
  for (const Case& c : cases) {
    float cx, cy;
    Project(camera->Screen, c.px, c.py, 0, &cx, &cy);
    EXPECT_NEAR(cx, c.cx, 1e-6f) << "pixel " << c.px << ", " << c.py;
    EXPECT_NEAR(cy, c.cy, 1e-6f) << "pixel " << c.px << ", " << c.py;
  }
  EXPECT_EQ(&camera->ActiveProjection(), &camera->Screen);
}

TEST_F(CameraManagerTest, PerspectiveAndOrthographicMirrorClipX) {
  dvCCamera* camera = Make3D();
  float cx, cy;
  // A point to the right of the camera has to land at negative x, the reverse of an ordinary
  // left-handed projection.
  Project(camera->Perspective, 1, 0, 10, &cx, &cy);
  EXPECT_LT(cx, 0.0f) << "perspective";
  // The orthographic view is 1280 units wide, so x = 100 lands at about -0.16, well clear of
  // rounding.
  Project(camera->Orthographic, 100, 0, 10, &cx, &cy);
  EXPECT_LT(cx, 0.0f) << "orthographic";
  Project(camera->Perspective, 0, 1, 10, &cx, &cy);
  EXPECT_GT(cy, 0.0f) << "Y is not mirrored";
}

// Element by element: D3DX's multiplication by the mirror writes +0 where a
// negation writes -0, and the two are the same projection.
void ExpectSameElements(const dvCMatrix& actual, const D3DXMATRIX& expected, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(actual.At(r, c), expected(r, c)) << what << " (" << r << ", " << c << ")";
}

TEST_F(CameraManagerTest, ProjectionsAreD3DXsOwnWithClipXMirrored) {
  struct Case {
    uint32_t width, height;
    float fov, aspect, nearPlane, farPlane;
  } cases[] = {
      {1280, 1024, 73.74f, 1.25f, 0.1f, 1024.0f},
      {320, 240, 60.0f, 320.0f / 240, 0.5f, 100.0f},
      {7, 3, 90.0f, 1.0f, 1.0f, 2.0f},
  };
  // The expected matrices are the D3DX ones followed by a small fix-up. The screen case scales
  // pixel 640 of 640 to 2, then moves it by -1 to clip x 1; pixel row 480 of 480 becomes 2, is
  // flipped to -2 and moved by +1 to -1.
  D3DXMATRIX mirror, flipY, toCorner, toPixels;
  D3DXMatrixScaling(&mirror, -1.0f, 1.0f, 1.0f);
  D3DXMatrixScaling(&flipY, 1.0f, -1.0f, 1.0f);
  D3DXMatrixTranslation(&toCorner, -1.0f, 1.0f, 0.0f);
  D3DXMatrixMultiply(&toPixels, &flipY, &toCorner);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fov " << c.fov);
    dvCCamera* camera = manager.Create("cam", 0, 0, c.width, c.height, c.fov, c.aspect,
                                       c.nearPlane, c.farPlane, 0);
    ASSERT_NE(camera, nullptr);
    D3DXMATRIX expected;
    // The degrees are converted in double precision and rounded to float once. The elements are
    // compared for exact equality, so doing this in float could differ in the last bit.
    D3DXMatrixPerspectiveFovLH(&expected, (float)(c.fov * 0.017453292519943295), c.aspect,
                               c.nearPlane, c.farPlane);
    D3DXMatrixMultiply(&expected, &expected, &mirror);
    ExpectSameElements(camera->Perspective, expected, "perspective");
    D3DXMatrixOrthoLH(&expected, (float)c.width, (float)c.height, c.nearPlane, c.farPlane);
    D3DXMatrixMultiply(&expected, &expected, &mirror);
    ExpectSameElements(camera->Orthographic, expected, "orthographic");
    // The screen projection has a fixed depth range of -1 to 1, whatever near and far planes the
    // camera was given.
    D3DXMatrixOrthoLH(&expected, (float)c.width, (float)c.height, -1.0f, 1.0f);
    D3DXMatrixMultiply(&expected, &expected, &toPixels);
    ExpectSameElements(camera->Screen, expected, "screen");
    // The next case uses the same name; without this, Create would return the old camera with its
    // old projections.
    manager.Destroy(&camera);
  }
}

TEST_F(CameraManagerTest, NamesThatCannotBeKeptWholeAreRefused) {
  // 255 characters is the longest name that is accepted, and 256 the first that is refused. A cut
  // name could never be found again by its full text.
  const std::string longest(255, 'c');
  dvCCamera* kept = Make3D(longest.c_str());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Make3D(longest.c_str()), kept) << "found again by its full text";
  for (size_t length : {256u, 300u}) {
    const std::string name(length, 'c');
    EXPECT_EQ(Make3D(name.c_str()), nullptr) << length;
  }
  EXPECT_EQ(manager.Cameras.FirstArray->NumUsed, 1u) << "no record was taken for them";
  // The error text carries the refused name in full, even at 300 characters.
  const std::string errors = dvReadLogFile("dvError.txt");
  EXPECT_NE(errors.find("Failed to create camera: " + std::string(256, 'c') + "\n"),
            std::string::npos);
  EXPECT_NE(errors.find("Failed to create camera: " + std::string(300, 'c') + "\n"),
            std::string::npos);
  manager.Destroy(&kept);
}

TEST_F(CameraManagerTest, CreateStoresTheViewportAndDefaults) {
  // The position, size and projection values all differ, so two swapped arguments would show. The
  // scissor follows as right = 10 + 300 and bottom = 20 + 200.
  dvCCamera* camera = manager.Create("cam", 10, 20, 300, 200, 60, 1.5f, 0.5f, 100, 1);
  ASSERT_NE(camera, nullptr);
  EXPECT_STREQ(camera->Name, "cam");
  EXPECT_EQ(camera->Viewport.X, 10u);
  EXPECT_EQ(camera->Viewport.Y, 20u);
  EXPECT_EQ(camera->Viewport.Width, 300u);
  EXPECT_EQ(camera->Viewport.Height, 200u);
  EXPECT_EQ(camera->Viewport.MinZ, 0.0f);
  EXPECT_EQ(camera->Viewport.MaxZ, 1.0f);
  EXPECT_EQ(camera->Scissor.left, 10);
  EXPECT_EQ(camera->Scissor.top, 20);
  EXPECT_EQ(camera->Scissor.right, 310);
  EXPECT_EQ(camera->Scissor.bottom, 220);
  EXPECT_EQ(camera->OrthoSize.x, 300.0f);
  EXPECT_EQ(camera->ScreenSize.y, 200.0f);
  EXPECT_EQ(camera->Fov, 60.0f);
  EXPECT_EQ(camera->Aspect, 1.5f);
  EXPECT_EQ(camera->Near, 0.5f);
  EXPECT_EQ(camera->Far, 100.0f);
  EXPECT_EQ(camera->ProjectionType, 1u);
  EXPECT_EQ(camera->ClearColour, 0xFF000000u);
  // Type 1 selects the orthographic projection.
  EXPECT_EQ(&camera->ActiveProjection(), &camera->Orthographic);

  // Reset does not bring back what Create was given: it sets its own defaults, with an aspect of 0
  // and identity matrices.
  camera->Reset();
  EXPECT_EQ(camera->Near, 1.0f);
  EXPECT_EQ(camera->Far, 256.0f);
  EXPECT_EQ(camera->Fov, 73.74f);
  EXPECT_EQ(camera->Aspect, 0.0f);
  dvCMatrix identity;
  identity.Identity();
  EXPECT_TRUE(Same(camera->Perspective, identity));
  EXPECT_TRUE(Same(camera->Node.World, identity));
  strcpy(camera->Name, "cam");  // let the manager find it again
}

TEST_F(CameraManagerTest, ScissorIsClippedToTheViewport) {
  // The viewport covers x 100 to 300 and y 50 to 150, which are the limits the scissor is held to.
  dvCCamera* camera = manager.Create("cam", 100, 50, 200, 100, 60, 2, 1, 10, 0);
  struct Case {
    RECT in, out;
  } cases[] = {
      {{0, 0, 1000, 1000}, {100, 50, 300, 150}},
      {{120, 60, 130, 70}, {120, 60, 130, 70}},
      {{-5, 140, 250, 400}, {100, 140, 250, 150}},
  };
  // Each request is clipped against the viewport and not against the scissor before it: the last
  // row may grow to 100..250 again after the second had shrunk it to 120..130.
  for (const Case& c : cases) {
    camera->SetScissor(c.in);
    EXPECT_EQ(camera->Scissor.left, c.out.left);
    EXPECT_EQ(camera->Scissor.top, c.out.top);
    EXPECT_EQ(camera->Scissor.right, c.out.right);
    EXPECT_EQ(camera->Scissor.bottom, c.out.bottom);
  }
}

TEST_F(CameraManagerTest, SettersRebuildOnlyTheProjectionsThatDependOnThem) {
  // One camera goes through all the rows in turn, so every new value has to differ from the one in
  // force; otherwise a rebuilt matrix would look untouched.
  dvCCamera* camera = Make3D();
  struct Case {
    const char* what;
    void (*change)(dvCCamera*);
    bool perspective, orthographic, screen;
  } cases[] = {
      {"SetNear", [](dvCCamera* c) { c->SetNear(2); }, true, true, false},
      {"SetFar", [](dvCCamera* c) { c->SetFar(50); }, true, true, false},
      {"SetFov", [](dvCCamera* c) { c->SetFov(45); }, true, false, false},
      {"SetAspect", [](dvCCamera* c) { c->SetAspect(2); }, true, false, false},
      {"SetOrthoSize", [](dvCCamera* c) { c->SetOrthoSize(dvCVector2{10, 10}); }, false, true,
       false},
      {"SetScreenSize", [](dvCCamera* c) { c->SetScreenSize(dvCVector2{10, 10}); }, false,
       false, true},
  };
  for (const Case& c : cases) {
    // Taken again before each change, so a row is judged by its own setter and not by those above
    // it.
    const dvCMatrix perspective = camera->Perspective, orthographic = camera->Orthographic,
                    screen = camera->Screen;
    c.change(camera);
    EXPECT_EQ(!Same(perspective, camera->Perspective), c.perspective) << c.what;
    EXPECT_EQ(!Same(orthographic, camera->Orthographic), c.orthographic) << c.what;
    EXPECT_EQ(!Same(screen, camera->Screen), c.screen) << c.what;
  }
}

TEST_F(CameraManagerTest, IdentityViewProjectionGivesTheSixUnitPlanes) {
  dvCCamera* camera = Make3D();
  // Written straight into the field, so the planes can be checked without a view or projection
  // behind them.
  camera->ViewProjection.Identity();
  camera->UpdateFrustum();
  // A point is inside a plane when a*x + b*y + c*z >= d. The first row reads -x >= -1, which is x
  // <= 1, and the second x >= -1; the other pairs do the same for y and z.
  const float expected[6][4] = {{-1, 0, 0, -1}, {1, 0, 0, -1}, {0, -1, 0, -1},
                                {0, 1, 0, -1},  {0, 0, -1, -1}, {0, 0, 1, -1}};
  for (int p = 0; p < 6; ++p)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(camera->FrustumPlanes[p][i], expected[p][i]) << "plane " << p << " [" << i << "]";

  // A camera moved to z = -5 looking down +Z: the origin is inside all six planes.
  camera->Node.Local.Translate(dvCVector3{0, 0, -5}, dvMatrixSet);
  camera->UpdateView();
  // The view matrix is the inverse of the camera's placement, so a camera at z = -5 moves the
  // world by +5.
  EXPECT_EQ(camera->View.At(3, 2), 5.0f);
  camera->UpdateFrustum();
  for (int p = 0; p < 6; ++p) {
    const float* plane = camera->FrustumPlanes[p];
    // The normals have length 1, which makes the fourth number a true distance from the origin.
    EXPECT_NEAR(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2], 1.0f, 1e-6f);
    EXPECT_GE(0.0f, plane[3]) << "plane " << p;  // a.0 + b.0 + c.0 >= d
  }
}

TEST_F(CameraManagerTest, CreateDestroyAndShutdownTexts) {
  // Both an empty and a null name are refused, with the same error text.
  EXPECT_EQ(manager.Create("", 0, 0, 1, 1, 60, 1, 1, 2, 0), nullptr);
  EXPECT_EQ(manager.Create(nullptr, 0, 0, 1, 1, 60, 1, 1, 2, 0), nullptr);

  dvCCamera* first = Make3D();
  // Every other argument differs from the first call, which proves that the existing camera comes
  // back unchanged apart from the warning in the log.
  dvCCamera* again = manager.Create("3D Camera", 5, 5, 10, 10, 30, 3, 2, 3, 2);
  EXPECT_EQ(again, first);
  EXPECT_EQ(first->Viewport.Width, 1280u);
  EXPECT_EQ(first->Fov, 73.74f);
  EXPECT_EQ(first->ProjectionType, 0u);

  // Destroy through a null handle or twice does nothing; the current camera stays.
  manager.CurrentCamera = first;
  // Destroy sets the handle it is given to null, so a copy is passed and "first" keeps the
  // address. The record's memory belongs to the manager's array and can still be read afterwards.
  dvCCamera* handle = first;
  manager.Destroy(&handle);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(manager.CurrentCamera, first);
  EXPECT_EQ(first->Name[0], 0);
  // The same address once more: the record's name is already empty, so this call has nothing to
  // destroy.
  dvCCamera* stale = first;
  manager.Destroy(&stale);
  manager.Destroy(nullptr);

  // Slots are reused: the next camera lands where the first one was.
  dvCCamera* reused = Make3D("again");
  EXPECT_EQ(reused, first);
  // Destroy gave the slot back, so the count is 1 and not 2.
  EXPECT_EQ(manager.Cameras.FirstArray->NumUsed, 1u);
  manager.Destroy(&reused);

  // A record the manager does not hold: error, name cleared.
  dvCCamera outsider;
  outsider.Reset();
  // A name is needed here, because the error text below is expected to quote it.
  strcpy(outsider.Name, "outsider");
  dvCCamera* foreign = &outsider;
  manager.Destroy(&foreign);
  EXPECT_EQ(foreign, nullptr);
  EXPECT_EQ(outsider.Name[0], 0);

  // Left undestroyed on purpose: Shutdown has to report it as an error, destroy it and free the
  // arrays.
  Make3D("left over");
  manager.Shutdown();
  EXPECT_EQ(manager.Cameras.FirstArray, nullptr);
  // The fixture's TearDown shuts the manager down once more, so it is started again here.
  manager.Init(4);

  const std::string log = dvReadLogFile("dvLog.txt");
  EXPECT_NE(log.find("Initializing dvCCameraManager\n"), std::string::npos);
  EXPECT_NE(log.find(" Creating camera: 3D Camera\n"), std::string::npos);
  EXPECT_NE(log.find(" Destroying camera: 3D Camera\n"), std::string::npos);
  EXPECT_NE(log.find(" Destroying camera: left over\n"), std::string::npos);
  EXPECT_NE(log.find("Shutting down dvCCameraManager\n"), std::string::npos);
  // A record from elsewhere is reported as an error and never logged as being destroyed.
  EXPECT_EQ(log.find("Destroying camera: outsider"), std::string::npos);
  const std::string errors = dvReadLogFile("dvError.txt");
  EXPECT_NE(errors.find("Failed to create camera, no name specified\n"), std::string::npos);
  EXPECT_NE(errors.find("Failed to destroy camera: outsider\n"), std::string::npos);
  EXPECT_NE(errors.find("Found not destroyed camera: left over\n"), std::string::npos);
  EXPECT_EQ(errors.find("Found not destroyed camera: again"), std::string::npos);
  EXPECT_NE(dvReadLogFile("dvWarning.txt")
                .find("Camera: 3D Camera has already been created, returning the already "
                      "created camera\n"),
            std::string::npos);
}

// On a real device: Create takes the device's surfaces, Begin loads the
// active projection (type 7 acts as perspective) and clears.
class CameraDeviceTest : public testing::Test {
 protected:
  dvSceneTestDevice device;
  void SetUp() override { ASSERT_TRUE(device.Create(320, 240)); }
  void TearDown() override {
    // The cameras hold pointers to the device's surfaces, so they go before the device does.
    device.Cameras.Shutdown();
    device.Destroy();
  }
};

TEST_F(CameraDeviceTest, BeginBindsSurfacesLoadsTransformsAndClears) {
  dvCCamera* camera =
      device.Cameras.Create("odd", 0, 0, 320, 240, 60, 320.0f / 240, 0.1f, 100, 7);
  ASSERT_NE(camera, nullptr);
  // Create took over the device's own back buffer and depth surface as the camera's targets.
  EXPECT_EQ(camera->RenderTargets[0], device.D3D.BackBuffer);
  EXPECT_EQ(camera->DepthStencil, device.D3D.DepthStencil);
  camera->Node.Local.Translate(dvCVector3{1, 2, 3}, dvMatrixSet);
  camera->UpdateView();

  camera->ClearColour = 0xFF00FF00;
  // Begin opens a scene, so it must be matched by End. The transforms are read back in between, as
  // the device holds them then.
  ASSERT_TRUE(camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
  D3DMATRIX projection, view;
  device.D3D.Device->GetTransform(D3DTS_PROJECTION, &projection);
  device.D3D.Device->GetTransform(D3DTS_VIEW, &view);
  camera->End();
  EXPECT_EQ(memcmp(&projection, &camera->Perspective, sizeof(projection)), 0);
  EXPECT_EQ(memcmp(&view, &camera->View, sizeof(view)), 0);
  // The camera stands at x = 1, so the view matrix moves the world by -1.
  EXPECT_EQ(camera->View.At(3, 0), -1.0f);

  std::basic_string<uint32_t> pixels;
  int width, height;
  ASSERT_TRUE(device.ReadBackBuffer(&pixels, &width, &height));
  // The top byte is masked off so that only the colour is compared. The first and the last pixel
  // together show that the clear reached both ends of the target.
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(pixels[(size_t)width * height - 1] & 0xFFFFFF, 0x00FF00u);

  // After a reset the owner hands over the new surfaces; the pass still works.
  device.ReleaseSurfaces();
  // Direct3D 9 refuses a reset while surfaces such as the back buffer are still referenced, which
  // is why they are released before this and fetched again after it.
  ASSERT_EQ(device.D3D.Device->Reset(&device.D3D.PresentParams), D3D_OK);
  ASSERT_TRUE(device.AcquireSurfaces());
  // The camera keeps its own copies of the pointers and does not learn of the reset, so they have
  // to be replaced before the next Begin.
  camera->RenderTargets[0] = device.D3D.BackBuffer;
  camera->DepthStencil = device.D3D.DepthStencil;
  // A different colour from the first pass, so old pixels cannot pass for a new clear.
  camera->ClearColour = 0xFF0000FF;
  ASSERT_TRUE(camera->Begin(D3DCLEAR_TARGET));
  camera->End();
  ASSERT_TRUE(device.ReadBackBuffer(&pixels, &width, &height));
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(CameraDeviceTest, BeginCallsTheDeviceInOrderAndUnbindsTheExtraTargets) {
  IDirect3DDevice9* real = device.D3D.Device;
  const uint32_t targets = device.D3D.NumSimultaneousRTs;
  // With a single target there would be no extra one to unbind, and the test would prove nothing.
  ASSERT_GE(targets, 2u) << "the virtual display offers several render targets";
  dvCCamera* camera = device.Cameras.Create("cam", 0, 0, 320, 240, 60, 320.0f / 240, 0.1f, 100, 0);
  ASSERT_NE(camera, nullptr);

  // An earlier pass left a second target bound and a world transform set.
  IDirect3DSurface9* extra = nullptr;
  ASSERT_EQ(real->CreateRenderTarget(320, 240, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                     &extra, nullptr),
            D3D_OK);
  ASSERT_EQ(real->SetRenderTarget(1, extra), D3D_OK);
  D3DXMATRIX moved;
  D3DXMatrixTranslation(&moved, 5, 6, 7);
  // A world transform that is clearly not the identity, so that Begin's own write can be seen.
  real->SetTransform(D3DTS_WORLD, &moved);

  dvCRecordingDevice recording(real);
  // The recorder stands in for the device only during Begin.
  device.D3D.Device = &recording;
  const bool begun = camera->Begin(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  // Put back before the assertion: a failed ASSERT leaves the test at once, and TearDown would
  // then find a pointer to a recorder that no longer exists.
  device.D3D.Device = real;
  ASSERT_TRUE(begun);

  // Begins with one SetRenderTarget for each target slot of the device; the remaining calls are
  // added in their order, with the scene opened last.
  std::vector<std::string> expected(targets, "SetRenderTarget");
  for (const char* name : {"SetDepthStencilSurface", "SetScissorRect", "SetViewport", "Clear",
                           "SetTransform", "SetTransform", "SetTransform", "BeginScene"})
    expected.push_back(name);
  EXPECT_EQ(recording.Names(), expected);
  for (uint32_t i = 0; i < targets && i < recording.Calls.size(); ++i) {
    EXPECT_EQ(recording.Calls[i].A, i);
    // Only slot 0 gets a surface; the others get null, which unbinds them.
    EXPECT_EQ(recording.Calls[i].Pointer, i == 0) << "target " << i;
  }
  std::vector<DWORD> transforms;
  for (const dvCRecordedCall& call : recording.Calls)
    if (call.Name == "SetTransform") transforms.push_back(call.A);
  // The projection is loaded first, then the view, then the world.
  EXPECT_EQ(transforms, (std::vector<DWORD>{D3DTS_PROJECTION, D3DTS_VIEW, D3DTS_WORLD}));

  IDirect3DSurface9* bound = nullptr;
  // D3DERR_NOTFOUND is how Direct3D 9 answers for a slot with no target bound.
  EXPECT_EQ(real->GetRenderTarget(1, &bound), D3DERR_NOTFOUND);
  EXPECT_EQ(bound, nullptr);
  D3DXMATRIX world, identity;
  real->GetTransform(D3DTS_WORLD, &world);
  D3DXMatrixIdentity(&identity);
  EXPECT_EQ(memcmp(&world, &identity, sizeof(world)), 0);
  camera->End();
  // Gives up the test's own reference; the device let go of its one when Begin unbound slot 1.
  extra->Release();
}

TEST_F(CameraDeviceTest, BeginClearsOnlyInsideTheViewport) {
  IDirect3DDevice9* real = device.D3D.Device;
  // A clear without rectangles reaches as far as the current viewport. It runs before the camera's
  // Begin, while the viewport is still the whole target.
  real->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);  // the whole target red
  dvCCamera* camera =
      device.Cameras.Create("inset", 40, 30, 100, 80, 60, 100.0f / 80, 0.1f, 100, 0);
  ASSERT_NE(camera, nullptr);
  camera->ClearColour = 0xFF00FF00;
  ASSERT_TRUE(camera->Begin(D3DCLEAR_TARGET));
  camera->End();

  std::basic_string<uint32_t> pixels;
  int width, height;
  ASSERT_TRUE(device.ReadBackBuffer(&pixels, &width, &height));
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The far edges are exclusive: 40 + 100 = 140 and 30 + 80 = 110.
      const bool inside = x >= 40 && x < 140 && y >= 30 && y < 110;
      const uint32_t want = inside ? 0x00FF00u : 0xFF0000u;
      // The count goes up for each wrong pixel but only the first five are reported, so a broken
      // clear does not flood the output with thousands of lines.
      if ((pixels[(size_t)y * width + x] & 0xFFFFFF) != want && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << ", " << y;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(CameraDeviceTest, BeginIsFalseWhenTheSceneCannotBegin) {
  dvCCamera* camera = device.Cameras.Create("cam", 0, 0, 320, 240, 60, 320.0f / 240, 0.1f, 100, 0);
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(camera->Begin(D3DCLEAR_TARGET));
  // The device refuses a scene inside a scene.
  EXPECT_FALSE(camera->Begin(D3DCLEAR_TARGET));
  // One End is enough, since the second Begin opened no scene.
  camera->End();
}
