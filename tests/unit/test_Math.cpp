// Matrix, vector and node math: exact results of the double intermediates,
// the combine modes, the rotation rows, the inverse and the hierarchy.
#include <gtest/gtest.h>

#include <d3dx9.h>
#include <math.h>
#include <string.h>

#include "dvCMatrix.h"
#include "dvCNode.h"
#include "dvCVector2.h"
#include "dvCVector3.h"

namespace {

// The list is read row by row, so its value 4 * r + c lands at row r, column c. It has to hold
// exactly 16 values, because the loop follows the list's length and not the matrix's size.
dvCMatrix FromRows(std::initializer_list<float> values) {
  dvCMatrix m;
  int i = 0;
  for (float v : values) m.m[i++] = v;
  return m;
}

// Distinct small integers: every product and sum below is exact in float.
dvCMatrix Sample() {
  dvCMatrix m;
  // Gives 1, -2, 3, -4 in row 0 and 13, -14, 15, -16 in row 3. Column 3 is deliberately far from
  // 0, 0, 0, 1, so a combine that assumed an affine matrix would give other results.
  for (int i = 0; i < 16; ++i) m.m[i] = (float)(i + 1) * ((i & 1) ? -1.0f : 1.0f);
  return m;
}

dvCMatrix Product(const dvCMatrix& a, const dvCMatrix& b) {
  dvCMatrix p;
  p.Multiply(a, b);
  return p;
}

// Compares by value, so -0 passes for 0, while a NaN fails even against a NaN.
void ExpectSame(const dvCMatrix& actual, const dvCMatrix& expected, const char* what) {
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(actual.m[i], expected.m[i]) << what << ", element (" << i / 4 << ", " << i % 4 << ")";
}

void ExpectNear(const dvCMatrix& actual, const dvCMatrix& expected, float tolerance,
                const char* what) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(actual.m[i], expected.m[i], tolerance)
        << what << ", element (" << i / 4 << ", " << i % 4 << ")";
}

}  // namespace

// Float arithmetic would lose the 1 between the two large terms.
TEST(Matrix, MultiplySumsInDoubleAndNarrowsOnce) {
  // Element (0, 0) is 1e8 * 1 + 1 * 1 - 1e8 * 1. Floats near 1e8 lie 8 apart, so a float sum would
  // round 1e8 + 1 back to 1e8 and end at 0.
  dvCMatrix a = FromRows({1e8f, 1, -1e8f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  dvCMatrix b = FromRows({1, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1});
  dvCMatrix p = Product(a, b);
  EXPECT_EQ(p.At(0, 0), 1.0f);

  dvCMatrix c;
  c.Copy(a);
  c.MultiplyBy(b);
  ExpectSame(c, p, "MultiplyBy");
}

TEST(Matrix, CombineModesOfScaleTranslateAndRotateTranslate) {
  const dvCVector3 v = {2, -3, 4};
  const dvCVector3 angles = {30, 45, 60};
  dvCMatrix s, t, n;
  s.Scale(v, dvMatrixSet);
  t.Translate(v, dvMatrixSet);
  n.RotateTranslate(angles, v, dvMatrixSet);
  ExpectSame(s, FromRows({2, 0, 0, 0, 0, -3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}), "Scale Set");
  ExpectSame(t, FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, -3, 4, 1}), "Translate Set");

  // Prepend puts the new matrix on the left of the product, Append on the right. The bare 5 and -1
  // are expected to act as Append does.
  struct Case {
    MatrixOp op;
    bool prepend;
  } cases[] = {{dvMatrixPrepend, true}, {dvMatrixAppend, false}, {5, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op);
    const dvCMatrix m = Sample();
    dvCMatrix scaled = m, translated = m, rotated = m;
    scaled.Scale(v, c.op);
    translated.Translate(v, c.op);
    rotated.RotateTranslate(angles, v, c.op);
    ExpectSame(scaled, c.prepend ? Product(s, m) : Product(m, s), "Scale");
    ExpectSame(translated, c.prepend ? Product(t, m) : Product(m, t), "Translate");
    // The rotation's sines and cosines are not whole numbers, so this equality also needs the
    // combine to round exactly as Multiply does with the Set matrix.
    ExpectSame(rotated, c.prepend ? Product(n, m) : Product(m, n), "RotateTranslate");
    // Row 0 of the sample is 1, -2, 3, -4. Scale Prepend multiplies that row by 2, giving 2, -4,
    // 6, -8; Append multiplies the columns by 2, -3, 4 and 1, giving 2, 6, 12, -4. Translate
    // Append adds column 3 times the offset, giving -7, 10, -13, -4.
    for (int i = 0; i < 4; ++i) {
      if (c.prepend) {
        EXPECT_EQ(scaled.At(3, i), m.At(3, i)) << "Scale Prepend keeps row 3";
        EXPECT_EQ(translated.At(0, i), m.At(0, i)) << "Translate Prepend keeps rows 0-2";
      } else {
        EXPECT_EQ(scaled.At(i, 3), m.At(i, 3)) << "Scale Append keeps column 3";
        EXPECT_EQ(translated.At(i, 3), m.At(i, 3)) << "Translate Append keeps column 3";
        EXPECT_EQ(rotated.At(i, 3), m.At(i, 3)) << "RotateTranslate Append keeps column 3";
      }
    }
  }
}

TEST(Matrix, RotateTranslateRows) {
  const dvCVector3 zero = {0, 0, 0};
  dvCMatrix x90;
  x90.RotateTranslate(dvCVector3{90, 0, 0}, zero, dvMatrixSet);
  ExpectNear(x90, FromRows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}), 1e-7f,
             "(90, 0, 0)");
  // The cosine of 90 degrees may miss 0 by a rounding error, which the tolerance above allows, but
  // the sine has to come out as exactly 1.
  EXPECT_EQ(x90.At(1, 2), 1.0f);
  EXPECT_EQ(x90.At(2, 1), -1.0f);

  // Zero angles are a pure translation.
  const dvCVector3 p = {1.5f, -2, 7};
  dvCMatrix rotated, translated;
  rotated.RotateTranslate(zero, p, dvMatrixSet);
  translated.Translate(p, dvMatrixSet);
  ExpectSame(rotated, translated, "zero angles");

  // The rotation about X, then Y, then Z, as the device's own helpers build it.
  const float degrees = 0.017453292519943295f;
  D3DXMATRIX rx, ry, rz, xy, xyz;
  D3DXMatrixRotationX(&rx, 30 * degrees);
  D3DXMatrixRotationY(&ry, -45 * degrees);
  D3DXMatrixRotationZ(&rz, 120 * degrees);
  // D3DX transforms row vectors, so the left factor acts first: X, then Y, then Z.
  D3DXMatrixMultiply(&xy, &rx, &ry);
  D3DXMatrixMultiply(&xyz, &xy, &rz);
  // The position is written into row 3 after the rotations are multiplied, so it is not rotated
  // itself.
  xyz._41 = p.x;
  xyz._42 = p.y;
  xyz._43 = p.z;
  dvCMatrix general, expected;
  general.RotateTranslate(dvCVector3{30, -45, 120}, p, dvMatrixSet);
  memcpy(expected.m, &xyz, sizeof(expected.m));
  ExpectNear(general, expected, 2e-6f, "(30, -45, 120)");
}

TEST(Matrix, InverseByAdjugateWithExactZeroTest) {
  dvCMatrix identity, inverse;
  identity.Identity();
  EXPECT_TRUE(inverse.Inverse(identity));
  ExpectSame(inverse, identity, "identity");

  // The determinant is 2 * 4 * 8 = 64 and the first cofactor 4 * 8 = 32, giving 32 / 64 = 0.5.
  // Powers of two keep each step exact.
  dvCMatrix diagonal = FromRows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1});
  EXPECT_TRUE(inverse.Inverse(diagonal));
  ExpectSame(inverse, FromRows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, 0, 0, 0, 1}),
             "diagonal");

  dvCMatrix placed;
  placed.RotateTranslate(dvCVector3{10, 20, 30}, dvCVector3{5, -6, 7}, dvMatrixSet);
  EXPECT_TRUE(inverse.Inverse(placed));
  ExpectNear(Product(placed, inverse), identity, 1e-6f, "placement x its inverse");

  dvCMatrix zero;
  memset(&zero, 0, sizeof(zero));
  // Filled with a non-zero pattern first, so the zeros expected below must have been written by
  // Inverse.
  memset(&inverse, 0x7f, sizeof(inverse));
  EXPECT_FALSE(inverse.Inverse(zero));
  ExpectSame(inverse, zero, "zero matrix leaves the zero adjugate");

  // Singular but not zero: the adjugate stays, unscaled.
  dvCMatrix flat = FromRows({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // The determinant is 2 * 0 * 1 * 1 = 0. The one cofactor that leaves out the zero on the
  // diagonal is (1, 1), which is 2 * 1 * 1 = 2.
  EXPECT_FALSE(inverse.Inverse(flat));
  ExpectSame(inverse, FromRows({0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "adjugate");

  // NaN is not zero: the inverse goes ahead.
  dvCMatrix poisoned = identity;
  poisoned.m[0] = NAN;
  // The NaN spreads into the determinant, and NaN == 0 is false, so the call reports success. The
  // elements are not checked.
  EXPECT_TRUE(inverse.Inverse(poisoned));
}

TEST(Vector3, NormalizeReturnsOldLengthAndShortcutsZeroAndOne) {
  struct Case {
    dvCVector3 in, out;
    float result;
  } cases[] = {
      {{0, 3, 4}, {0, 0.6f, 0.8f}, 5.0f},
      {{1, 0, 0}, {1, 0, 0}, 1.0f},
      {{0, 0, 0}, {0, 0, 0}, 0.0f},
      {{0, -2, 0}, {0, -1, 0}, 2.0f},
  };
  for (const Case& c : cases) {
    // Normalize changes the vector in place and returns the length from before, so the case's
    // input stays intact for the message.
    dvCVector3 v = c.in;
    const float result = v.Normalize();
    EXPECT_EQ(result, c.result) << c.in.x << ", " << c.in.y << ", " << c.in.z;
    EXPECT_FLOAT_EQ(v.x, c.out.x);
    EXPECT_FLOAT_EQ(v.y, c.out.y);
    EXPECT_FLOAT_EQ(v.z, c.out.z);
  }
  dvCVector3 v = {1e-5f, 0, 0};  // the square is far below float's epsilon but not zero
  EXPECT_FLOAT_EQ(v.Normalize(), 1e-5f);
  // A zero test with a tolerance would have taken 1e-10 for zero and left x at 1e-5.
  EXPECT_FLOAT_EQ(v.x, 1.0f);
}

TEST(Vector2, SetAddSubtract) {
  dvCVector2 a, b;
  a.Set(1e8f, 2);
  b.Set(1, -3);
  // In x, adding 1 to 1e8 rounds back to 1e8, and so does taking it away again. In y, 2 goes to -1
  // and back to 2.
  a.Add(b);
  a.Subtract(b);
  EXPECT_EQ(a.x, 1e8f);
  EXPECT_EQ(a.y, 2.0f);
  a.Clear();
  EXPECT_EQ(a.x, 0.0f);
  EXPECT_EQ(a.y, 0.0f);
}

// Four nodes whose offsets differ, so a World position tells which ancestors went into it: x = 10
// comes from the parent, and y adds up 1, 2 and 3 from a, b and c.
class NodeTest : public testing::Test {
 protected:
  dvCNode parent, a, b, c;
  void SetUp() override {
    for (dvCNode* n : {&parent, &a, &b, &c}) n->Init();
    parent.Local.Translate(dvCVector3{10, 0, 0}, dvMatrixSet);
    // The parent's World has to be current before a child is attached, since the tests read the
    // child's World straight after AddChild with no Update between.
    parent.Update(false);
    a.Local.Translate(dvCVector3{0, 1, 0}, dvMatrixSet);
    b.Local.Translate(dvCVector3{0, 2, 0}, dvMatrixSet);
    c.Local.Translate(dvCVector3{0, 3, 0}, dvMatrixSet);
  }
  void TearDown() override {
    // Empties each list while all four nodes still exist. Removing the first child shortens the
    // list, so index 0 is valid until the count reaches 0.
    for (dvCNode* n : {&parent, &a, &b, &c})
      while (n->NumChildren) n->RemoveChild(n->Children[0]);
  }
};

TEST_F(NodeTest, AttachSetsParentAndWorldAndKeepsTheArrayExact) {
  EXPECT_TRUE(parent.AddChild(&a));
  EXPECT_TRUE(a.AddChild(&b));
  EXPECT_EQ(a.Parent, &parent);
  EXPECT_EQ(parent.NumChildren, 1u);
  EXPECT_EQ(b.World.At(3, 0), 10.0f);
  // 1 from a plus 2 from b.
  EXPECT_EQ(b.World.At(3, 1), 3.0f);

  // Refused: itself, a second attach, an ancestor (a loop).
  EXPECT_FALSE(parent.AddChild(&parent));
  EXPECT_FALSE(parent.AddChild(&a));
  EXPECT_FALSE(b.AddChild(&parent));
  EXPECT_EQ(parent.NumChildren, 1u);

  // Moving b to another parent takes it out of a's list.
  EXPECT_TRUE(parent.AddChild(&b));
  EXPECT_EQ(a.NumChildren, 0u);
  EXPECT_EQ(a.Children, nullptr);
  EXPECT_EQ(parent.NumChildren, 2u);
  // Only b's own 2 is left, as a's 1 no longer counts.
  EXPECT_EQ(b.World.At(3, 1), 2.0f);

  // A recursive update reaches the grandchildren.
  EXPECT_TRUE(a.AddChild(&c));
  // Set replaces the old offset of 10 in x. After the update c stands at z = 5 from the parent and
  // y = 1 + 3 = 4 from a and itself.
  parent.Local.Translate(dvCVector3{0, 0, 5}, dvMatrixSet);
  parent.Update(true);
  EXPECT_EQ(c.World.At(3, 2), 5.0f);
  EXPECT_EQ(c.World.At(3, 1), 4.0f);
}

TEST_F(NodeTest, RemoveChild) {
  parent.AddChild(&a);
  parent.AddChild(&b);
  parent.AddChild(&c);

  parent.RemoveChild(&parent);  // not a child
  a.RemoveChild(&b);            // a child of another node
  // Asserted, not just expected, because the checks below index into Children.
  ASSERT_EQ(parent.NumChildren, 3u);
  EXPECT_EQ(b.Parent, &parent);

  parent.RemoveChild(&b);  // the middle one
  ASSERT_EQ(parent.NumChildren, 2u);
  EXPECT_EQ(parent.Children[0], &a);
  // c moves down from index 2 to 1, so the remaining children keep their order.
  EXPECT_EQ(parent.Children[1], &c);
  EXPECT_EQ(b.Parent, nullptr);
  // Without a parent, World falls back to Local: b's x is 0 again, not the parent's 10.
  ExpectSame(b.World, b.Local, "removed child's World");

  parent.RemoveChild(&a);
  parent.RemoveChild(&c);  // the only one left
  EXPECT_EQ(parent.NumChildren, 0u);
  EXPECT_EQ(parent.Children, nullptr);
  ExpectSame(c.World, c.Local, "last child's World");
}
