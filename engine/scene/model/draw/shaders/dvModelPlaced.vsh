// The placed-mesh vertex shader's own part (vs_2_0, after dvModelInputs.vsh,
// before dvModelPlaceAndOutput.vsh): the mesh's position, normal, tangent and
// binormal as they are, for the one matrix in c4-c6 to place.
mov r3, v0
mov r4.xyz, v1
#ifdef DV_DETAIL
mov r9.xyz, v2
mov r10.xyz, v3
#endif
