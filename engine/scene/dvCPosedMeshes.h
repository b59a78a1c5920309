/// \file
/// Posed meshes: a glTF model's geometry on the device as its instances draw
/// it, each mesh stored once in mesh space however many nodes draw it. Every
/// drawn primitive is three vertices per triangle (the engine's winding) in
/// one managed-pool vertex buffer, so it survives a device reset. A skinned
/// primitive is cut into pieces of consecutive triangles that use at most
/// kPaletteJoints joints, each vertex's blend indices naming entries of its
/// piece's palette: the skinning shader holds one piece's palette at a time.
/// Made by the first instance of a model, owned by the model (dvCModel::Posed).
#pragma once

#include <d3d9.h>
#include <stdint.h>

#include <vector>

struct dvModelPoseData;

/// \copydoc dvCPosedMeshes.h
class dvCPosedMeshes {
 public:
  static constexpr uint32_t kPaletteJoints = 80;  ///< joints one draw of the skinning shader holds

  /// Consecutive triangles of a skinned primitive and the skin joints its palette holds.
  struct Piece {
    uint32_t FirstVertex;                ///< in Buffer
    uint32_t NumTriangles;               ///< drawn from FirstVertex
    uint32_t NumJoints;                  ///< entries of Joints in use
    uint16_t Joints[kPaletteJoints];     ///< palette entry -> joint slot of the skin
  };
  /// One drawn primitive.
  struct Primitive {
    uint32_t FirstVertex;   ///< in Buffer
    uint32_t NumTriangles;  ///< three vertices each
    uint32_t FirstPiece;    ///< in Pieces (skinned primitives only)
    uint32_t NumPieces;     ///< 0 when the primitive has no skin influences
    bool Morphed;           ///< has morph targets: posed on the processor
  };

  IDirect3DVertexBuffer9* Buffer;       ///< every primitive's vertices, mesh space; owned
  std::vector<Primitive> Primitives;    ///< mesh by mesh, primitive by primitive
  std::vector<uint32_t> MeshFirst;      ///< per mesh of the pose data: its first entry of Primitives
  std::vector<Piece> Pieces;            ///< the skinned primitives' pieces
  uint32_t MaxVertices;                 ///< the most vertices one primitive has (the processor's scratch size)

  /// Sets everything empty.
  void Clear();
  /// Builds the buffer and tables for the pose data on the device; false
  /// after an error line when the device cannot make the buffer. May throw
  /// std::bad_alloc; callers catch it.
  bool Init(IDirect3DDevice9* device, const dvModelPoseData& data, const char* modelName);
  /// Releases the buffer and empties the tables.
  void Shutdown();
};
