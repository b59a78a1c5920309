// Quad and sprite managers, run through the same cases: the 24-byte vertex
// declaration on a real device, released once however often the device is
// lost, and the destroy and shut-down texts of each manager.
#include <gtest/gtest.h>
#include <d3dx9.h>

#include <string.h>

#include <string>

#include "MediaTestSupport.h"
#include "dvCPluginQuadManager.h"
#include "dvCPluginSpriteManager.h"

using namespace media_test;

namespace {

// The fixture and the tests reach a manager only through these five members, so one set of test
// bodies serves both kinds. Another manager joins by supplying the same five and being added to
// Kinds.
struct QuadKind {
  typedef dvCPluginQuadManager Manager;
  typedef dvCQuad Record;
  static constexpr const char* Class = "dvCPluginQuadManager";
  static constexpr const char* Word = "quad";
  // The two managers name their table differently, Quads here and Sprites below. Returning a
  // reference lets a test look at the live table instead of a copy.
  static dvCLinkedArrays& Table(Manager& m) { return m.Quads; }
};

struct SpriteKind {
  typedef dvCPluginSpriteManager Manager;
  typedef dvCSprite Record;
  static constexpr const char* Class = "dvCPluginSpriteManager";
  static constexpr const char* Word = "sprite";
  static dvCLinkedArrays& Table(Manager& m) { return m.Sprites; }
};

template <class Kind>
class QuadSpriteManagers : public ::testing::Test {
 protected:
  typedef typename Kind::Manager Manager;
  typedef typename Kind::Record Record;
  TestCore core;
  Manager manager;

  void SetUp() override {
    ASSERT_TRUE(core.Open(true)) << "no Direct3D device on the test display";
    manager.Clear();
  }
  void TearDown() override { core.Close(); }

  // Takes a slot straight from the table, past the manager, so the log gets no line for it. The
  // name must be non-empty, because Destroy treats an unnamed record as nothing to destroy, and it
  // must fit Name, because strcpy does not check.
  Record* Add(const char* name) {
    Record* record = Kind::Table(manager).template TakeSlot<Record>();
    strcpy(record->Name, name);
    return record;
  }
  // The expected text with {C} standing for the class and {W} for the word.
  std::string Text(std::string text) {
    // Each search starts again at the front of the text. That ends only because neither
    // replacement contains a placeholder itself.
    for (size_t at; (at = text.find("{C}")) != std::string::npos;) text.replace(at, 3, Kind::Class);
    for (size_t at; (at = text.find("{W}")) != std::string::npos;) text.replace(at, 3, Kind::Word);
    return text;
  }
};

typedef ::testing::Types<QuadKind, SpriteKind> Kinds;
TYPED_TEST_SUITE(QuadSpriteManagers, Kinds);

TYPED_TEST(QuadSpriteManagers, InitCreatesThe24ByteDeclaration) {
  EXPECT_TRUE(this->manager.Init(16));
  IDirect3DVertexDeclaration9* declaration = this->manager.VertexDeclaration;
  ASSERT_NE(declaration, nullptr);
  // GetDeclaration is not told how large the array is, so it has room for the longest declaration
  // plus one element.
  D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
  UINT count = 0;
  ASSERT_EQ(declaration->GetDeclaration(elements, &count), D3D_OK);
  ASSERT_EQ(count, 4u);  // three elements and the end marker
  // The stride follows from the last element: the texture coordinates start at 16 and two floats
  // take 8 bytes, which gives 24. The position fills 0 to 11 and the colour 12 to 15.
  EXPECT_EQ(D3DXGetDeclVertexSize(elements, 0), 24u);
  const struct {
    WORD offset;
    BYTE type, usage;
  } expected[] = {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION},
                  {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR},
                  {16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(elements[i].Stream, 0);
    EXPECT_EQ(elements[i].Offset, expected[i].offset);
    EXPECT_EQ(elements[i].Type, expected[i].type);
    EXPECT_EQ(elements[i].Method, D3DDECLMETHOD_DEFAULT);
    EXPECT_EQ(elements[i].Usage, expected[i].usage);
    EXPECT_EQ(elements[i].UsageIndex, 0);
  }
  EXPECT_EQ(elements[3].Stream, 0xFF);  // D3DDECL_END
  this->manager.Shutdown();
}

// The test holds two references of its own to each declaration; whatever the
// manager releases shows in the count that is left.
TYPED_TEST(QuadSpriteManagers, TheDeclarationIsReleasedOnceWhateverTheOrder) {
  this->manager.Init(16);
  IDirect3DVertexDeclaration9* first = this->manager.VertexDeclaration;
  ASSERT_NE(first, nullptr);
  // With the manager's own reference the count is now 3. One release by the manager leaves 2, and
  // a second one would leave 1, so the object is still alive to be asked either way.
  first->AddRef();
  first->AddRef();
  this->manager.OnLostDevice();
  this->manager.OnLostDevice();
  EXPECT_EQ(this->manager.VertexDeclaration, nullptr);
  EXPECT_EQ(RefCount(first), 2u);

  // A reset has to build a new declaration, as the loss cleared the pointer. The first one is
  // checked again at the end, because nothing after its loss may touch its count.
  this->manager.OnResetDevice();
  IDirect3DVertexDeclaration9* second = this->manager.VertexDeclaration;
  ASSERT_NE(second, nullptr);
  second->AddRef();
  second->AddRef();
  this->manager.OnLostDevice();  // the device is lost at exit ...
  this->manager.Shutdown();      // ... and shut-down finds nothing to release
  EXPECT_EQ(RefCount(second), 2u);
  EXPECT_EQ(RefCount(first), 2u);
  EXPECT_EQ(this->manager.VertexDeclaration, nullptr);
  first->Release();
  EXPECT_EQ(first->Release(), 0u);
  second->Release();
  EXPECT_EQ(second->Release(), 0u);
}

TYPED_TEST(QuadSpriteManagers, ShutdownReleasesALiveDeclaration) {
  this->manager.Init(16);
  IDirect3DVertexDeclaration9* declaration = this->manager.VertexDeclaration;
  ASSERT_NE(declaration, nullptr);
  // One extra reference is enough here: if Shutdown gives back the manager's, the Release below
  // returns 0, and if it does not, it returns 1.
  declaration->AddRef();
  this->manager.Shutdown();
  EXPECT_EQ(declaration->Release(), 0u);
}

TYPED_TEST(QuadSpriteManagers, DestroyAndShutdownUseTheManagersOwnTexts) {
  typedef typename TypeParam::Record Record;
  this->manager.Init(2);
  dvCLinkedArrays& table = TypeParam::Table(this->manager);

  // A null record and a record with an empty name both pass silently. The log still holds just the
  // Init line afterwards, yet the caller's pointer is cleared.
  Record* none = nullptr;
  this->manager.Destroy(&none);
  Record unnamed = {};
  Record* pointer = &unnamed;
  this->manager.Destroy(&pointer);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(this->Text("Initializing {C}\r\n"), dvReadFile("dvLog.txt"));

  // The order matters for the counts below: "hud" comes first and "cursor" after it, so destroying
  // "cursor" pulls UsedExtent back to 1.
  Record* kept = this->Add("hud");
  Record* gone = this->Add("cursor");
  pointer = gone;
  this->manager.Destroy(&pointer);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(gone->Name[0], 0);
  EXPECT_EQ(table.FirstArray->UsedExtent, 1u);
  EXPECT_EQ(table.FirstArray->NumUsed, 1u);

  // This record lives on the stack and in no table. Destroy still empties its name and clears the
  // pointer, but it writes an error instead of a "Destroying" line.
  Record stray = {};
  strcpy(stray.Name, "stray");
  pointer = &stray;
  this->manager.Destroy(&pointer);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(stray.Name[0], 0);
  EXPECT_STREQ(kept->Name, "hud");

  this->manager.Shutdown();
  EXPECT_EQ(dvReadFile("dvLog.txt"), this->Text("Initializing {C}\r\n"
                                              " Destroying {W}: cursor\r\n"
                                              "Shutting down {C}\r\n"
                                              " Destroying {W}: hud\r\n"));
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // further macro arguments.
  EXPECT_EQ(PrefixedLines("dvError.txt"),
            (std::vector<std::string>{this->Text("{C}::Destroy - Failed to destroy {W}: stray"),
                                      this->Text("{C}::Shutdown - Found not destroyed {W}: hud")}));
}

TYPED_TEST(QuadSpriteManagers, WithoutADeviceInitStillSucceeds) {
  // The device is only hidden from the manager and has to be back before TearDown closes the core.
  // The checks in between are EXPECTs, so a failing one does not skip the restoring line.
  IDirect3DDevice9* device = this->core.Core->D3D->Device;
  this->core.Core->D3D->Device = nullptr;
  EXPECT_TRUE(this->manager.Init(16));
  EXPECT_EQ(this->manager.VertexDeclaration, nullptr);
  this->manager.OnLostDevice();
  this->manager.Shutdown();
  this->core.Core->D3D->Device = device;
  EXPECT_EQ(dvReadFile("dvError.txt"), "");
}

}  // namespace
