// The end of both model vertex shaders. From the mesh's position (r3),
// normal (r4), tangent (r9) and binormal (r10) in the space c4-c6 place: the
// position on screen (c0-c3 view x projection), the frame of the surface and
// the way to the eye (c7) in world space, each texture's coordinates (c9
// picks the second set per texture; the second pair of oT1 and oT2 written
// v, u, which the pixel shader's swizzles can read back) and the vertex
// colour. The surface's frame, the way to the eye and the coordinates of the
// textures a shading does not read are left out (DV_DETAIL, DV_HIGHLIGHT,
// DV_TEXTURED, DV_METAL: dvModelMaterial.psh).
mov r3.w, c8.w
dp4 r5.x, r3, c4
dp4 r5.y, r3, c5
dp4 r5.z, r3, c6
mov r5.w, c8.w
dp4 oPos.x, r5, c0
dp4 oPos.y, r5, c1
dp4 oPos.z, r5, c2
dp4 oPos.w, r5, c3
dp3 oT3.x, r4, c4
dp3 oT3.y, r4, c5
dp3 oT3.z, r4, c6
#ifdef DV_DETAIL
dp3 oT4.x, r9, c4
dp3 oT4.y, r9, c5
dp3 oT4.z, r9, c6
dp3 oT5.x, r10, c4
dp3 oT5.y, r10, c5
dp3 oT5.z, r10, c6
#endif
#ifdef DV_HIGHLIGHT
add oT6.xyz, c7, -r5
#endif
#ifdef DV_TEXTURED
mov oT0.xy, v5
#endif
#ifdef DV_TEXCOORD1
add r11.xy, v6, -v5
mad oT1.xy, r11, c9.x, v5
mad r1.xy, r11, c9.y, v5
mov oT1.zw, r1.yx
#endif
#ifdef DV_DETAIL
mad oT2.xy, r11, c9.z, v5
mad r1.xy, r11, c9.w, v5
mov oT2.zw, r1.yx
#endif
mov oD0, v4
