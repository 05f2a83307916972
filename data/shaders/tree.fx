// The trees of a forest batch: the batch mesh holds 78 copies of one tree, copy j carrying j in
// its second texture-coordinate set. Copy j stands at entry j of "instance_array" (x, y, z, and
// a random w that varies its size and shade). A copy is drawn only while its distance from the
// camera lies between the batch's visibility distances; outside them it collapses to a point.
// The trees are closed and face outwards, so the pass keeps the renderer's culling of back faces
// (which also holds in mirrored views): about half the triangles never reach the rasterizer.
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
float3 CameraPosition : CAMERAPOSITION;
float4 instance_array[78];
float min_visibility_distance = 0;
float max_visibility_distance = 100000;
float blend_distance = 50;
float4 leaf_colour = float4(0.1, 0.45, 0.08, 1.0);
float4 trunk_colour = float4(0.35, 0.22, 0.1, 1.0);

struct vertex_out {
  float4 position : POSITION;
  float4 colour : COLOR0;
};

vertex_out treeVertex(float4 _position : POSITION, float2 _uv : TEXCOORD0, float2 _slot : TEXCOORD1) {
  vertex_out o;
  float4 tree = instance_array[(int)(_slot.x + 0.5)];
  float distance = length(tree.xyz - CameraPosition);
  float shown = (distance >= min_visibility_distance && distance <= max_visibility_distance) ? 1.0 : 0.0;
  float size = (0.8 + 0.4 * tree.w) * shown;
  float4 world = float4(tree.xyz + _position.xyz * size, 1.0);
  o.position = mul(world, WorldViewProjection);
  // The first texture coordinate's v is 0 on the trunk and 1 in the crown.
  float4 colour = lerp(trunk_colour, leaf_colour, saturate(_uv.y));
  o.colour = float4(colour.rgb * (0.85 + 0.3 * tree.w), 1.0);
  return o;
}

float4 shadePixel(float4 _colour : COLOR0) : COLOR {
  return _colour;
}

technique Trees {
  pass Opaque {
    VertexShader = compile vs_2_0 treeVertex();
    PixelShader = compile ps_2_0 shadePixel();
  }
}
