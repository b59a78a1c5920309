// The named-resource managers side by side: what creating, sharing, giving
// back and shutting down write for each kind, how each treats a record it
// does not hold or one with an empty name, and the shader manager's effects
// around device loss and reset.
#include <gtest/gtest.h>

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "dvDeviceFixture.h"
#include "dvRecordingEffect.h"

namespace {

void WriteTinyBmp(const char* fileName) {
  static const unsigned char kBmp[] = {
      'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,   // file header
      40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,  // 1 x 1, 24 bits
      0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x20, 0x40, 0x60, 0, 0, 0, 0, 0};                  // one pixel, padded row
  FILE* file = fopen(fileName, "wb");
  ASSERT_NE(file, nullptr);
  fwrite(kBmp, 1, sizeof(kBmp), file);
  fclose(file);
}

// One kind of managed record, reached through type-free calls so that a
// table can drive every manager the same way.
struct Kind {
  const char* name;     // "texture"
  const char* manager;  // "dvCTextureManager"
  bool counted;         // shared by reference count
  std::function<void*(const char*)> create;
  std::function<void(void*&)> destroy;
  std::function<void()> shutdown;
};

template <class Manager, class Record>
std::function<void(void*&)> DestroyThrough(Manager& manager) {
  return [&manager](void*& pointer) {
    Record* handle = static_cast<Record*>(pointer);
    manager.Destroy(&handle);
    pointer = handle;
  };
}

class ResourceManagers : public dvManagersFixture {
 protected:
  dvRecordingEffect Effect;

  std::vector<Kind> Kinds() {
    return {
        {"texture", "dvCTextureManager", true,
         [this](const char* n) -> void* { return Textures.Create(n); },
         DestroyThrough<dvCTextureManager, dvCTexture>(Textures), [this] { Textures.Shutdown(); }},
        {"shader", "dvCShaderManager", true,
         [this](const char* n) -> void* { return Shaders.Create(n, &Effect); },
         DestroyThrough<dvCShaderManager, dvCShader>(Shaders), [this] { Shaders.Shutdown(); }},
        {"animation", "dvCAnimationManager", true,
         [this](const char* n) -> void* { return Animations.Create(n, "keys", 5); },
         DestroyThrough<dvCAnimationManager, dvCAnimation>(Animations),
         [this] { Animations.Shutdown(); }},
        {"light", "dvCLightManager", false,
         [this](const char* n) -> void* { return Lights.Create(n); },
         DestroyThrough<dvCLightManager, dvCLight>(Lights), [this] { Lights.Shutdown(); }},
        {"model", "dvCModelManager", false,
         [this](const char* n) -> void* { return Models.Create(n, 2, nullptr, 0); },
         DestroyThrough<dvCModelManager, dvCModel>(Models), [this] { Models.Shutdown(); }},
        {"world", "dvCWorldManager", false,
         [this](const char* n) -> void* { return Worlds.Create(n, 1); },
         DestroyThrough<dvCWorldManager, dvCWorld>(Worlds), [this] { Worlds.Shutdown(); }},
    };
  }
};

std::string Capitalised(const char* word) {
  std::string text = word;
  text[0] = (char)(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

TEST_F(ResourceManagers, CreateShareDestroyAndShutdownWriteEachKindsTexts) {
  ASSERT_TRUE(CreateDevice());
  CreateDirectoryA("textures", nullptr);
  WriteTinyBmp("textures/first");
  WriteTinyBmp("textures/left");
  Textures.SetPath("textures/");

  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const std::string k = kind.name;
    ClearLogs();

    void* first = kind.create("first");
    ASSERT_NE(first, nullptr);
    void* again = kind.create("first");
    EXPECT_EQ(again, first);
    kind.destroy(again);
    EXPECT_EQ(again, nullptr);
    if (kind.counted) {  // the second holder gave its reference back: still alive
      EXPECT_EQ(ReadLog("dvLog.txt").find("Destroying"), std::string::npos);
      void* last = first;
      kind.destroy(last);
      EXPECT_EQ(last, nullptr);
    }
    EXPECT_EQ(kind.create(""), nullptr);

    ASSERT_NE(kind.create("left"), nullptr);
    if (kind.counted) kind.create("left");
    kind.shutdown();

    EXPECT_EQ(ReadLog("dvLog.txt"),
              " Creating " + k + ": first\n Destroying " + k + ": first\n Creating " + k +
                  ": left\nShutting down " + kind.manager + "\n Destroying " + k + ": left\n");
    std::string report = "Found not destroyed " + k + ": left";
    if (k == "texture" || k == "shader") report += ", reference count: 2";
    if (k == "animation") report += ", reference count 2";
    EXPECT_EQ(ReadMessages("dvError.txt"),
              "Failed to create " + k + ", no name specified\n" + report + "\n");
    EXPECT_EQ(ReadMessages("dvWarning.txt"),
              kind.counted ? ""
                           : Capitalised(kind.name) + ": first has already been created, "
                                 "returning the already created " + k + "\n");
  }
  EXPECT_EQ(Effect.References, 1u);  // the manager gave back what it took
}

// Records that no manager holds, with a name and one reference, or with an
// empty name: each kind's not-found error and what it does to the pointer.
TEST_F(ResourceManagers, RecordsNotHeldAndEmptyRecordsAsEachKindTreatsThem) {
  struct Case {
    const char* kind;
    bool keepsPointerWhenNotHeld;
    bool keepsPointerOnEmptyName;
    std::function<void(void*&)> destroy;
    size_t nameOffset;
    size_t countOffset;  // 0: not counted
  };
  const Case cases[] = {
      {"texture", true, false, DestroyThrough<dvCTextureManager, dvCTexture>(Textures),
       offsetof(dvCTexture, Name), offsetof(dvCTexture, ReferenceCount)},
      {"shader", false, false, DestroyThrough<dvCShaderManager, dvCShader>(Shaders),
       offsetof(dvCShader, Name), offsetof(dvCShader, ReferenceCount)},
      {"animation", false, false,
       DestroyThrough<dvCAnimationManager, dvCAnimation>(Animations),
       offsetof(dvCAnimation, Name), offsetof(dvCAnimation, ReferenceCount)},
      {"light", false, true, DestroyThrough<dvCLightManager, dvCLight>(Lights),
       offsetof(dvCLight, Name), 0},
      {"model", false, false, DestroyThrough<dvCModelManager, dvCModel>(Models),
       offsetof(dvCModel, Name), 0},
      {"world", false, true, DestroyThrough<dvCWorldManager, dvCWorld>(Worlds),
       offsetof(dvCWorld, Name), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ClearLogs();
    alignas(8) char record[512] = {};
    char* name = record + c.nameOffset;
    if (c.countOffset) *reinterpret_cast<uint32_t*>(record + c.countOffset) = 1;

    void* pointer = record;  // empty name
    c.destroy(pointer);
    EXPECT_EQ(pointer, c.keepsPointerOnEmptyName ? record : nullptr);

    CopyString(name, 256, "stray");
    pointer = record;
    c.destroy(pointer);
    EXPECT_EQ(pointer, c.keepsPointerWhenNotHeld ? record : nullptr);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(ReadMessages("dvError.txt"), std::string("Failed to destroy ") + c.kind + ": stray\n");
    EXPECT_EQ(ReadLog("dvLog.txt"), "");
  }
}

TEST_F(ResourceManagers, HeldShaderIsGivenBackAtShutdownWithoutAReport) {
  Shaders.HeldShader = Shaders.Create("held", &Effect);
  dvCShader* other = Shaders.Create("other", &Effect);
  Shaders.ForceDestroy(&other);  // one reference, but ForceDestroy does not care
  EXPECT_EQ(other, nullptr);
  ClearLogs();

  Shaders.Shutdown();

  EXPECT_EQ(ReadLog("dvLog.txt"), "Shutting down dvCShaderManager\n Destroying shader: held\n");
  EXPECT_EQ(ReadMessages("dvError.txt"), "");
  EXPECT_EQ(Effect.References, 1u);
}

TEST_F(ResourceManagers, LostAndResetReachEveryEffectAndSkipRecordsWithout) {
  Shaders.OnLostDevice();  // no shaders: nothing to do, nothing to break
  Shaders.OnResetDevice();

  dvRecordingEffect second;
  dvCShader* a = Shaders.Create("a", &Effect);
  dvCShader* b = Shaders.Create("b", &second);
  dvCShader* bare = Shaders.Create("bare", &second);
  bare->Effect->Release();  // a record whose effect went elsewhere
  bare->Effect = nullptr;

  Shaders.OnLostDevice();
  EXPECT_EQ(Effect.LostCalls, 1);
  EXPECT_EQ(second.LostCalls, 1);
  EXPECT_EQ(Effect.ResetCalls + second.ResetCalls, 0);
  Shaders.OnResetDevice();
  EXPECT_EQ(Effect.ResetCalls, 1);
  EXPECT_EQ(second.ResetCalls, 1);

  Shaders.Destroy(&a);
  Shaders.Destroy(&b);
  Shaders.Destroy(&bare);
  EXPECT_EQ(second.References, 1u);
}

// Every record name goes through CopyString: a shorter name must not leave
// the tail of a longer one behind, and a long one keeps room for the zero.
TEST(CopyString, ZeroFillsThenCopiesAtMostSizeMinusOneCharacters) {
  char buffer[8];
  CopyString(buffer, sizeof(buffer), "abcdefgh-long");
  EXPECT_STREQ(buffer, "abcdefg");
  CopyString(buffer, sizeof(buffer), "ab");
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("ab\0\0\0\0\0\0", 8));
  CopyString(buffer, sizeof(buffer), nullptr);
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(8, '\0'));
}
