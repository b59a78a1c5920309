// The skinning vertex shader's own part (vs_2_0, after dvModelInputs.vsh,
// before dvModelPlaceAndOutput.vsh): four influences, each a 4x3 palette
// matrix of three columns from c10 that a0 picks. Blend indices come
// colour-typed, hence .zyxw and the scale by 255 x 3 (c8.z holds the stride
// too); each influence moves position, normal, tangent and binormal, which its
// blend weight (v7) weighs into the sums r3, r4, r9 and r10 (the tangent and
// binormal only for a shading that reads the normal texture, DV_DETAIL).
dcl_blendweight v7
dcl_blendindices v8
mul r0, v8.zyxw, c8.z
// influence 0
mova a0.x, r0.x
dp4 r1.x, v0, c[a0.x + 10]
dp4 r1.y, v0, c[a0.x + 11]
dp4 r1.z, v0, c[a0.x + 12]
dp3 r2.x, v1, c[a0.x + 10]
dp3 r2.y, v1, c[a0.x + 11]
dp3 r2.z, v1, c[a0.x + 12]
#ifdef DV_DETAIL
dp3 r6.x, v2, c[a0.x + 10]
dp3 r6.y, v2, c[a0.x + 11]
dp3 r6.z, v2, c[a0.x + 12]
dp3 r7.x, v3, c[a0.x + 10]
dp3 r7.y, v3, c[a0.x + 11]
dp3 r7.z, v3, c[a0.x + 12]
#endif
mul r3.xyz, r1, v7.x
mul r4.xyz, r2, v7.x
#ifdef DV_DETAIL
mul r9.xyz, r6, v7.x
mul r10.xyz, r7, v7.x
#endif
// influence 1
mova a0.x, r0.y
dp4 r1.x, v0, c[a0.x + 10]
dp4 r1.y, v0, c[a0.x + 11]
dp4 r1.z, v0, c[a0.x + 12]
dp3 r2.x, v1, c[a0.x + 10]
dp3 r2.y, v1, c[a0.x + 11]
dp3 r2.z, v1, c[a0.x + 12]
#ifdef DV_DETAIL
dp3 r6.x, v2, c[a0.x + 10]
dp3 r6.y, v2, c[a0.x + 11]
dp3 r6.z, v2, c[a0.x + 12]
dp3 r7.x, v3, c[a0.x + 10]
dp3 r7.y, v3, c[a0.x + 11]
dp3 r7.z, v3, c[a0.x + 12]
#endif
mad r3.xyz, r1, v7.y, r3
mad r4.xyz, r2, v7.y, r4
#ifdef DV_DETAIL
mad r9.xyz, r6, v7.y, r9
mad r10.xyz, r7, v7.y, r10
#endif
// influence 2
mova a0.x, r0.z
dp4 r1.x, v0, c[a0.x + 10]
dp4 r1.y, v0, c[a0.x + 11]
dp4 r1.z, v0, c[a0.x + 12]
dp3 r2.x, v1, c[a0.x + 10]
dp3 r2.y, v1, c[a0.x + 11]
dp3 r2.z, v1, c[a0.x + 12]
#ifdef DV_DETAIL
dp3 r6.x, v2, c[a0.x + 10]
dp3 r6.y, v2, c[a0.x + 11]
dp3 r6.z, v2, c[a0.x + 12]
dp3 r7.x, v3, c[a0.x + 10]
dp3 r7.y, v3, c[a0.x + 11]
dp3 r7.z, v3, c[a0.x + 12]
#endif
mad r3.xyz, r1, v7.z, r3
mad r4.xyz, r2, v7.z, r4
#ifdef DV_DETAIL
mad r9.xyz, r6, v7.z, r9
mad r10.xyz, r7, v7.z, r10
#endif
// influence 3
mova a0.x, r0.w
dp4 r1.x, v0, c[a0.x + 10]
dp4 r1.y, v0, c[a0.x + 11]
dp4 r1.z, v0, c[a0.x + 12]
dp3 r2.x, v1, c[a0.x + 10]
dp3 r2.y, v1, c[a0.x + 11]
dp3 r2.z, v1, c[a0.x + 12]
#ifdef DV_DETAIL
dp3 r6.x, v2, c[a0.x + 10]
dp3 r6.y, v2, c[a0.x + 11]
dp3 r6.z, v2, c[a0.x + 12]
dp3 r7.x, v3, c[a0.x + 10]
dp3 r7.y, v3, c[a0.x + 11]
dp3 r7.z, v3, c[a0.x + 12]
#endif
mad r3.xyz, r1, v7.w, r3
mad r4.xyz, r2, v7.w, r4
#ifdef DV_DETAIL
mad r9.xyz, r6, v7.w, r9
mad r10.xyz, r7, v7.w, r10
#endif
