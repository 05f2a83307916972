// Cloud sprites: every sprite's four vertices share its centre; the second texture set holds the
// corner offsets, already divided by the view's window, which are added after the projection so
// that each sprite faces the screen at the size it would have at its distance. The first set
// picks the tile of the 4 x 4 atlas, the vertex colour tints it.
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
// The atlas lies beside this file: the pattern surfaces carry no texture of their own.
texture CloudAtlas < string ResourceName = "cloud_atlas.png"; >;

sampler2D AtlasSampler = sampler_state {
  Texture = <CloudAtlas>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};

struct vertex_out {
  float4 position : POSITION;
  float4 colour : COLOR0;
  float2 uv : TEXCOORD0;
};

vertex_out cloudVertex(float4 _position : POSITION, float4 _colour : COLOR0, float2 _uv : TEXCOORD0,
                       float2 _corner : TEXCOORD1) {
  vertex_out o;
  o.position = mul(_position, WorldViewProjection);
  // The offsets are size x near / (0.275 x window): twice 0.275 of them is the clip-space
  // offset that makes the sprite that size in the world.
  o.position.xy += _corner * 0.55;
  o.colour = _colour;
  o.uv = _uv;
  return o;
}

float4 cloudPixel(float4 _colour : COLOR0, float2 _uv : TEXCOORD0) : COLOR {
  return tex2D(AtlasSampler, _uv) * _colour;
}

technique Cloud {
  pass Sprites < string layer = "transparent"; > {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    ZWriteEnable = false;
    VertexShader = compile vs_2_0 cloudVertex();
    PixelShader = compile ps_2_0 cloudPixel();
  }
}
