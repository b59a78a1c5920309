// Model and world managers: bones leave the node hierarchy, meshes give back
// exactly the references their materials hold, worlds free what they own,
// and the model vertex declaration follows the device.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "dvCVector3.h"
#include "dvDeviceFixture.h"

namespace {

// Seeds the texture and shader tables directly with a chosen reference count, so a test can tell
// from the count afterwards how many references a destroy gave back.
class ModelWorldManager : public dvManagersFixture {
 protected:
  // A record as a loader would leave it, without a device object.
  template <class Record>
  Record* AddCounted(dvCLinkedArrays& records, const char* name, uint32_t count) {
    // Only the name and the count are filled in here. The name matters as well, since the world
    // test reads it to see whether the slot was given up.
    Record* record = records.TakeSlot<Record>();
    CopyString(record->Name, sizeof(record->Name), name);
    record->ReferenceCount = count;
    return record;
  }
  dvCTexture* AddTexture(const char* name, uint32_t count) {
    return AddCounted<dvCTexture>(Textures.Textures, name, count);
  }
  dvCShader* AddShader(const char* name, uint32_t count) {
    return AddCounted<dvCShader>(Shaders.Shaders, name, count);
  }
};

// Sets the local position, then updates the node. Each node gets its own offset, so a world matrix
// that still includes a parent can be told from the plain local one.
void Place(dvCNode& node, float x, float y, float z) {
  dvCVector3 position;
  position.x = x;
  position.y = y;
  position.z = z;
  node.Local.Translate(position, dvMatrixSet);
  node.Update(true);
}

// Compares exactly, without a tolerance: a node that has no parent is expected to carry its local
// matrix unchanged as its world matrix.
bool SameMatrix(const dvCMatrix& a, const dvCMatrix& b) {
  for (int i = 0; i < 16; ++i)
    if (a.m[i] != b.m[i]) return false;
  return true;
}

// References a buffer has left after one more Release.
ULONG ReferencesLeft(IUnknown* object) { return object->Release(); }

}  // namespace

// The tree is outsideParent over b, and b over c, d and e. The links to cut run both ways out of
// the skeleton: upwards to a parent the model does not own, and downwards to e, which is no bone.
TEST_F(ModelWorldManager, DestroyCutsEveryBoneOutOfTheHierarchy) {
  dvCModel* model = Models.Create("skeleton", 3, nullptr, 0);
  ASSERT_NE(model, nullptr);
  dvCNode& b = model->Bones[0].Node;
  dvCNode& c = model->Bones[1].Node;
  dvCNode& d = model->Bones[2].Node;
  dvCNode outsideParent, e;
  outsideParent.Init();
  e.Init();
  Place(outsideParent, 100, 0, 0);
  Place(b, 1, 2, 3);
  Place(c, 4, 0, 0);
  Place(d, 0, 5, 0);
  Place(e, 0, 0, 6);
  ASSERT_TRUE(outsideParent.AddChild(&b));
  ASSERT_TRUE(b.AddChild(&c));
  ASSERT_TRUE(b.AddChild(&d));
  ASSERT_TRUE(b.AddChild(&e));
  // Guards the check after the destroy: if e had not taken on its ancestors' offsets here, World
  // would equal Local even when nothing was detached.
  ASSERT_FALSE(SameMatrix(e.World, e.Local));

  // Destroy nulls the pointer it is handed, so it gets a copy and model stays usable for looking
  // at the record afterwards.
  dvCModel* handle = model;
  Models.Destroy(&handle);

  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(outsideParent.NumChildren, 0u);
  EXPECT_EQ(outsideParent.Children, nullptr);
  for (dvCNode* node : {&c, &d, &e}) {
    EXPECT_EQ(node->Parent, nullptr);
    EXPECT_TRUE(SameMatrix(node->World, node->Local));
  }
  EXPECT_EQ(model->Bones, nullptr);
  // The whole log is compared, so a further line, or a second destroy message, would fail too.
  EXPECT_EQ(ReadLog("dvLog.txt"), " Creating model: skeleton\n Destroying model: skeleton\n");
}

// A bone's child list may hold a node that names another parent (a loader
// that re-parented it by hand). Only that entry is dropped; the children
// still attached are let go of one by one, wherever the stray entry sits.
TEST_F(ModelWorldManager, AStrayChildEntryIsDroppedAndTheAttachedChildrenStillLeave) {
  // The child lists tried are stray-c-d, c-stray-d and c-d-stray. A walk that stopped at the stray
  // entry, or skipped the one after it, would leave c or d attached in at least one of them.
  for (int strayAt = 0; strayAt < 3; ++strayAt) {
    SCOPED_TRACE(testing::Message() << "stray entry at " << strayAt);
    dvCModel* model = Models.Create("skeleton", 1, nullptr, 0);
    ASSERT_NE(model, nullptr);
    dvCNode& bone = model->Bones[0].Node;
    dvCNode c, d, stray, otherParent;
    for (dvCNode* node : {&c, &d, &stray, &otherParent}) node->Init();
    Place(bone, 1, 2, 3);
    Place(c, 4, 0, 0);
    Place(d, 0, 5, 0);
    std::vector<dvCNode*> order = {&c, &d};
    order.insert(order.begin() + strayAt, &stray);
    for (dvCNode* node : order) ASSERT_TRUE(bone.AddChild(node));
    // Set only after AddChild, and by hand, so the bone still lists the node while the node names
    // otherParent, which in turn does not list it.
    stray.Parent = &otherParent;

    dvCModel* handle = model;
    Models.Destroy(&handle);

    for (dvCNode* node : {&c, &d}) {
      EXPECT_EQ(node->Parent, nullptr) << "would point into the freed bones";
      EXPECT_TRUE(SameMatrix(node->World, node->Local));
    }
    EXPECT_EQ(stray.Parent, &otherParent) << "not the bone's to touch";
  }
}

// References are counted per use, not per distinct texture: shared sits in two materials and drops
// from 5 to 3, while second, third and the shader are used once and drop to 4.
TEST_F(ModelWorldManager, AMeshGivesBackExactlyTheReferencesItsMaterialsHold) {
  ASSERT_TRUE(CreateDevice());
  // Starting at 5 keeps each count above zero after the destroy, so the records stay in place and
  // can still be read.
  dvCTexture* shared = AddTexture("shared", 5);
  dvCTexture* second = AddTexture("second", 5);
  dvCTexture* third = AddTexture("third", 5);
  dvCTexture* untouched = AddTexture("untouched", 5);
  dvCShader* shader = AddShader("shader", 5);

  // Zeroed, so the unused texture slots and the second material's shader are null, and the destroy
  // has to step over them.
  dvCMaterial materials[2] = {};
  materials[0].Textures[0] = shared;  // three textures set, five null
  materials[0].Textures[3] = second;
  materials[0].Textures[7] = third;
  materials[0].Shader = shader;
  materials[1].Textures[1] = shared;  // the same texture in a second material

  dvCMesh mesh = {};
  mesh.Materials = materials;
  mesh.NumMaterials = 2;
  // Room for three vertices, and below it for three 16-bit indices (6 bytes). The contents are
  // never filled in, as only the reference counts matter.
  ASSERT_EQ(D3D.Device->CreateVertexBuffer(3 * sizeof(dvCModelVertex), 0, 0, D3DPOOL_MANAGED,
                                           &mesh.VertexBuffer, nullptr), D3D_OK);
  ASSERT_EQ(D3D.Device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                          &mesh.IndexBuffer, nullptr), D3D_OK);
  IDirect3DVertexBuffer9* vertices = mesh.VertexBuffer;
  IDirect3DIndexBuffer9* indices = mesh.IndexBuffer;
  // Each buffer now has two references. If the model drops its one, the final Release returns 0;
  // if it kept it, that Release would return 1.
  vertices->AddRef();  // the test's own reference, to see the model's go
  indices->AddRef();

  dvCModel* model = Models.Create("crate", 0, &mesh, 1);
  ASSERT_NE(model, nullptr);
  Models.Destroy(&model);

  EXPECT_EQ(shared->ReferenceCount, 3u);
  EXPECT_EQ(second->ReferenceCount, 4u);
  EXPECT_EQ(third->ReferenceCount, 4u);
  EXPECT_EQ(untouched->ReferenceCount, 5u);
  EXPECT_EQ(shader->ReferenceCount, 4u);
  EXPECT_EQ(materials[0].Textures[0], shared);  // the handles themselves stay
  EXPECT_EQ(materials[0].Shader, shader);
  EXPECT_EQ(ReferencesLeft(vertices), 0u);
  EXPECT_EQ(ReferencesLeft(indices), 0u);
  EXPECT_EQ(ReadLog("dvLog.txt"), " Creating model: crate\n Destroying model: crate\n");

  // The records still hold 3 to 5 references, so they are forced out instead of being given back
  // one reference at a time.
  for (dvCTexture* t : {shared, second, third, untouched}) Textures.ForceDestroy(&t);
  Shaders.ForceDestroy(&shader);
}

// Runs two worlds: one without sections that only owns blocks, and one whose second section holds
// a mesh.
TEST_F(ModelWorldManager, AWorldFreesWhatItOwnsAndGivesBackItsSectionsMeshes) {
  dvCWorld* bare = Worlds.Create("bare", 0);
  ASSERT_NE(bare, nullptr);
  // Iterates by reference, so the allocations land in the world's own slots and the check below
  // reads those same slots.
  for (void*& block : bare->OwnedBlocks) block = malloc(64);
  dvCWorld* handle = bare;
  Worlds.Destroy(&handle);
  EXPECT_EQ(handle, nullptr);
  for (void* block : bare->OwnedBlocks) EXPECT_EQ(block, nullptr);
  EXPECT_EQ(bare->Sections, nullptr);

  // With a count of 1, the single use in the material is the last one, so giving it back must
  // destroy the texture itself.
  dvCTexture* floor = AddTexture("floor", 1);
  dvCMaterial material = {};
  material.Textures[2] = floor;
  dvCWorld* level = Worlds.Create("level", 2);
  ASSERT_NE(level, nullptr);
  // Zeroed memory leaves both buffer pointers null, which makes the material's texture the only
  // thing this mesh has to give back.
  dvCMesh* meshes = static_cast<dvCMesh*>(calloc(1, sizeof(dvCMesh)));
  meshes[0].Materials = &material;
  meshes[0].NumMaterials = 1;
  // Section 0 stays empty, so the destroy has to get past a section without meshes to reach this
  // one.
  level->Sections[1].Meshes = meshes;  // the mesh array lives in the section's block
  level->Sections[1].NumMeshes = 1;
  // Meshes and OwnedBlock are the same allocation. The materials must therefore be given back
  // before the block is freed, or the mesh would be read from freed memory.
  level->Sections[1].OwnedBlock = meshes;
  // Drops the lines about creating both worlds and destroying the first, so the exact comparison
  // below covers this destroy alone.
  ClearLogs();

  Worlds.Destroy(&level);

  EXPECT_EQ(level, nullptr);
  EXPECT_STREQ(floor->Name, "");  // its last reference went with the world
  EXPECT_EQ(ReadLog("dvLog.txt"), " Destroying world: level\n Destroying texture: floor\n");
}

// Creating the device does not make the declaration; OnResetDevice does. OnLostDevice and
// ReleaseDevice must each let go of it again.
TEST_F(ModelWorldManager, VertexDeclarationIsMadeOnEveryResetAndGoesBeforeIt) {
  ASSERT_TRUE(CreateDevice());
  EXPECT_EQ(Models.VertexDeclaration, nullptr);

  struct Element {
    WORD offset;
    BYTE type, usage, usageIndex;
  };
  // Each offset is the sum of the sizes before it: four FLOAT3 of 12 bytes reach 48, the colour
  // 52, two FLOAT2 60 and 68, the FLOAT4 84, and the last 4 bytes end the vertex at 88.
  const Element expected[] = {
      {0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
      {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
      {24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},
      {36, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
      {48, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
      {52, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
      {60, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
      {68, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT, 0},
      {84, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES, 0},
  };
  const UINT numElements = sizeof(expected) / sizeof(expected[0]);

  // The first round makes the declaration on a fresh device. The second goes through lost, Reset
  // and reset again, and must arrive at the same layout.
  for (int reset = 0; reset < 2; ++reset) {
    SCOPED_TRACE(reset == 0 ? "after creation" : "after a reset");
    if (reset) {
      D3D.OnLostDevice();
      EXPECT_EQ(Models.VertexDeclaration, nullptr);
      ASSERT_EQ(D3D.Device->Reset(&D3D.PresentParams), D3D_OK);
    }
    D3D.OnResetDevice();
    ASSERT_NE(Models.VertexDeclaration, nullptr);

    // One more than the maximum length leaves room for the end marker, which GetDeclaration counts
    // too: 9 elements come back as 10.
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    UINT count = MAXD3DDECLLENGTH + 1;
    ASSERT_EQ(Models.VertexDeclaration->GetDeclaration(elements, &count), D3D_OK);
    ASSERT_EQ(count, numElements + 1);  // and the end marker
    for (UINT i = 0; i < numElements; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(elements[i].Stream, 0);
      EXPECT_EQ(elements[i].Offset, expected[i].offset);
      EXPECT_EQ(elements[i].Type, expected[i].type);
      EXPECT_EQ(elements[i].Method, D3DDECLMETHOD_DEFAULT);
      EXPECT_EQ(elements[i].Usage, expected[i].usage);
      EXPECT_EQ(elements[i].UsageIndex, expected[i].usageIndex);
    }
    EXPECT_EQ(elements[numElements].Stream, 0xFF);
    EXPECT_EQ(D3DXGetDeclVertexSize(elements, 0), 88u);
  }

  // The extra reference keeps the object alive past ReleaseDevice, so the last Release can show
  // that no other reference was left.
  IDirect3DVertexDeclaration9* declaration = Models.VertexDeclaration;
  declaration->AddRef();
  D3D.ReleaseDevice();
  EXPECT_EQ(Models.VertexDeclaration, nullptr);
  EXPECT_EQ(ReferencesLeft(declaration), 0u);
}
