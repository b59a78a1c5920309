/// \file
/// Model manager: named models (bones and meshes), not reference-counted, and
/// the vertex declaration of the engine's model vertex. Owned by the core; the
/// device wrapper calls OnResetDevice after creating or resetting the device
/// (the declaration is made) and OnLostDevice before a reset or the device's
/// release (the declaration goes). Load reads a .gltf, .glb or .x file into a
/// model (buffers in the managed pool, which survive a reset), Draw draws it
/// through the current camera, Destroy gives everything back.
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include "dvCLinkedArrays.h"
#include "dvCMatrix.h"
#include "dvCMesh.h"
#include "dvCNode.h"
#include "dvCVector3.h"

struct dvCAnimation;
struct dvCLight;
struct dvCUVAnimation;
struct dvModelQueue;
struct dvGltfPick;
struct dvModelPoseData;
struct dvPoseState;
class dvInstanceGeometry;
class dvModelShaders;
class dvCModelInstance;

/// One bone of a model.
struct dvCBone {
  dvCNode Node;  ///< places the bone; cut out of the hierarchy with the model
};

/// One named model: its bones and meshes.
struct dvCModel {
  dvCBone* Bones;      ///< owned (malloc), freed on destroy
  dvCMesh* Meshes;     ///< released mesh by mesh; the array is the loader's memory
  char Name[256];      ///< empty marks a free slot
  uint32_t NumBones;   ///< entries of Bones
  uint32_t NumMeshes;  ///< entries of Meshes
  dvCVector3 BoundsMin;  ///< model space, node transforms applied, over everything drawn
  dvCVector3 BoundsMax;  ///< model space, node transforms applied, over everything drawn
  void* OwnedBlock;      ///< the loader's block (meshes, materials, ranges), freed on destroy
  dvCAnimation** Clips;  ///< NumClips animations (dvAnimationClip.h), one reference each, given back on destroy; malloc
  uint32_t NumClips;     ///< the file's animations, in its order (record "FILE#INDEX" for the INDEX-th)
  dvModelPoseData* PoseData;  ///< owned: what posing on the processor needs (made by Load for an animated file), or null
  dvInstanceGeometry* InstanceGeometry;  ///< owned: the meshes in their own space as instances draw them, made by the first instance; or null
  dvCLight** Lights;   ///< NumLights lights of the light manager made from the file ("FILE#light#INDEX"), destroyed with the model; malloc
  uint32_t NumLights;  ///< the file's lights (glTF's KHR_lights_punctual) the default scene places
};

/// The light models are drawn in: one directional light and an ambient
/// level, the same for the fixed-function pipeline and the material shaders.
/// The light manager's strongest directional light, where it has one, gives
/// the direction and colour instead; its point and spot lights add to it
/// (docs/models.md).
struct dvCModelLight {
  float Direction[3];  ///< the way the light travels, world space; need not be unit length
  float Colour[3];     ///< the light's red, green and blue
  float Ambient[3];    ///< the light every face gets, red, green and blue
};

/// The material of a shape made in code (CreatePlane, CreateBox,
/// CreateSphere): glTF's metallic-roughness factors, drawn as a loaded
/// model's material without textures.
struct dvCShapeMaterial {
  float BaseColour[4];  ///< red, green, blue, alpha, each 0..1; alpha below 1 draws it blended
  float Metallic;       ///< 0 (a dielectric) .. 1 (a metal)
  float Roughness;      ///< 0 (a mirror) .. 1 (fully rough)
  float Emissive[3];    ///< light it gives, red, green, blue, each 0..1
  bool DoubleSided;     ///< both faces drawn
};

/// \copydoc dvCModelManager.h
class dvCModelManager {
 public:
  IDirect3DVertexDeclaration9* VertexDeclaration;  ///< the model vertex, while the device lives
  dvCLinkedArrays Models;                          ///< dvCModel records
  /// Model instances skin on the processor even where the device could (a
  /// test or benchmark compares the two); false by default.
  bool SkinOnProcessor;
  /// Models are drawn in their base colour alone (factor x texture x vertex
  /// colour, with their alpha mode, sides, samplers and texture transform),
  /// no light, no emitted light: a picture to compare with another
  /// renderer's unlit one. False by default.
  bool Unlit;
  /// Load makes what posing needs (dvCModel::PoseData) for every glTF file,
  /// static ones too, in the same read: a program that poses static models
  /// (Pose, or a dvCModelInstance) sets it before loading them, and no file
  /// is read twice. False by default: a static file that is only drawn pays
  /// nothing for posing (posing it then reads the file again).
  bool PoseStaticFiles;
  /// The shaders meshes are drawn with (made by Init), ready while the
  /// device lives and runs vs_2_0 and ps_2_0 (else the fixed-function
  /// pipeline, and instances skin on the processor); the engine's insides.
  dvModelShaders* Shaders;
  /// The light every model is drawn in; Init sets white light of 0.6
  /// travelling along (0.35, -0.8, 0.5), from above, the left and behind (a
  /// face towards +Z gets the ambient only), and an ambient 0.4.
  dvCModelLight Light;
  IDirect3DVertexBuffer9* Scratch;         ///< vertices posed on the processor, while the device lives (dynamic)
  uint32_t ScratchVertices;                ///< Scratch's room, kept across a reset
  uint32_t ScratchUsed;                    ///< vertices written into Scratch since it was last discarded
  dvModelQueue* Queued;                   ///< what Queue and QueuePosed gather for DrawQueued (made by Init), or null
  /// DrawQueued draws each queued mesh with a call of its own even where the
  /// device could draw like ones together (a test or benchmark compares the
  /// two); false by default.
  bool DrawOneByOne;
  IDirect3DVertexDeclaration9* InstancedDeclaration;  ///< the model vertex and each instance's world, where the device instances
  IDirect3DVertexBuffer9* InstanceData;  ///< world matrices of the instanced draws (dynamic), where the device instances
  uint32_t InstanceDataUsed;             ///< instances written into InstanceData since it was last discarded

  /// Sets every field to zero.
  void Clear();
  /// Clears the manager and sets up its table, elementsPerArray records per array;
  /// always true (a table without its first array grows on first use).
  bool Init(uint32_t elementsPerArray);
  /// Destroys every model still alive, each after an error line, and frees the table.
  void Shutdown();

  /// Returns the live model of that name unchanged (the meshes given are then
  /// not taken), or a new one with numBones bones at the identity, no parent
  /// and no children, which takes over the buffers and material references of
  /// the numMeshes meshes (the array itself stays the caller's).
  /// Null after an error line when the name is empty or too long, meshes is null
  /// while numMeshes is not, or memory runs out.
  dvCModel* Create(const char* name, uint32_t numBones, dvCMesh* meshes, uint32_t numMeshes);
  /// Cuts the bones out of the node hierarchy, releases the meshes (buffers and
  /// material references), gives back its clips, frees the bones and the record
  /// and sets *model to null.
  /// A record the manager does not hold loses its name after an error line.
  void Destroy(dvCModel** model);

  /// Loads a model from a .gltf, .glb or .x file, found on disk under the texture search folders or in
  /// the zip catalogue as textures are, each glTF animation as a clip in the animation manager, each
  /// light of its default scene (KHR_lights_punctual) as a light of the light manager, named
  /// "FILE#light#INDEX" and placed in the file's coordinates; returns the live model of the same name when already loaded
  /// (not counted twice), or null after one error line "Failed to load model: <file>: <reason>".
  dvCModel* Load(const char* fileName);
  /// Loads the nodes of a glTF file's scene (-1: its default one) that move, as Load loads a whole
  /// file, as the model called name: the skinned, the animated and those below an animated node,
  /// with the file's clips. Returns the live model of that name when already loaded, or null after
  /// one error line "Failed to load model: <file>: <reason>" ("it has nothing to draw" when nothing
  /// in the scene moves). The world manager places a level's moving part so.
  dvCModel* LoadMoving(const char* fileName, int32_t scene, const char* name);

  /// A plane made in code: width (along X) by depth (along Z) at y = 0,
  /// centred, facing +Y, of columns x rows squares (more of them let point
  /// and spot lights, which light per vertex, show their pools), texture
  /// coordinates 0..1 across. The live model of that name when there is one
  /// (unchanged, after a warning line); null after an error line "Failed to
  /// create model: NAME: reason" for a name that is empty or too long, sizes
  /// that are not finite and above 0, counts outside 1..1024, a material
  /// value outside 0..1, or no device.
  dvCModel* CreatePlane(const char* name, float width, float depth, uint32_t columns, uint32_t rows,
                        const dvCShapeMaterial& material);
  /// A box made in code: width x height x depth, centred, each face its own
  /// four vertices facing out, texture coordinates 0..1 on every face. As
  /// CreatePlane for names and failures.
  dvCModel* CreateBox(const char* name, float width, float height, float depth, const dvCShapeMaterial& material);
  /// A sphere made in code: radius about the origin, slices around +Y (3 to
  /// 1024) and stacks from pole to pole (2 to 1024), u once round, v from
  /// the top down. As CreatePlane for names and failures.
  dvCModel* CreateSphere(const char* name, float radius, uint32_t slices, uint32_t stacks,
                         const dvCShapeMaterial& material);

  /// Poses the model on the processor as glTF defines it, at seconds on clip's own time line (clamped to
  /// its keys; clip -1 is the rest pose), and writes up to capacity posed vertices, three floats each:
  /// every triangle corner of every draw, in glTF's corner order, in the file's own coordinates. What
  /// posing needs (PoseData) is made by Load, in the same read, for a file with skins, clips or morph
  /// targets, and for any glTF file while PoseStaticFiles is set; otherwise by the first call, which
  /// reads the file again. Returns
  /// the number of vertices the pose has (written or not; call with capacity 0 to learn it), or 0 for a
  /// model with nothing to pose (a .x file), a clip it does not have, or after an error line when the
  /// file cannot be read again or changed on disk since it was loaded.
  uint32_t Pose(dvCModel* model, int32_t clip, float seconds, float* positions, uint32_t capacity);
  /// Draws the model with the given world matrix through the camera manager's current camera
  /// (view and projection from it), in Light: the material shaders (glTF's metallic-roughness model) where the device
  /// runs them, else the fixed-function pipeline; the material's effect where it has one. Opaque and
  /// masked meshes first, grouped by effect and texture, then the blended far to near. Allocates nothing.
  void Draw(const dvCModel* model, const dvCMatrix& world);

  /// Queues the model with the given world matrix for DrawQueued, which
  /// draws every queued mesh of every model in one pass: the opaque and
  /// masked grouped by effect and texture across models, so that a frame of
  /// many objects changes them seldom, then the blended far to near. One
  /// mesh queued many times (props, crates) goes as one instanced draw where
  /// the device instances (see DrawOneByOne). Blended
  /// meshes are placed in the current camera now: the camera must not move,
  /// nor the model go, before DrawQueued (destroying a queued model empties
  /// the queue). Room for 1024 objects and 16384 meshes, made by Init: a
  /// full queue is drawn first; a mesh with no room is drawn at once.
  /// Allocates nothing.
  void Queue(const dvCModel* model, const dvCMatrix& world);
  /// Draws what was queued through the current camera, as Draw draws, and empties the queue.
  void DrawQueued();

  /// Plays a UV animation (dvCPluginUVAnimation) on the base colour texture
  /// of a loaded model's materials: the material of range `range` of mesh
  /// `mesh`, or every material of the model with mesh -1 (range is then
  /// ignored); null stops it. Each draw moves the texture by the
  /// animation's transform at that moment, after the file's own texture
  /// transform (water, a conveyor belt, a sign). The animation must live
  /// while the model plays it: stop it before destroying the animation.
  /// False after an error line for a null model, one not loaded from a file,
  /// or a mesh or range it lacks.
  bool SetUVAnimation(dvCModel* model, int32_t mesh, int32_t range, const dvCUVAnimation* animation);

  /// Releases the vertex declaration, the shaders and Scratch;
  /// harmless when there are none.
  void OnLostDevice();
  /// Makes the vertex declaration, the shaders (where the device runs
  /// vs_2_0 with enough constants and ps_2_0) and Scratch on the current
  /// device (old ones released first); nothing without a device.
  void OnResetDevice();

 private:
  // Instances draw through these (dvCModelInstance.h).
  friend class dvCModelInstance;
  /// Queues a model in the pose of state (dvEvaluatePose done, not
  /// evaluated again before DrawQueued), as Queue does; dvCModelInstance::Queue calls it.
  void QueuePosed(const dvCModel* model, dvPoseState* state, const dvCMatrix& world);
  /// Makes the model's meshes as its instances draw them (dvInstanceGeometry) and
  /// room for them in Scratch, once per model; false after an error line
  /// without a device or memory. dvCModelInstance calls it.
  bool ReadyPosed(dvCModel* model);
  /// Draws a model in the pose of state (dvEvaluatePose done) with the given
  /// world matrix, as dvCModelInstance::Draw says. Allocates nothing.
  void DrawPosed(const dvCModel* model, dvPoseState* state, const dvCMatrix& world);

  void QueueObject(const dvCModel* model, dvPoseState* state, const dvCMatrix& world);
  dvCModel* LoadAs(const char* fileName, const char* name, const dvGltfPick* pick);
  // The shapes' common part: the name checked, the made data turned into a
  // model, the error line.
  template <typename Make>
  dvCModel* CreateShape(const char* name, Make make);
};

#if !defined(_WIN64)
static_assert(sizeof(dvCModel) == 324, "dvCModel is 324 bytes in the 32-bit build");
#endif
