/// \file
/// World manager: named worlds, each a set of sections of meshes, not
/// reference-counted. Owned by the core; destroying a world gives its meshes'
/// textures and shaders back to their managers. Load makes a world of a
/// glTF file's scene: its still geometry in sections grouped by space, drawn
/// through the model manager's queue with the sections outside the camera's
/// view skipped, a triangle tree over it for rays and walking, and the
/// file's moving nodes as a model placed in the world.
#pragma once

#include <stdint.h>

#include "dvCBounds.h"
#include "dvCLinkedArrays.h"
#include "dvCMatrix.h"
#include "dvCMesh.h"
#include "dvCTriangleTree.h"
#include "dvCVector3.h"

struct dvCModel;
class dvCModelInstance;
class dvCFrustum;

/// A model placed in a world: drawn with it (culled by its bounds) and met
/// by its rays (by those bounds).
struct dvCWorldPlace {
  dvCModel* Model;              ///< the model; owned by the world only when Owned
  dvCModelInstance* Instance;   ///< drawn in this instance's pose instead of at rest when set; not owned
  dvCMatrix World;              ///< where it stands
  dvCBounds Bounds;             ///< the model's bounds placed by World (world space)
  bool Owned;                   ///< the world destroys the model with itself (the file's moving nodes)
};

/// What a loaded world has beyond its sections: owned by the world.
struct dvCWorldLevel {
  static constexpr uint32_t kMaxPlaces = 256;  ///< models one world holds
  dvCTriangleTree Tree;          ///< every still triangle, world space; Primitive numbers the world's triangles
  dvCBounds Bounds;              ///< round every section
  dvCBounds* SectionBounds;      ///< per section: round its triangles (OwnedBlocks[1])
  uint32_t* SectionFirst;        ///< per section and one more: its first triangle (sections hold triangles in order)
  dvCModel* SectionModels;       ///< per section: its meshes as the model queue draws them (no manager holds them)
  uint8_t* Visible;              ///< per section: 1 when the last Cull kept it
  uint64_t* Order;               ///< per section: Queue's room to order the visible ones near to far
  int32_t* TriangleNodes;        ///< per triangle: the glTF node whose mesh it came from (OwnedBlocks[2])
  dvCWorldPlace Places[kMaxPlaces];  ///< models placed, NumPlaces of them
  uint32_t NumPlaces;            ///< entries of Places
  uint32_t NumTriangles;         ///< the sections' triangles
  uint32_t NumVertices;          ///< the sections' vertices
  uint32_t NumMaterials;         ///< the file's materials drawn
  uint32_t NumLights;            ///< lights the world made in the light manager
  uint32_t NumMoving;            ///< the file's moving nodes' meshes (in the placed model)
  uint32_t SectionsDrawn;        ///< by the last Cull or Queue
  uint32_t SectionsCulled;       ///< by the last Cull or Queue
  uint32_t PlacesDrawn;          ///< by the last Queue
  uint32_t PlacesCulled;         ///< by the last Queue
};

/// The nearest hit of a ray in a world.
struct dvCWorldHit {
  float Distance;           ///< along the normalised direction, world units
  dvCVector3 Point;         ///< origin + Distance x direction
  dvCVector3 Normal;        ///< unit, facing the ray's origin: the triangle's, or the face of the box hit
  uint32_t Section;         ///< the section of the triangle hit, or kNone for a placed model
  uint32_t Primitive;       ///< the triangle hit, numbered over the world (SectionFirst), or kNone
  int32_t Node;             ///< the glTF node that triangle came from, or -1
  const dvCWorldPlace* Place;  ///< the placed model hit (by its bounds), or null
  static constexpr uint32_t kNone = 0xFFFFFFFFu;  ///< no section or triangle
};

/// One section of a world: a set of meshes.
struct dvCWorldSection {
  dvCMesh* Meshes;     ///< released mesh by mesh; the array is the loader's memory
  void* OwnedBlock;    ///< heap block owned by the section (malloc), or null
  uint32_t NumMeshes;  ///< entries of Meshes
};

/// One named world: its sections and the memory it owns.
struct dvCWorld {
  static const uint32_t kNumOwnedBlocks = 3;  ///< entries of OwnedBlocks
  dvCWorldSection* Sections;           ///< owned (malloc), freed on destroy
  char Name[256];                      ///< empty marks a free slot
  void* OwnedBlocks[kNumOwnedBlocks];  ///< heap blocks owned by the world (malloc)
  uint32_t NumSections;                ///< entries of Sections
  dvCWorldLevel* Level;                ///< owned: what Load made beyond the sections, or null
};

/// \copydoc dvCWorldManager.h
class dvCWorldManager {
 public:
  dvCLinkedArrays Worlds;  ///< dvCWorld records

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, elementsPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t elementsPerArray);
  /// Destroys every world still alive, each after an error line, and frees the table.
  void Shutdown();

  /// Returns the live world of that name unchanged, or a new one with
  /// numSections zeroed sections for the loader to fill.
  /// Null after an error line when the name is empty or too long, or memory runs out.
  dvCWorld* Create(const char* name, uint32_t numSections);
  /// Releases every section's meshes, frees the blocks the world owns and the
  /// record and sets *world to null (an empty record leaves the pointer as it was).
  /// A record the manager does not hold loses its name after an error line.
  void Destroy(dvCWorld** world);

  /// Loads the scene of a .gltf or .glb file (-1: its default scene) as a
  /// world named after the file (", scene N" added for another scene), read
  /// and validated as the model manager reads models and found where it
  /// finds them: its still nodes' triangles in sections grouped by space
  /// (docs/world.md), a triangle tree over them, and its skinned and animated
  /// nodes as one model placed in the world. Returns the live world of that
  /// name when already loaded, or null after one error line "Failed to load
  /// world: <file>: <reason>". Points and lines of still nodes are left out,
  /// with a warning.
  dvCWorld* Load(const char* fileName, int32_t scene = -1);
  /// Places a model in a loaded world (drawn in the instance's pose when one
  /// is given, else at rest) and returns its place, or null after an error
  /// line when the world is full or not loaded. The model stays the caller's:
  /// take it out (Unplace) before destroying it (one destroyed while placed
  /// is neither drawn nor hit, as long as its slot is not taken again).
  dvCWorldPlace* Place(dvCWorld* world, dvCModel* model, const dvCMatrix& where,
                       dvCModelInstance* instance = nullptr);
  /// Takes a placed model out of its world; false when it is not there.
  bool Unplace(dvCWorld* world, const dvCModel* model);
  /// Marks the sections that lie outside none of the frustum's planes as
  /// visible (Level->Visible) and counts them; allocates nothing.
  void Cull(dvCWorld* world, const dvCFrustum& frustum);
  /// Culls by the current camera's planes (unless cull is false: every
  /// section and place then) and queues the visible sections, nearest to the
  /// camera first (so that the depth test spares the pixels behind them),
  /// and placed models into the model manager's queue; the caller draws it
  /// with dvCModelManager::DrawQueued (with models of its own, if any).
  /// Allocates nothing.
  void Queue(dvCWorld* world, bool cull = true);
  /// Queue, then DrawQueued.
  void Draw(dvCWorld* world);
  /// The nearest hit from origin along direction (any length) up to
  /// maxDistance, over the world's triangles and its placed models' bounds.
  /// False on a miss; false after an error line for a world that is not
  /// loaded, a direction that is zero or not finite, an origin not finite, or
  /// a maxDistance negative or NaN.
  bool CastRay(const dvCWorld* world, const dvCVector3& origin, const dvCVector3& direction, float maxDistance,
               dvCWorldHit* hit) const;
};

#if !defined(_WIN64)
static_assert(sizeof(dvCWorldSection) == 12, "dvCWorldSection is 12 bytes in the 32-bit build");
static_assert(sizeof(dvCWorld) == 280, "dvCWorld is 280 bytes in the 32-bit build");
#endif
