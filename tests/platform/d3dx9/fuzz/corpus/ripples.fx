// A water surface whose normal map is made at load by a texture shader, drawn with the
// scene's reflection map; the technique name tells the water that no refraction is needed.
float4x4 WorldViewProjection : WorldViewProjection;
float Time : TIME;
float RippleScale = 8;

texture Ripples <
  string function = "makeRipples";
  string target = "tx_1_0";
  string format = "A8R8G8B8";
  int width = 64;
  int height = 64;
>;
texture ReflectionMap : REFLECTION;

sampler2D RippleSampler = sampler_state { Texture = <Ripples>; MinFilter = Linear; MagFilter = Linear; };
sampler2D ReflectionSampler = sampler_state { Texture = <ReflectionMap>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp; };

float4 makeRipples(float2 _position : POSITION, float2 _texelSize : PSIZE) : COLOR {
  float2 d = _position - 0.5;
  float wave = sin(length(d) * RippleScale * 6.2831853);
  return float4(0.5 + 0.5 * wave * normalize(d + 0.0001), 1, 1);
}

struct vertex_out {
  float4 position : POSITION;
  float2 uv : TEXCOORD0;
  float4 screen : TEXCOORD1;
};

vertex_out waterVertex(float4 _position : POSITION, float2 _uv : TEXCOORD0) {
  vertex_out o;
  o.position = mul(_position, WorldViewProjection);
  o.uv = _uv + Time * 0.01;
  o.screen = o.position;
  return o;
}

float4 waterPixel(float2 _uv : TEXCOORD0, float4 _screen : TEXCOORD1) : COLOR {
  float2 offset = (tex2D(RippleSampler, _uv).xy - 0.5) * 0.02;
  float2 s = _screen.xy / _screen.w * float2(0.5, -0.5) + 0.5;
  return tex2D(ReflectionSampler, s + offset);
}

technique water_no_refraction {
  pass Surface < string layer = "Transparent"; > {
    VertexShader = compile vs_2_0 waterVertex();
    PixelShader = compile ps_2_0 waterPixel();
  }
}
