// The end of both model vertex shaders. From the mesh's position (r3),
// normal (r4), tangent (r9) and binormal (r10) in the space c4-c6 place: the
// position on screen (c0-c3 view x projection), the frame of the surface and
// the way to the eye (c7) in world space, each texture's coordinates and
// the vertex colour. Texture k (base colour, normal, metallic-roughness,
// occlusion, emissive) has two constants from c231: (m0, m1, m2, set) and
// (m3, m4, m5, 0); its set (0 the first coordinates, 1 the second) is picked,
// then u' = m0 u + m1 v + m2, v' = m3 u + m4 v + m5. Base colour goes to
// oT0.xy; normal and metallic-roughness to oT1, occlusion and emissive to
// oT2, the second pair of each written v, u, which the pixel shader's
// swizzles read back. The surface's frame, the way to the eye and the
// coordinates of the textures a shading does not read are left out
// (DV_DETAIL, DV_HIGHLIGHT, DV_TEXTURED, DV_TEXCOORD1, DV_METAL:
// dvModelMaterial.psh).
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
// Every shading that reads a texture reads the base colour one (DV_TEXTURED).
#ifdef DV_TEXTURED
add r11.xy, v6, -v5
mov r1.z, c8.w
mad r1.xy, r11, c231.w, v5
dp3 oT0.x, r1, c231
dp3 oT0.y, r1, c232
#endif
#ifdef DV_TEXCOORD1
mad r1.xy, r11, c233.w, v5
dp3 oT1.x, r1, c233
dp3 oT1.y, r1, c234
mad r1.xy, r11, c235.w, v5
dp3 oT1.w, r1, c235
dp3 oT1.z, r1, c236
#endif
#ifdef DV_DETAIL
mad r1.xy, r11, c237.w, v5
dp3 oT2.x, r1, c237
dp3 oT2.y, r1, c238
mad r1.xy, r11, c239.w, v5
dp3 oT2.w, r1, c239
dp3 oT2.z, r1, c240
#endif
mov oD0, v4
