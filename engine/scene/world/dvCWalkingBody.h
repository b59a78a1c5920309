/// \file
/// A walking body: a sphere moved through a triangle tree the way a
/// character walks a level. It falls under gravity, stands on floors and
/// slopes up to MaxSlope, slides along walls and steeper slopes, climbs steps
/// up to StepHeight, and stops under ceilings.
///
/// How a Move works: the time is cut into sub-steps that move the sphere at
/// most half its radius, so that it cannot pass through a surface however
/// thin. Each sub-step moves it across (the walk) and then up or down (its
/// vertical speed), and after each of the two pushes it out of every triangle
/// it overlaps: out of a floor straight up (so that it does not creep down a
/// slope it stands on), out of a wall across while it walks, and out along
/// the contact's normal otherwise. When a wall stops a walk on the ground, the
/// sub-step is tried again lifted by StepHeight and lowered back; it is taken
/// when it goes further and ends on a floor no more than StepHeight above the
/// start. Steps lower than about 0.29 times the radius are climbed as slopes
/// (their edge is a floor to the sphere). Pure computation: no Windows headers.
#pragma once

#include "dvCTriangleTree.h"
#include "dvCVector3.h"

/// \copydoc dvCWalkingBody.h
class dvCWalkingBody {
 public:
  dvCVector3 Position;      ///< the sphere's centre, world units
  dvCVector3 Velocity;      ///< x and z: the last walk; y: vertical speed, units per second (+Y up)
  dvCVector3 GroundNormal;  ///< the floor's normal while OnGround, else (0, 1, 0)
  float Radius;             ///< sphere radius; 0.4 after Init unless given
  float StepHeight;         ///< highest step climbed, units; 0.35 after Init
  float MaxSlope;           ///< steepest floor stood on, degrees from level; 45 after Init
  float Gravity;            ///< downward acceleration, units per second squared; 9.81 after Init
  bool OnGround;            ///< the last Move ended standing on a floor

  /// Sets every field to zero.
  void Clear();
  /// Places the body (its centre) with the given radius and the defaults
  /// above, not moving. False after an error line when the position is not
  /// finite or the radius is not between 1e-6 and 1e6.
  bool Init(const dvCVector3& position, float radius);
  /// Moves the body for the given seconds through the tree: walk is the
  /// wanted speed across (its y is ignored), gravity acts on Velocity.y.
  /// Longer than a quarter second is taken as a quarter second (a stalled
  /// frame does not throw the body through the level); a move longer than
  /// 512 sub-steps is cut to 512. False after an error line, and the body
  /// unmoved, when seconds is negative or not finite, walk is not finite, or
  /// a setting above is out of range (MaxSlope outside 0 to 89, StepHeight
  /// negative or not finite, Gravity not finite), and when the move would
  /// carry it past the float range (a speed near that range).
  bool Move(const dvCTriangleTree& tree, const dvCVector3& walk, float seconds);
  /// Sets Velocity.y to speed when the body stands on the ground; true then.
  bool Jump(float speed);
};
