// The sky: a pre-scene pass over the whole view, before anything of the level is drawn, so the sky
// stands behind the level wherever the camera goes, however far the play area reaches. Each pixel
// takes the direction of its view ray: the haze colour at the horizon and below it (where the
// ground, fogged to that colour at the view distance, ends), blending up into the sky colour
// overhead. The ambient scene sets both colours.
float4x4 ViewProjectionInverse : VIEWPROJECTIONINVERSE;
float3 zenith_color = {0.35, 0.55, 0.9};
float3 horizon_color = {0.72, 0.78, 0.86};

struct vertex_out {
  float4 position : POSITION;
  float4 near_point : TEXCOORD0;
  float4 far_point : TEXCOORD1;
};

// The quad covers the view at the far plane; the points of the near and the far plane behind this
// corner, in homogeneous world coordinates, interpolate exactly across the screen.
vertex_out skyVertex(float4 _position : POSITION) {
  vertex_out o;
  o.position = float4(_position.xy, 1, 1);
  o.near_point = mul(float4(_position.xy, 0, 1), ViewProjectionInverse);
  o.far_point = mul(float4(_position.xy, 1, 1), ViewProjectionInverse);
  return o;
}

float4 skyPixel(float4 _near : TEXCOORD0, float4 _far : TEXCOORD1) : COLOR {
  float3 ray = normalize(_far.xyz / _far.w - _near.xyz / _near.w);
  // The haze thins quickly above the horizon and is gone overhead.
  float height = saturate(ray.y);
  float blend = 1 - (1 - height) * (1 - height) * (1 - height);
  return float4(lerp(horizon_color, zenith_color, blend), 1);
}

technique Sky {
  pass Dome {
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    AlphaBlendEnable = false;
    VertexShader = compile vs_2_0 skyVertex();
    PixelShader = compile ps_2_0 skyPixel();
  }
}
