// A see-through surface: the colour map blended over what is behind it, drawn in the
// transparent layer without writing depth.
float4x4 WorldViewProjection : WorldViewProjection;
float Opacity : OPACITY = 0.5;
texture DiffuseMap : Diffuse;

sampler2D DiffuseSampler = sampler_state {
  Texture = <DiffuseMap>;
  MinFilter = Linear;
  MagFilter = Linear;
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
  float4 c = tex2D(DiffuseSampler, _uv);
  return float4(c.rgb, c.a * Opacity);
}

technique Glass < string description = "blended colour map"; > {
  pass Blend < string layer = "transparent"; > {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    ZWriteEnable = false;
    VertexShader = compile vs_2_0 transformVertex();
    PixelShader = compile ps_2_0 shadePixel();
  }
}
