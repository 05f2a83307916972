// A surface with its first colour map, tinted by the material's diffuse colour and opacity.
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
float4 MaterialDiffuse : DIFFUSE = {1, 1, 1, 1};
texture DiffuseMap : DIFFUSE;

sampler2D DiffuseSampler = sampler_state {
  Texture = <DiffuseMap>;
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
  return tex2D(DiffuseSampler, _uv) * MaterialDiffuse;
}

technique Diffuse {
  pass Opaque {
    VertexShader = compile vs_2_0 transformVertex();
    PixelShader = compile ps_2_0 shadePixel();
  }
}
