// A surface skinned by up to four bones of a palette of thirty world matrices; the first entry
// is the object's own world matrix.
float4x4 World[30] : WORLD;
float4x4 ViewProjection : VIEWPROJECTION;
float4 MaterialDiffuse : MaterialDiffuse = {1, 1, 1, 1};
float3 LightDirection : DIRECTION = {0, -1, 0};

struct vertex_out {
  float4 position : POSITION;
  float4 colour : COLOR0;
};

vertex_out skinVertex(float4 _position : POSITION, float3 _normal : NORMAL, float4 _weights : BLENDWEIGHT,
                      float4 _indices : BLENDINDICES) {
  vertex_out o;
  float4 p = 0;
  float3 n = 0;
  for (int i = 0; i < 4; ++i) {
    float4x4 bone = World[(int)_indices[i]];
    p += mul(_position, bone) * _weights[i];
    n += mul(_normal, (float3x3)bone) * _weights[i];
  }
  o.position = mul(p, ViewProjection);
  float light = saturate(dot(normalize(n), -LightDirection));
  o.colour = float4(MaterialDiffuse.rgb * light, MaterialDiffuse.a);
  return o;
}

float4 shadePixel(float4 _colour : COLOR0) : COLOR {
  return _colour;
}

technique Skinned {
  pass P0 {
    VertexShader = compile vs_2_0 skinVertex();
    PixelShader = compile ps_2_0 shadePixel();
  }
}
