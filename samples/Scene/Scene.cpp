// Scene: a 3D scene on the Dravnix engine, written to be read from top to
// bottom (docs/scene.md walks through it). It opens an 800x600 window, loads
// the glTF model models/cube.glb with the model manager and draws it through
// a perspective camera, lit by the model manager's light made warm by the
// program; the model's first clip plays looped (the cube's "bob" moves it
// up and down). Dragging with the left mouse button turns the model;
// Escape or closing the window ends the program. Start it from its folder:
// the model and the log files are found and written relative to the working
// directory.
#include <windows.h>
#include <string.h>

#include "dvCCamera.h"
#include "dvCCameraManager.h"
#include "dvCCore.h"
#include "dvCD3D.h"
#include "dvCFrameLoop.h"
#include "dvCModelInstance.h"
#include "dvCModelManager.h"
#include "dvCPluginInput.h"
#include "dvCPluginWindow.h"
#include "dvCTextureManager.h"
#include "dvCrashTrace.h"
#include "dvLifecycle.h"
#include "dvLog.h"

namespace {

const uint16_t kWidth = 800;
const uint16_t kHeight = 600;
const float kFov = 60.0f;            // vertical, degrees
const float kCameraDistance = 2.5f;  // from the origin, in the model's units
const float kCameraPitch = 25.0f;    // degrees, looking down at the origin
const float kDegreesPerPixel = 0.5f;  // how far a drag turns the model
const int kLeftButton = 1;            // index into dvCPluginInput::MouseButtons

// Everything the program owns.
struct Scene {
  dvCCore* Core;
  dvCPluginWindow* Window;
  dvCPluginInput* Input;
  dvCCamera* Camera;  // a record of the core's camera manager
  dvCModel* Model;    // a record of the core's model manager
  dvCModelInstance Figure;  // the model's pose and the clip it plays
  float Yaw, Pitch;   // the model's turn about Y and tilt about X, degrees
  dvCFrameLoop Loop;  // runs the frames and calls the program back
};

Scene g_Scene;  // zero until Startup fills it in

// The camera looks at the origin from in front of it (+Z, where a glTF model
// faces) and above. Its node's rotation turns its local +Z, the way it
// looks, to "forward"; it stands kCameraDistance back from the origin along it.
void PlaceCamera(dvCCamera* camera) {
  const dvCVector3 angles = {kCameraPitch, 180.0f, 0.0f};  // about X, Y, Z
  const dvCVector3 origin = {0.0f, 0.0f, 0.0f};
  dvCMatrix rotation;
  rotation.RotateTranslate(angles, origin, dvMatrixSet);
  const float* forward = &rotation.m[8];  // row 2: the local +Z axis in the world
  const dvCVector3 position = {-forward[0] * kCameraDistance, -forward[1] * kCameraDistance,
                               -forward[2] * kCameraDistance};
  camera->Node.Local.RotateTranslate(angles, position, dvMatrixSet);
  camera->UpdateView();  // the node's World, then View and ViewProjection
  camera->UpdateFrustum();
}

bool Startup(Scene* s) {
  // The core, then the window and the device on it, as in samples/Minimal.
  s->Core = dvNewCleared<dvCCore>();
  if (!s->Core->Init(4, 8, 16, 4, 4, 16, 4)) return false;
  s->Window = dvNewCleared<dvCPluginWindow>();
  s->Window->Init();
  s->Core->SetCaption("Dravnix Scene");
  s->Core->Width = kWidth;
  s->Core->Height = kHeight;
  s->Core->FullScreen = 0;
  // No multisampling, as in Minimal: one sample per pixel.
  s->Core->WindowHandle = s->Window->Create();
  if (!s->Core->WindowHandle || !s->Core->D3D->CreateDevice(D3DMULTISAMPLE_NONE, 0, false)) {
    DV_ERROR("Startup", "Failed to create the main window or the Direct3D device\n");
    return false;
  }
  // No console here: the window plug-in forwards straight to the input plug-in.
  s->Input = dvNewCleared<dvCPluginInput>();
  s->Input->Init();
  s->Window->MessageHook = s->Input->GetWindowProc();

  // A perspective camera over the whole back buffer: vertical field of view,
  // width / height, near and far planes in the model's units.
  s->Camera = s->Core->CameraManager->Create("3D Camera", 0, 0, kWidth, kHeight, kFov,
                                             (float)kWidth / (float)kHeight, 0.1f, 100.0f,
                                             dvProjectionPerspective);
  if (!s->Camera) return false;
  s->Camera->ClearColour = 0xFF303030;  // dark grey
  PlaceCamera(s->Camera);

  // Models are looked for under the texture manager's search folders, on
  // disk (relative to the working directory) and then in the zip archives
  // of the working directory and of data/. The engine starts with no folders.
  s->Core->TextureManager->SetPath(";models/");
  s->Model = s->Core->ModelManager->Load("cube.glb");
  if (!s->Model) return false;  // dvError.txt says why
  // An instance poses and draws the model; any number may share it. Clip 0,
  // the cube's "bob", plays looped; a file without clips stays at rest.
  if (s->Figure.Init(s->Model)) s->Figure.Play(0, true);
  s->Yaw = -35.0f;  // turned so that its right side faces the camera too
  return true;
}

// Once a frame, after input and the message pump. Dragging with the left
// button turns the model: sideways about Y, up and down about X (kept short
// of upside down). The clip moves on by the time since the last frame.
bool UpdateModel(void* user, double seconds) {
  Scene* s = static_cast<Scene*>(user);
  const dvCPluginInput* input = s->Input;
  if (input->MouseButtons[kLeftButton].Down) {
    s->Yaw += (float)input->MouseDeltaX * kDegreesPerPixel;
    s->Pitch += (float)input->MouseDeltaY * kDegreesPerPixel;
    if (s->Pitch > 80.0f) s->Pitch = 80.0f;
    if (s->Pitch < -80.0f) s->Pitch = -80.0f;
  }
  s->Figure.Advance((float)seconds);
  return true;
}

// The model manager draws every model in one directional light and an
// ambient level, its Light record, unless the light manager holds lights of
// its own (this program makes none). This makes it a warm light from the
// front right, over the grey ambient level the manager starts with.
void SetWarmLight(dvCModelManager* models) {
  const float travels[3] = {-0.6f, -0.3f, -0.75f};  // the way the light travels: from +X, +Y, +Z
  const float warm[3] = {0.9f, 0.55f, 0.15f};
  for (int i = 0; i < 3; ++i) {
    models->Light.Direction[i] = travels[i];
    models->Light.Colour[i] = warm[i];
  }
}

// The 3D pass, between the camera's Begin and End. The model's world matrix:
// its tilt and turn, at the origin. Draw takes view and projection from the
// camera manager's current camera, the pass's camera.
bool Draw(void* user, dvCCamera*) {
  Scene* s = static_cast<Scene*>(user);
  const dvCVector3 angles = {s->Pitch, s->Yaw, 0.0f};
  const dvCVector3 origin = {0.0f, 0.0f, 0.0f};
  dvCMatrix world;
  world.RotateTranslate(angles, origin, dvMatrixSet);
  SetWarmLight(s->Core->ModelManager);
  if (s->Figure.State)
    s->Figure.Draw(world);  // in its pose: each mesh by its node, skins skinned
  else
    s->Core->ModelManager->Draw(s->Model, world);  // a .x model, at rest
  return true;
}

// As in samples/Minimal, the engine's frame loop runs the frames; this one
// has no console and no timer plug-in (it measures the frame's time
// itself). A lost device is reset by the loop: the device wrapper's
// OnLostDevice and OnResetDevice take care of the model manager, and the
// model's buffers and textures are in the managed pool.
void Run(Scene* s) {
  dvCFrameLoop* loop = &s->Loop;
  loop->Clear();  // Escape quits
  loop->Input = s->Input;
  loop->Camera3D = s->Camera;
  loop->User = s;
  loop->Update = UpdateModel;
  loop->Draw3D = Draw;
  loop->Run();
}

// The reverse of Startup; every step accepts what a failed start-up left.
void Shutdown(Scene* s) {
  s->Figure.Shutdown();  // before its model
  if (s->Model) s->Core->ModelManager->Destroy(&s->Model);
  if (s->Camera) s->Core->CameraManager->Destroy(&s->Camera);
  if (s->Window) s->Window->MessageHook = DefWindowProcA;
  dvShutdownAndRelease(s->Input);
  if (s->Core && s->Core->D3D) s->Core->D3D->ReleaseDevice();
  if (s->Window) {
    s->Window->Destroy();
    dvShutdownAndRelease(s->Window);
  }
  dvShutdownAndRelease(s->Core);  // reports any resource never destroyed
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  dvInstallCrashTrace();  // a crash leaves its cause in dvError.txt
  Scene* s = &g_Scene;
  const bool started = Startup(s);
  if (started) Run(s);
  Shutdown(s);
  return started ? 0 : 1;
}
