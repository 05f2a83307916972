// A post-scene effect: the frame so far is copied into a half-size target and drawn back
// inverted over the whole view.
float2 ViewportSize : VIEWPORTPIXELSIZE;
texture Frame : RENDERCOLORTARGET <
  string format = "A8R8G8B8";
  float2 viewportratio = {0.5, 0.5};
>;

sampler2D FrameSampler = sampler_state {
  Texture = <Frame>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};

struct vertex_out {
  float4 position : POSITION;
  float2 uv : TEXCOORD0;
};

vertex_out screenVertex(float4 _position : POSITION, float2 _uv : TEXCOORD0) {
  vertex_out o;
  o.position = _position;
  o.uv = _uv;
  return o;
}

float4 invertPixel(float2 _uv : TEXCOORD0) : COLOR {
  float4 c = tex2D(FrameSampler, _uv);
  return float4(1 - c.rgb, 1);
}

technique Invert {
  pass Screen < string layer = "fx"; > {
    ZEnable = false;
    CullMode = None;
    VertexShader = compile vs_2_0 screenVertex();
    PixelShader = compile ps_2_0 invertPixel();
  }
}
