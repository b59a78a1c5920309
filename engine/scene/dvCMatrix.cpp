/*
 * Builds, combines and inverts 4x4 matrices for row vectors, so in a x b the transform a acts
 * first. Scale and Translate change the elements in place, while RotateTranslate builds a whole
 * matrix and hands it to Combine. Combine and MultiplyBy work from a copy of the old value,
 * because Multiply writes its result while still reading its operands. Inverse assembles signed
 * 3x3 minors of its source and scales them by the reciprocal of the determinant.
 */
#include "dvCMatrix.h"

#include <math.h>
#include <string.h>

#include "dvCVector3.h"

namespace {

// Pi / 180.
const double kDegreesToRadians = 0.017453292519943295;

// Element (r, c) of a x b, summed in double.
double ProductElement(const dvCMatrix& a, const dvCMatrix& b, int r, int c) {
  return (double)a.At(r, 0) * b.At(0, c) + (double)a.At(r, 1) * b.At(1, c) +
         (double)a.At(r, 2) * b.At(2, c) + (double)a.At(r, 3) * b.At(3, c);
}

// Determinant of the 3x3 minor of m without row r and column c.
double Minor(const dvCMatrix& m, int r, int c) {
  int rows[3], cols[3];
  // Collects the three indices that remain: r = 1 gives rows 0, 2, 3.
  for (int i = 0, n = 0; i < 4; ++i)
    if (i != r) rows[n++] = i;
  for (int i = 0, n = 0; i < 4; ++i)
    if (i != c) cols[n++] = i;
  double e[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) e[i][j] = m.At(rows[i], cols[j]);
  // Expansion along the first row, with signs +, -, +.
  return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
         e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

// Combines the built transform x with this matrix as op says.
void Combine(dvCMatrix* destination, const dvCMatrix& x, MatrixOp op) {
  if (op == dvMatrixSet) {
    destination->Copy(x);
    return;
  }
  dvCMatrix old;
  old.Copy(*destination);
  if (op == dvMatrixPrepend)
    destination->Multiply(x, old);
  else
    destination->Multiply(old, x);
}

}  // namespace

void dvCMatrix::Identity() {
  memset(m, 0, sizeof(m));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void dvCMatrix::Copy(const dvCMatrix& source) { memcpy(m, source.m, sizeof(m)); }

void dvCMatrix::Multiply(const dvCMatrix& a, const dvCMatrix& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) At(r, c) = (float)ProductElement(a, b, r, c);
}

void dvCMatrix::MultiplyBy(const dvCMatrix& other) {
  dvCMatrix old;
  old.Copy(*this);
  Multiply(old, other);
}

void dvCMatrix::Scale(const dvCVector3& v, MatrixOp op) {
  const double s[3] = {v.x, v.y, v.z};
  if (op == dvMatrixSet) {
    memset(m, 0, sizeof(m));
    m[0] = v.x;
    m[5] = v.y;
    m[10] = v.z;
    m[15] = 1.0f;
  } else if (op == dvMatrixPrepend) {
    // Scaling first multiplies rows 0 to 2 and leaves the translation in row 3 alone: with v.x =
    // 2, an m[12] of 5 stays 5.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) At(r, c) = (float)(At(r, c) * s[r]);
  } else {
    // Scaling last multiplies columns 0 to 2, row 3 included, so the same m[12] of 5 becomes 10.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) At(r, c) = (float)(At(r, c) * s[c]);
  }
}

void dvCMatrix::Translate(const dvCVector3& v, MatrixOp op) {
  if (op == dvMatrixSet) {
    Identity();
    m[12] = v.x;
    m[13] = v.y;
    m[14] = v.z;
  } else if (op == dvMatrixPrepend) {
    // The offset passes through the old matrix: if that scales by 2, v.x = 3 adds 6 to m[12]. Only
    // row 3 is written and each column reads just itself, so no copy is needed.
    for (int c = 0; c < 4; ++c)
      At(3, c) = (float)((double)v.x * At(0, c) + (double)v.y * At(1, c) +
                         (double)v.z * At(2, c) + At(3, c));
  } else {
    for (int r = 0; r < 4; ++r) {
      // Column 3 weights the offset. In an affine matrix it is 0, 0, 0, 1, so only row 3 moves, by
      // exactly v.
      const double w = At(r, 3);
      At(r, 0) = (float)(At(r, 0) + w * v.x);
      At(r, 1) = (float)(At(r, 1) + w * v.y);
      At(r, 2) = (float)(At(r, 2) + w * v.z);
    }
  }
}

void dvCMatrix::RotateTranslate(const dvCVector3& anglesDegrees, const dvCVector3& position,
                                MatrixOp op) {
  const double ax = anglesDegrees.x * kDegreesToRadians;
  const double ay = anglesDegrees.y * kDegreesToRadians;
  const double az = anglesDegrees.z * kDegreesToRadians;
  // Sines and cosines are narrowed to float first; the products below are then formed in double
  // from those values.
  const double cx = (float)cos(ax), sx = (float)sin(ax);
  const double cy = (float)cos(ay), sy = (float)sin(ay);
  const double cz = (float)cos(az), sz = (float)sin(az);

  dvCMatrix n;
  // The product X x Y x Z written out. With only z = 90 degrees row 0 becomes about (0, 1, 0),
  // turning the X axis onto Y.
  n.m[0] = (float)(cz * cy);
  n.m[1] = (float)(sz * cy);
  n.m[2] = (float)(-sy);
  n.m[3] = 0.0f;
  n.m[4] = (float)(cz * sx * sy - sz * cx);
  n.m[5] = (float)(cz * cx + sz * sx * sy);
  n.m[6] = (float)(sx * cy);
  n.m[7] = 0.0f;
  n.m[8] = (float)(cz * sy * cx + sz * sx);
  n.m[9] = (float)(sz * sy * cx - cz * sx);
  n.m[10] = (float)(cy * cx);
  n.m[11] = 0.0f;
  n.m[12] = position.x;
  n.m[13] = position.y;
  n.m[14] = position.z;
  n.m[15] = 1.0f;
  Combine(this, n, op);
}

bool dvCMatrix::Inverse(const dvCMatrix& source) {
  // Adjugate: element (r, c) is the cofactor (c, r) of the source.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Reads the source again for each element, which is why the result may not overwrite it.
      const double cofactor = Minor(source, c, r);
      At(r, c) = (float)(((r + c) & 1) ? -cofactor : cofactor);
    }
  // Row 0 of the adjugate times column 0 of the source is the determinant, so the minors already
  // computed serve again.
  const float determinant =
      (float)((double)At(0, 0) * source.At(0, 0) + (double)At(0, 1) * source.At(1, 0) +
              (double)At(0, 2) * source.At(2, 0) + (double)At(0, 3) * source.At(3, 0));
  if (determinant == 0.0f) return false;  // a NaN determinant goes on
  const double f = (float)(1.0 / determinant);
  // For a scaling by 2 the adjugate's diagonal is 4, 4, 4, 8 and the determinant 8, giving 0.5,
  // 0.5, 0.5, 1.
  for (int i = 0; i < 16; ++i) m[i] = (float)(m[i] * f);
  return true;
}
