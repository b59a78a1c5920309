// The walking body: a sphere pushed out of the triangles of a tree after
// every short sub-step. See the header for the rules; the contact routine
// below is the one place that decides which way a contact pushes.
#include "dvCWalkingBody.h"

#include <math.h>
#include <string.h>

#include "dvLog.h"

namespace {

const float kMaxSeconds = 0.25f;
const uint32_t kMaxSubSteps = 512;
const int kPasses = 8;  // contacts resolved per slice; what is left waits for the next
const double kDegreesToRadians = 0.017453292519943295;

struct V3 {
  double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Mul(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 From(const dvCVector3& v) { return {v.x, v.y, v.z}; }

// The point of triangle abc nearest p (Ericson, Real-Time Collision
// Detection, 5.1.5: by the Voronoi regions of the corners and edges).
V3 ClosestOnTriangle(V3 p, V3 a, V3 b, V3 c) {
  const V3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const V3 bp = Sub(p, b);
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, Mul(ab, d1 / (d1 - d3)));
  const V3 cp = Sub(p, c);
  const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, Mul(ac, d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return Add(b, Mul(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  const double denom = 1.0 / (va + vb + vc);
  return Add(a, Add(Mul(ab, vb * denom), Mul(ac, vc * denom)));
}

// One move of the sphere by delta, in slices of at most half the radius,
// each followed by the push-out.
struct Mover {
  const dvCTriangleTree& Tree;
  double Radius;
  double CosMaxSlope;
  double StepHeight;  // a floor touched higher above the sphere's lowest point is a wall
  bool Walking;     // pushes out of walls across, not up
  bool Floor;       // a floor pushed the sphere up
  bool Ceiling;     // a downward-facing surface pushed it down
  V3 FloorNormal;

  // Pushes the sphere out of the triangles it overlaps, the deepest contact
  // first: taken in turn, a face's neighbour across an inner edge would push
  // the sphere sideways along the face.
  void Resolve(V3* centre, V3 motion) {
    for (int pass = 0; pass < kPasses; ++pass) {
      dvCBounds box;
      const float r = (float)Radius * 1.001f;
      box.Min.Set((float)centre->x - r, (float)centre->y - r, (float)centre->z - r);
      box.Max.Set((float)centre->x + r, (float)centre->y + r, (float)centre->z + r);
      double nearest = Radius * Radius;
      V3 a = {0, 0, 0}, b = a, c = a, q = a;
      Tree.VisitBox(box, [&](uint32_t slot) {
        dvCVector3 fa, fb, fc;
        Tree.Corner(slot, &fa, &fb, &fc);
        const V3 pa = From(fa), pb = From(fb), pc = From(fc);
        V3 pq = ClosestOnTriangle(*centre, pa, pb, pc);
        if (!(fabs(pq.x) + fabs(pq.y) + fabs(pq.z) < 1e300)) {
          // A triangle many orders of magnitude smaller than its distance
          // cancels to 0 / 0 in the regions' weights: its nearest corner.
          pq = pa;
          if (Dot(Sub(*centre, pb), Sub(*centre, pb)) < Dot(Sub(*centre, pq), Sub(*centre, pq))) pq = pb;
          if (Dot(Sub(*centre, pc), Sub(*centre, pc)) < Dot(Sub(*centre, pq), Sub(*centre, pq))) pq = pc;
        }
        const V3 gap = Sub(*centre, pq);
        const double d2 = Dot(gap, gap);
        if (d2 >= nearest) return;
        nearest = d2;
        a = pa, b = pb, c = pc, q = pq;
      });
      if (nearest >= Radius * Radius) return;
      Push(centre, motion, a, b, c, q, sqrt(nearest));
    }
  }

  // Out of one triangle abc that the sphere overlaps, q its nearest point, d
  // how far q is from the centre.
  void Push(V3* centre, V3 motion, V3 a, V3 b, V3 c, V3 q, double d) {
    V3 n;
    if (d > 1e-9 * Radius) {
      n = Mul(Sub(*centre, q), 1.0 / d);
    } else {
      // The centre lies on the triangle: out on the side it came from.
      n = Cross(Sub(b, a), Sub(c, a));
      n = Mul(n, 1.0 / sqrt(Dot(n, n)));
      if (Dot(n, motion) > 0) n = Mul(n, -1.0);
    }
    // Triangles are two-sided: the face's normal is taken facing up.
    V3 face = Cross(Sub(b, a), Sub(c, a));
    face = Mul(face, (face.y < 0 ? -1.0 : 1.0) / sqrt(Dot(face, face)));
    const bool floor = face.y >= CosMaxSlope && Dot(Sub(*centre, a), face) >= 0.0 &&
                       q.y - (centre->y - Radius) <= StepHeight + 1e-6 * Radius;
    if (floor) {
      // Straight up until the contact is a radius away.
      const double h2 = (centre->x - q.x) * (centre->x - q.x) + (centre->z - q.z) * (centre->z - q.z);
      centre->y = q.y + sqrt(Radius * Radius - h2);
      Floor = true;
      FloorNormal = face;
    } else if (Walking && n.y > -0.3 && n.y < 0.999) {
      // Across, out of a wall or a slope too steep to stand on.
      const double across = sqrt(n.x * n.x + n.z * n.z);
      const double depth = Radius - d;
      centre->x += n.x / across * (depth / across);
      centre->z += n.z / across * (depth / across);
    } else {
      *centre = Add(*centre, Mul(n, Radius - d));
      if (n.y < -0.3) Ceiling = true;
    }
  }

  void Move(V3* centre, V3 delta) {
    const double length = sqrt(Dot(delta, delta));
    double count = ceil(length / (0.5 * Radius));
    if (!(count >= 1.0)) count = 1.0;
    // A lift of many radii (a step height far above the radius) is cut
    // short rather than sliced without end.
    if (count > kMaxSubSteps) {
      delta = Mul(delta, kMaxSubSteps * 0.5 * Radius / length);
      count = kMaxSubSteps;
    }
    const uint32_t slices = (uint32_t)count;
    const V3 slice = Mul(delta, 1.0 / slices);
    for (uint32_t i = 0; i < slices; ++i) {
      *centre = Add(*centre, slice);
      Resolve(centre, slice);
    }
  }
};

bool Finite(const dvCVector3& v) {
  return fabsf(v.x) <= 3.0e38f && fabsf(v.y) <= 3.0e38f && fabsf(v.z) <= 3.0e38f;
}

}  // namespace

void dvCWalkingBody::Clear() { memset(this, 0, sizeof(*this)); }

bool dvCWalkingBody::Init(const dvCVector3& position, float radius) {
  Clear();
  if (!Finite(position) || !(radius >= 1e-6f && radius <= 1e6f)) {
    DV_ERROR("dvCWalkingBody::Init",
             "Failed to place walking body: position (%g, %g, %g), radius %g\n", position.x,
             position.y, position.z, radius);
    return false;
  }
  Position = position;
  Radius = radius;
  StepHeight = 0.35f;
  MaxSlope = 45.0f;
  Gravity = 9.81f;
  GroundNormal.Set(0.0f, 1.0f, 0.0f);
  return true;
}

bool dvCWalkingBody::Jump(float speed) {
  if (!OnGround) return false;
  Velocity.y = speed;
  OnGround = false;
  return true;
}

bool dvCWalkingBody::Move(const dvCTriangleTree& tree, const dvCVector3& walk, float seconds) {
  if (!(seconds >= 0.0f && seconds <= 3.0e38f) || !Finite(walk) || !Finite(Position) ||
      !Finite(Velocity) || !(Radius >= 1e-6f && Radius <= 1e6f) ||
      !(MaxSlope >= 0.0f && MaxSlope <= 89.0f) || !(StepHeight >= 0.0f && StepHeight <= 1e6f) ||
      !(fabsf(Gravity) <= 1e6f)) {
    DV_ERROR("dvCWalkingBody::Move",
             "Failed to move walking body: seconds %g, walk (%g, %g, %g), radius %g, step %g, "
             "slope %g, gravity %g\n",
             seconds, walk.x, walk.y, walk.z, Radius, StepHeight, MaxSlope, Gravity);
    return false;
  }
  if (seconds > kMaxSeconds) seconds = kMaxSeconds;
  Velocity.x = walk.x;
  Velocity.z = walk.z;
  Velocity.y = (float)((double)Velocity.y - (double)Gravity * seconds);

  const double r = Radius;
  const V3 across = {(double)walk.x * seconds, 0.0, (double)walk.z * seconds};
  const double vertical = (double)Velocity.y * seconds;
  const double length = sqrt(Dot(across, across) + vertical * vertical);
  uint32_t steps = (uint32_t)fmin(ceil(length / (0.5 * r)), (double)kMaxSubSteps);
  if (steps == 0) steps = 1;
  // Cut to the sub-step limit: no slice longer than half the radius.
  const double scale = length > steps * 0.5 * r ? steps * 0.5 * r / length : 1.0;
  const V3 stepAcross = Mul(across, scale / steps);
  const double stepVertical = vertical * scale / steps;
  const double acrossLength = sqrt(Dot(stepAcross, stepAcross));
  const V3 heading = acrossLength > 0 ? Mul(stepAcross, 1.0 / acrossLength) : V3{0, 0, 0};

  Mover mover = {tree, r, cos(MaxSlope * kDegreesToRadians), StepHeight, false, false, false, {0, 1, 0}};
  V3 centre = From(Position);
  bool grounded = OnGround;
  V3 floorNormal = From(GroundNormal);
  for (uint32_t i = 0; i < steps; ++i) {
    // Across.
    const V3 start = centre;
    if (acrossLength > 0) {
      mover.Walking = grounded;
      mover.Move(&centre, stepAcross);
      const double progress = Dot(Sub(centre, start), heading);
      if (grounded && StepHeight > 0 && progress < 0.99 * acrossLength) {
        // Blocked on the ground: try the same slice lifted by a step.
        V3 lifted = start;
        mover.Walking = false;
        mover.Move(&lifted, {0, (double)StepHeight, 0});
        const double rise = lifted.y - start.y;
        mover.Walking = true;
        mover.Move(&lifted, stepAcross);
        mover.Walking = false;
        mover.Floor = false;
        mover.Move(&lifted, {0, -(rise + 0.05 * r), 0});
        const double liftedProgress = Dot(Sub(lifted, start), heading);
        if (mover.Floor && liftedProgress > progress + 0.01 * acrossLength &&
            lifted.y - start.y <= StepHeight + 1e-4 * r) {
          centre = lifted;
          floorNormal = mover.FloorNormal;
        }
      }
    }
    // Up or down.
    mover.Walking = false;
    mover.Floor = false;
    mover.Ceiling = false;
    mover.Move(&centre, {0, stepVertical, 0});
    grounded = mover.Floor && stepVertical <= 0;
    if (grounded) floorNormal = mover.FloorNormal;
    if ((mover.Floor && Velocity.y < 0) || (mover.Ceiling && Velocity.y > 0)) Velocity.y = 0;
  }
  const dvCVector3 moved = {(float)centre.x, (float)centre.y, (float)centre.z};
  if (!Finite(moved)) {
    // Only a walk or a fall at a speed near the floats' limit gets here.
    DV_ERROR("dvCWalkingBody::Move", "Failed to move walking body: it would leave the numbers "
             "(%g, %g, %g)\n", moved.x, moved.y, moved.z);
    Velocity.Set(0.0f, 0.0f, 0.0f);
    return false;
  }
  Position = moved;
  OnGround = grounded;
  if (OnGround) GroundNormal.Set((float)floorNormal.x, (float)floorNormal.y, (float)floorNormal.z);
  else GroundNormal.Set(0.0f, 1.0f, 0.0f);
  return true;
}
