float4x4 bones[65536];
float4 colour = {1, 0.5, 0.25, 1};

technique t
{
  pass p
  {
  }
}
