// The instanced placed-mesh vertex shader's own part (vs_2_0, after
// dvModelInputs.vsh and dvModelPlaced.vsh, before dvModelPlaceAndOutput.vsh):
// each instance's world matrix comes from the second stream, its three
// columns as texture coordinates 2 to 4, and stands in for c4-c6, which the
// end of the shader places with.
dcl_texcoord2 v9
dcl_texcoord3 v10
dcl_texcoord4 v11
#define c4 v9
#define c5 v10
#define c6 v11
