/// \file
/// 4x4 matrix in the Direct3D 9 layout: sixteen floats, row-major, row vectors
/// multiplied on the left, translation in row 3. A dvCMatrix is handed to the
/// device and to D3DX unchanged. Every routine forms its products and sums in
/// double and narrows once per stored element, so results do not depend on
/// the order in which float rounding would otherwise happen.
/// Pure computation: no Windows headers here.
#pragma once

#include <stdint.h>

class dvCVector3;

/// How a built transform X combines with the destination D.
enum dvEMatrixOp : int32_t {
  dvMatrixSet = 0,      ///< D = X
  dvMatrixPrepend = 1,  ///< D = X x D (X applied first)
  dvMatrixAppend = 2,   ///< D = D x X (X applied last); any other value acts alike
};
/// A dvEMatrixOp value as the matrix routines take it.
typedef int32_t MatrixOp;

/// \copydoc dvCMatrix.h
class dvCMatrix {
 public:
  float m[16];  ///< element (r, c) at index 4r + c

  /// Element (r, c), writable.
  float& At(int r, int c) { return m[4 * r + c]; }
  /// Element (r, c).
  float At(int r, int c) const { return m[4 * r + c]; }

  /// this = the identity.
  void Identity();
  /// this = source.
  void Copy(const dvCMatrix& source);
  /// this = a x b; this must be neither a nor b.
  void Multiply(const dvCMatrix& a, const dvCMatrix& b);
  /// this = this x other, through a copy of this.
  void MultiplyBy(const dvCMatrix& other);
  /// Combines a scaling by v.x, v.y, v.z with this as op says.
  void Scale(const dvCVector3& v, MatrixOp op);
  /// Combines a translation by v with this as op says.
  void Translate(const dvCVector3& v, MatrixOp op);
  /// Rotation about X, then Y, then Z (angles in degrees), then translation.
  void RotateTranslate(const dvCVector3& anglesDegrees, const dvCVector3& position, MatrixOp op);
  /// this = inverse of source (adjugate over determinant); this must not be
  /// source. False for an exactly zero determinant: this keeps the adjugate.
  bool Inverse(const dvCMatrix& source);
};

static_assert(sizeof(dvCMatrix) == 64, "dvCMatrix is sixteen floats");
