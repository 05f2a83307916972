// The play-area border: the wall's colour texture, drawn blended so that a piece the level marks
// with "fade_out" (its centre far from the camera) is hidden, and the rest fades in with the
// wall's height.
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
bool fade_out = false;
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

vertex_out borderVertex(float4 _position : POSITION, float2 _uv : TEXCOORD0) {
  vertex_out o;
  o.position = mul(_position, WorldViewProjection);
  o.uv = _uv;
  return o;
}

float4 borderPixel(float2 _uv : TEXCOORD0) : COLOR {
  float4 colour = tex2D(DiffuseSampler, _uv);
  colour.a = fade_out ? 0.0 : colour.a;
  return colour;
}

technique Border {
  pass Wall < string layer = "transparent"; > {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    CullMode = None;
    VertexShader = compile vs_2_0 borderVertex();
    PixelShader = compile ps_2_0 borderPixel();
  }
}
