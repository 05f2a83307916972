// A trail ribbon: the vertices are world positions; the sample data (in the normal) holds the
// sample's birth time, its role (0 settled, 1 and 2 the two vertices of the moving head, which
// follow the trail's null through "last_position") and 0 for the first sample of an empty trail.
// Samples fade out over the lifetime.
float4x4 ViewProjection : VIEWPROJECTION;
float cur_time = 0;
float lifetime = 1;
float inv_lifetime = 1;
float4 last_position[2];
texture DiffuseMap : DIFFUSE;

sampler2D DiffuseSampler = sampler_state {
  Texture = <DiffuseMap>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Wrap;
};

struct vertex_out {
  float4 position : POSITION;
  float2 uv : TEXCOORD0;
  float fade : TEXCOORD1;
};

vertex_out trailVertex(float3 _position : POSITION, float3 _sample : NORMAL, float2 _uv : TEXCOORD0) {
  vertex_out o;
  float4 world = float4(_position, 1);
  if (_sample.y > 1.5)
    world = last_position[1];
  else if (_sample.y > 0.5)
    world = last_position[0];
  o.position = mul(world, ViewProjection);
  o.uv = _uv;
  o.fade = saturate(1 - (cur_time - _sample.x) * inv_lifetime) * _sample.z;
  return o;
}

float4 trailPixel(float2 _uv : TEXCOORD0, float _fade : TEXCOORD1) : COLOR {
  float4 colour = tex2D(DiffuseSampler, _uv);
  colour.a *= _fade;
  return colour;
}

technique Trail {
  pass Ribbon < string layer = "transparent"; > {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    ZWriteEnable = false;
    // A ribbon is seen from either side as the unit turns.
    CullMode = None;
    VertexShader = compile vs_2_0 trailVertex();
    PixelShader = compile ps_2_0 trailPixel();
  }
}
