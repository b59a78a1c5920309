// The point and spot lights of both model vertex shaders (after
// dvModelPlaceAndOutput.vsh): four lights, each lit per vertex with
// KHR_lights_punctual's range falloff and cone, their sum of
// colour x falloff x cone x N.L written to oT7, which the material pixel
// shader multiplies by the surface's diffuse colour. Reads the world
// position (r5) and the mesh's normal (r4) placed by c4-c6. Constants: c241
// 0, the least squared distance, the face's side (1 front, -1 the back of a
// double-sided surface), 1; from c242 three registers a light
// (dvCLightConstants.h): position and 1 / range^2, colour and the cone's
// scale, the spot's direction and the cone's offset. An unused light is all
// zeros and adds nothing. r6 the unit normal, r8 the sum; r0-r2 each light's.
dp3 r6.x, r4, c4
dp3 r6.y, r4, c5
dp3 r6.z, r4, c6
nrm r7.xyz, r6
mul r6.xyz, r7, c241.z
mov r8.xyz, c241.x
// light 0
add r0.xyz, c242, -r5
dp3 r0.w, r0, r0
max r0.w, r0.w, c241.y
rsq r1.w, r0.w
mul r1.xyz, r0, r1.w
mul r2.x, r0.w, c242.w
mul r2.x, r2.x, r2.x
add r2.x, c241.w, -r2.x
max r2.x, r2.x, c241.x
rcp r2.y, r0.w
mul r2.x, r2.x, r2.y
dp3 r2.z, -r1, c244
mad r2.z, r2.z, c243.w, c244.w
max r2.z, r2.z, c241.x
min r2.z, r2.z, c241.w
mul r2.z, r2.z, r2.z
mul r2.x, r2.x, r2.z
dp3 r2.w, r6, r1
max r2.w, r2.w, c241.x
mul r2.x, r2.x, r2.w
mad r8.xyz, c243, r2.x, r8
// light 1
add r0.xyz, c245, -r5
dp3 r0.w, r0, r0
max r0.w, r0.w, c241.y
rsq r1.w, r0.w
mul r1.xyz, r0, r1.w
mul r2.x, r0.w, c245.w
mul r2.x, r2.x, r2.x
add r2.x, c241.w, -r2.x
max r2.x, r2.x, c241.x
rcp r2.y, r0.w
mul r2.x, r2.x, r2.y
dp3 r2.z, -r1, c247
mad r2.z, r2.z, c246.w, c247.w
max r2.z, r2.z, c241.x
min r2.z, r2.z, c241.w
mul r2.z, r2.z, r2.z
mul r2.x, r2.x, r2.z
dp3 r2.w, r6, r1
max r2.w, r2.w, c241.x
mul r2.x, r2.x, r2.w
mad r8.xyz, c246, r2.x, r8
// light 2
add r0.xyz, c248, -r5
dp3 r0.w, r0, r0
max r0.w, r0.w, c241.y
rsq r1.w, r0.w
mul r1.xyz, r0, r1.w
mul r2.x, r0.w, c248.w
mul r2.x, r2.x, r2.x
add r2.x, c241.w, -r2.x
max r2.x, r2.x, c241.x
rcp r2.y, r0.w
mul r2.x, r2.x, r2.y
dp3 r2.z, -r1, c250
mad r2.z, r2.z, c249.w, c250.w
max r2.z, r2.z, c241.x
min r2.z, r2.z, c241.w
mul r2.z, r2.z, r2.z
mul r2.x, r2.x, r2.z
dp3 r2.w, r6, r1
max r2.w, r2.w, c241.x
mul r2.x, r2.x, r2.w
mad r8.xyz, c249, r2.x, r8
// light 3
add r0.xyz, c251, -r5
dp3 r0.w, r0, r0
max r0.w, r0.w, c241.y
rsq r1.w, r0.w
mul r1.xyz, r0, r1.w
mul r2.x, r0.w, c251.w
mul r2.x, r2.x, r2.x
add r2.x, c241.w, -r2.x
max r2.x, r2.x, c241.x
rcp r2.y, r0.w
mul r2.x, r2.x, r2.y
dp3 r2.z, -r1, c253
mad r2.z, r2.z, c252.w, c253.w
max r2.z, r2.z, c241.x
min r2.z, r2.z, c241.w
mul r2.z, r2.z, r2.z
mul r2.x, r2.x, r2.z
dp3 r2.w, r6, r1
max r2.w, r2.w, c241.x
mul r2.x, r2.x, r2.w
mad r8.xyz, c252, r2.x, r8
mov oT7.xyz, r8
