// What both model vertex shaders read: the engine's model vertex (its
// blend weights and indices declared by the skinning shader alone).
dcl_position v0
dcl_normal v1
dcl_tangent v2
dcl_binormal v3
dcl_color v4
dcl_texcoord0 v5
dcl_texcoord1 v6
