// The plants of a garden cell: the template mesh holds copies of one plant, copy i carrying i in
// the alpha of its vertex colour. Copy i stands at entry i of "m_instance_array"; copies past the
// cell's count are not drawn (the model's draw count stops before them). The plants shrink away
// over the blend distance before the maximum visibility distance.
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
float3 CameraPosition : CAMERAPOSITION;
float4 m_instance_array[190];
float min_visibility_distance = -50;
float max_visibility_distance = 2000;
float blend_distance = 50;
float4 plant_colour = float4(0.3, 0.6, 0.15, 1.0);

struct vertex_out {
  float4 position : POSITION;
  float4 colour : COLOR0;
};

vertex_out plantVertex(float4 _position : POSITION, float4 _colour : COLOR0) {
  vertex_out o;
  float4 plant = m_instance_array[(int)(_colour.a * 255.0 + 0.5)];
  float distance = length(plant.xyz - CameraPosition);
  float fade = saturate((max_visibility_distance - distance) / max(blend_distance, 0.001));
  fade *= distance >= min_visibility_distance ? 1.0 : 0.0;
  float4 world = float4(plant.xyz + _position.xyz * fade, 1.0);
  o.position = mul(world, WorldViewProjection);
  o.colour = float4(plant_colour.rgb * (0.7 + 0.3 * saturate(_position.y)), 1.0);
  return o;
}

float4 shadePixel(float4 _colour : COLOR0) : COLOR {
  return _colour;
}

technique Plants {
  pass Opaque {
    CullMode = None;
    VertexShader = compile vs_2_0 plantVertex();
    PixelShader = compile ps_2_0 shadePixel();
  }
}
