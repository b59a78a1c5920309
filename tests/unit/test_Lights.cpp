// Lights made by code (what each kind keeps, what is refused, what is
// clamped) and the per-object choice of the directional light and the
// strongest point and spot lights that reach an object's bounds, with
// KHR_lights_punctual's falloff, against values worked out by hand.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "dvCLightChoice.h"
#include "dvCLightManager.h"
#include "dvDeviceFixture.h"
#include "dvCImportHook.h"

namespace {

dvCVector3 V(float x, float y, float z) {
  dvCVector3 v = {x, y, z};
  return v;
}

const float kWhite[3] = {1, 1, 1};

class Lights : public testing::Test {
 protected:
  dvCLightManager manager;
  void SetUp() override {
    manager.Clear();
    manager.Init(4);
    ClearLogs();
  }
  void TearDown() override {
    manager.Lights.VisitLive<dvCLight>([this](dvCLight& light) {
      dvCLight* handle = &light;
      manager.Destroy(&handle);
    });
    manager.Shutdown();
  }
  dvCBounds Box(dvCVector3 lo, dvCVector3 hi) {
    dvCBounds b;
    b.Set(lo, hi);
    return b;
  }
};

}  // namespace

TEST_F(Lights, MadeByCodeKeepWhatTheyAre) {
  const float warm[3] = {1, 0.5f, 0.25f};
  dvCLight* sun = manager.CreateDirectional("sun", V(0, -2, 0), warm, 3);
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->Type, (uint32_t)dvLightDirectional);
  EXPECT_EQ(sun->Direction.y, -1.0f);  // normalised
  EXPECT_EQ(sun->Colour[2], 0.25f);
  EXPECT_EQ(sun->Intensity, 3.0f);
  dvCLight* lamp = manager.CreatePoint("lamp", V(1, 2, 3), kWhite, 10, 5);
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->Type, (uint32_t)dvLightPoint);
  EXPECT_EQ(lamp->Range, 5.0f);
  EXPECT_EQ(lamp->Position.z, 3.0f);
  dvCLight* spot = manager.CreateSpot("spot", V(0, 4, 0), V(0, -1, 0), kWhite, 100, 0, 10, 30);
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->Type, (uint32_t)dvLightSpot);
  EXPECT_EQ(spot->InnerCone, 10.0f);
  EXPECT_EQ(spot->OuterCone, 30.0f);
  dvCLight* plain = manager.Create("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Type, (uint32_t)dvLightPoint);
  EXPECT_EQ(plain->Intensity, 1.0f);
  EXPECT_EQ(plain->Range, 0.0f);
  EXPECT_EQ(plain->OuterCone, 45.0f);
  EXPECT_EQ(ReadMessages("dvError.txt"), "");
  // A name in use returns that light unchanged, with the usual warning.
  EXPECT_EQ(manager.CreatePoint("sun", V(0, 0, 0), kWhite, 1, 1), sun);
  EXPECT_EQ(sun->Type, (uint32_t)dvLightDirectional);
  EXPECT_EQ(ReadMessages("dvWarning.txt"),
            "Light: sun has already been created, returning the already created light\n");
}

TEST_F(Lights, BadValuesAreRefusedOrClamped) {
  const float dark[3] = {-1, 0, 0};
  EXPECT_EQ(manager.CreatePoint("a", V(0, 0, 0), kWhite, 1, -2), nullptr);
  EXPECT_EQ(manager.CreatePoint("b", V(0, 0, 0), kWhite, 1, NAN), nullptr);
  EXPECT_EQ(manager.CreatePoint("c", V(0, 0, 0), dark, 1, 1), nullptr);
  EXPECT_EQ(manager.CreatePoint("d", V(0, 0, 0), kWhite, -1, 1), nullptr);
  EXPECT_EQ(manager.CreateDirectional("e", V(0, 0, 0), kWhite, 1), nullptr);
  EXPECT_EQ(manager.CreatePoint("f", V(INFINITY, 0, 0), kWhite, 1, 1), nullptr);
  EXPECT_EQ(manager.CreatePoint("", V(0, 0, 0), kWhite, 1, 1), nullptr);
  EXPECT_EQ(ReadMessages("dvError.txt"),
            "Failed to create light: a, range -2 must be 0 (unlimited) or positive\n"
            "Failed to create light: b, range nan must be 0 (unlimited) or positive\n"
            "Failed to create light: c, colour and intensity must be finite and not negative\n"
            "Failed to create light: d, colour and intensity must be finite and not negative\n"
            "Failed to create light: e, its direction is zero or not finite\n"
            "Failed to create light: f, its position is not finite\n"
            "Failed to create light, no name specified\n");
  uint32_t live = 0;
  manager.Lights.VisitLive<dvCLight>([&](dvCLight&) { ++live; });
  EXPECT_EQ(live, 0u);  // nothing half made

  struct Cone {
    float inner, outer, wantInner, wantOuter;
  } cones[] = {{10, 120, 10, 90}, {50, 40, 40, 40}, {-5, 30, 0, 30}, {NAN, NAN, 0, 0}};
  int n = 0;
  for (const Cone& c : cones) {
    const std::string name = "cone" + std::to_string(n++);
    ClearLogs();
    dvCLight* spot = manager.CreateSpot(name.c_str(), V(0, 0, 0), V(0, 0, -1), kWhite, 1, 0, c.inner, c.outer);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->InnerCone, c.wantInner) << name;
    EXPECT_EQ(spot->OuterCone, c.wantOuter) << name;
    EXPECT_NE(ReadMessages("dvWarning.txt").find("clamped to"), std::string::npos) << name;
  }
}

// KHR_lights_punctual's formulas at points worked out by hand.
TEST(LightChoice, FalloffAndConeAsTheExtensionGivesThem) {
  EXPECT_FLOAT_EQ(dvCLightChoice::RangeFalloff(2, 0), 0.25f);        // 1 / d^2
  EXPECT_FLOAT_EQ(dvCLightChoice::RangeFalloff(2, 4), (1 - 0.0625f) / 4);  // (1 - (1/2)^4) / 4
  EXPECT_FLOAT_EQ(dvCLightChoice::RangeFalloff(4, 4), 0);
  EXPECT_FLOAT_EQ(dvCLightChoice::RangeFalloff(5, 4), 0);
  // cos 60 = 0.5 outer, cos 0 = 1 inner: at 0.75, half way, (0.5)^2.
  EXPECT_FLOAT_EQ(dvCLightChoice::SpotFactor(0.75f, 0, 60), 0.25f);
  EXPECT_FLOAT_EQ(dvCLightChoice::SpotFactor(1.0f, 0, 60), 1.0f);
  EXPECT_FLOAT_EQ(dvCLightChoice::SpotFactor(0.4f, 0, 60), 0.0f);
}

TEST_F(Lights, EachObjectGetsTheStrongestLightsThatReachIt) {
  // A unit box at the origin; lights along +X at the distances named.
  const dvCBounds box = Box(V(-0.5f, -0.5f, -0.5f), V(0.5f, 0.5f, 0.5f));
  manager.CreateDirectional("dim sun", V(0, -1, 0), kWhite, 1);
  const dvCLight* sun = manager.CreateDirectional("sun", V(1, -1, 0), kWhite, 2);
  const dvCLight* near1 = manager.CreatePoint("near", V(1.5f, 0, 0), kWhite, 1, 0);    // d 1: 1
  const dvCLight* far3 = manager.CreatePoint("far", V(3.5f, 0, 0), kWhite, 9, 0);      // d 3: 9/9 = 1, after "near"
  const dvCLight* bright = manager.CreatePoint("bright", V(2.5f, 0, 0), kWhite, 40, 0); // d 2: 10
  manager.CreatePoint("short", V(5.5f, 0, 0), kWhite, 1000, 4.9f);  // d 5 > range: never
  const float red[3] = {0.5f, 0, 0};
  const dvCLight* reddish = manager.CreatePoint("red", V(0.5f, 3, 0), red, 8, 0);        // d 2.5: 0.5*8/6.25 = 0.64
  // Spots at d 1 above the box: one pointing at it, one away, one whose
  // 10-degree cone passes beside it.
  const dvCLight* at = manager.CreateSpot("spot at", V(0, 1.5f, 0), V(0, -1, 0), kWhite, 3, 0, 0, 45);
  manager.CreateSpot("spot away", V(0, 1.5f, 0), V(0, 1, 0), kWhite, 1000, 0, 0, 45);
  manager.CreateSpot("spot beside", V(5, 1.5f, 0), V(0, -1, 0), kWhite, 1000, 0, 0, 10);

  dvCLightChoice choice;
  choice.Choose(manager, box, 4);
  EXPECT_EQ(choice.Directional, sun);
  ASSERT_EQ(choice.NumLocal, 4u);
  EXPECT_EQ(choice.Local[0], bright);
  EXPECT_EQ(choice.Local[1], at);  // 3 at d 1, the box inside its cone
  EXPECT_FLOAT_EQ(choice.Strength[1], 3.0f);
  EXPECT_FLOAT_EQ(choice.Strength[0], 10.0f);
  // "near" and "far" are equal (1): the manager's visit order decides, and
  // both come before "red".
  EXPECT_TRUE((choice.Local[2] == near1 && choice.Local[3] == far3) ||
              (choice.Local[2] == far3 && choice.Local[3] == near1));
  choice.Choose(manager, box, 8);
  EXPECT_EQ(choice.NumLocal, 5u);  // "short" and two spots do not reach it
  EXPECT_EQ(choice.Local[4], reddish);
  EXPECT_NEAR(choice.Strength[4], 0.64f, 1e-6f);
  choice.Choose(manager, box, 0);
  EXPECT_EQ(choice.NumLocal, 0u);
  EXPECT_EQ(choice.Directional, sun);

  // A light on a node: placed by the node's World, shining along its -Z.
  dvCNode node;
  node.Init();
  node.World.m[12] = 0.5f + 1.0f;  // 1 off the box's +X face
  dvCLight* carried = manager.CreateSpot("carried", V(100, 100, 100), V(0, 0, 1), kWhite, 50, 0, 0, 30);
  carried->Node = &node;
  // Turned so that its local -Z points along -X, at the box (row 2, the
  // local +Z, is +X).
  node.World.m[0] = 0, node.World.m[2] = -1, node.World.m[8] = 1, node.World.m[10] = 0;
  choice.Choose(manager, box, 1);
  EXPECT_EQ(choice.Local[0], carried);
  EXPECT_FLOAT_EQ(choice.Strength[0], 50.0f);
}

TEST_F(Lights, ChoosingAllocatesNothing) {
  for (int i = 0; i < 64; ++i) {
    const std::string name = "light" + std::to_string(i);
    manager.CreatePoint(name.c_str(), V((float)i, 1, 0), kWhite, 1 + (float)i, 20);
  }
  // The engine is linked into this program: its allocations, operator
  // new's included, pass through the program's imports of the C runtime.
  static int allocations = 0;
  static void* (*original)(size_t) = nullptr;
  struct Counting {
    static void* Malloc(size_t bytes) {
      ++allocations;
      return original(bytes);
    }
  };
  dvCImportHook hook("msvcrt.dll", "malloc", (void*)&Counting::Malloc);
  ASSERT_TRUE(hook.Installed());
  original = reinterpret_cast<void* (*)(size_t)>(hook.Original);
  void* volatile probe = malloc(16);
  free(probe);
  ASSERT_EQ(allocations, 1);  // the hook sees the engine's mallocs
  allocations = 0;
  const dvCBounds box = Box(V(10, 0, -1), V(12, 2, 1));
  dvCLightChoice choice;
  for (int frame = 0; frame < 100; ++frame) choice.Choose(manager, box, 8);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(choice.NumLocal, 8u);
}
