// An airfield or a road laid on the terrain: its first colour map as it is, without the material's
// colour (the level builds these surfaces without one).
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
texture ColorMap : DIFFUSE;

sampler2D ColorSampler = sampler_state {
  Texture = <ColorMap>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Wrap;
  AddressV = Wrap;
};

struct vertex_out {
  float4 position : POSITION;
  float2 uv : TEXCOORD0;
};

vertex_out transformVertex(float4 _position : POSITION, float2 _uv : TEXCOORD0) {
  vertex_out o;
  o.position = mul(_position, WorldViewProjection);
  o.uv = _uv;
  return o;
}

float4 shadePixel(float2 _uv : TEXCOORD0) : COLOR {
  return tex2D(ColorSampler, _uv);
}

technique Patch {
  pass Opaque {
    // The patch lies on the terrain it covers: pulled a little toward the eye, it wins the depth
    // test everywhere instead of flickering with the ground at grazing angles.
    DepthBias = -0.00002;
    SlopeScaleDepthBias = -1.0;
    VertexShader = compile vs_2_0 transformVertex();
    PixelShader = compile ps_2_0 shadePixel();
  }
}
