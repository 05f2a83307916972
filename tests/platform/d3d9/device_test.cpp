// The factory, capabilities, presenting, the gamma ramp, captures, loss and reset.
#include <algorithm>
#include <functional>

#include "tests/platform/d3d9/device_fixture.h"

namespace d3d9_test {
namespace {

using device_test = device_fixture_c;

TEST_F(device_test, FactoryOffersOneAdapterAndItsFormats) {
  EXPECT_EQ(nullptr, Direct3DCreate9(31));
  EXPECT_EQ(1u, d3d->GetAdapterCount());
  adapter_identifier_c id{};
  ASSERT_EQ(OK, d3d->GetAdapterIdentifier(0, 0, &id));
  EXPECT_STREQ(adapterDescription, id.Description);
  EXPECT_EQ(ERR_INVALIDCALL, d3d->GetAdapterIdentifier(1, 0, &id));
  display_mode_c mode{};
  ASSERT_EQ(OK, d3d->GetAdapterDisplayMode(0, &mode));
  EXPECT_TRUE(mode.Format == FMT_X8R8G8B8 || mode.Format == FMT_R5G6B5);
  uint32_t modes = d3d->GetAdapterModeCount(0, FMT_X8R8G8B8);
  for (uint32_t i = 0; i < modes; ++i) {
    display_mode_c m{};
    ASSERT_EQ(OK, d3d->EnumAdapterModes(0, FMT_X8R8G8B8, i, &m));
    EXPECT_GT(m.Width, 0u);
  }
  EXPECT_EQ(ERR_INVALIDCALL, d3d->EnumAdapterModes(0, FMT_X8R8G8B8, modes, &mode));

  const format_e display = FMT_X8R8G8B8;
  EXPECT_EQ(OK, d3d->CheckDeviceType(0, DEVTYPE_HAL, display, FMT_A8R8G8B8, true));
  EXPECT_EQ(OK, d3d->CheckDeviceFormat(0, DEVTYPE_HAL, display, USAGE_RENDERTARGET, RTYPE_SURFACE, FMT_A8R8G8B8));
  // Depth candidates: stencil formats D24S8 only; the plain list D16, D24X8, D32.
  for (format_e f : {FMT_D24S8, FMT_D16, FMT_D24X8, FMT_D32}) {
    EXPECT_EQ(OK, d3d->CheckDeviceFormat(0, DEVTYPE_HAL, display, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, f)) << f;
    EXPECT_EQ(OK, d3d->CheckDepthStencilMatch(0, DEVTYPE_HAL, display, FMT_A8R8G8B8, f)) << f;
  }
  for (format_e f : {FMT_D24X4S4, FMT_D15S1}) {
    EXPECT_NE(OK, d3d->CheckDeviceFormat(0, DEVTYPE_HAL, display, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, f)) << f;
  }
  // The texture probe takes L8 first; P8 is never offered.
  EXPECT_EQ(OK, d3d->CheckDeviceFormat(0, DEVTYPE_HAL, display, 0, RTYPE_TEXTURE, FMT_L8));
  EXPECT_NE(OK, d3d->CheckDeviceFormat(0, DEVTYPE_HAL, display, 0, RTYPE_TEXTURE, FMT_P8));
  EXPECT_EQ(OK, d3d->CheckDeviceFormat(0, DEVTYPE_HAL, display, 0, RTYPE_SURFACE, FMT_INST));
  EXPECT_NE(OK, d3d->CheckDeviceFormat(0, DEVTYPE_HAL, display, USAGE_RENDERTARGET, RTYPE_TEXTURE, FMT_DXT1));
}

TEST_F(device_test, CapsPassTheRendererCapabilityCheck) {
  caps_c c;
  ASSERT_EQ(OK, device->GetDeviceCaps(&c));
  auto all = [](uint32_t _value, uint32_t _bits) { return (_value & _bits) == _bits; };
  EXPECT_TRUE(all(c.PresentationIntervals, PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_IMMEDIATE));
  EXPECT_TRUE(all(c.StencilCaps, STENCILCAPS_KEEP | STENCILCAPS_REPLACE | STENCILCAPS_INCR | STENCILCAPS_DECR | STENCILCAPS_TWOSIDED));
  EXPECT_GE(c.MaxVertexBlendMatrices, 4u);
  EXPECT_TRUE(c.DeclTypes & DTCAPS_UBYTE4);
  EXPECT_GE((c.MaxVertexBlendMatrixIndex + 1) / 2 - 1, 18u);
  EXPECT_GE(c.VertexShaderVersion, vertexShaderVersion(1, 1));
  EXPECT_TRUE(all(c.VertexProcessingCaps, VTXPCAPS_TEXGEN | VTXPCAPS_DIRECTIONALLIGHTS | VTXPCAPS_POSITIONALLIGHTS));
  EXPECT_GE(c.MaxStreams, 2u);
  EXPECT_GE(c.MaxActiveLights, 8u);
  EXPECT_TRUE(all(c.PrimitiveMiscCaps, PMISCCAPS_MASKZ | PMISCCAPS_CULLNONE | PMISCCAPS_CULLCW | PMISCCAPS_CULLCCW | PMISCCAPS_COLORWRITEENABLE));
  EXPECT_TRUE(c.RasterCaps & PRASTERCAPS_FOGVERTEX);
  EXPECT_TRUE(all(c.ZCmpCaps, PCMPCAPS_LESSEQUAL | PCMPCAPS_ALWAYS));
  EXPECT_TRUE(all(c.SrcBlendCaps, 0x7FF));
  EXPECT_TRUE(all(c.DestBlendCaps, 0x7FF));
  EXPECT_TRUE(c.AlphaCmpCaps & PCMPCAPS_GREATEREQUAL);
  EXPECT_TRUE(all(c.ShadeCaps, PSHADECAPS_COLORGOURAUDRGB | PSHADECAPS_SPECULARGOURAUDRGB | PSHADECAPS_ALPHAGOURAUDBLEND | PSHADECAPS_FOGGOURAUD));
  EXPECT_TRUE(all(c.TextureCaps, PTEXTURECAPS_PERSPECTIVE | PTEXTURECAPS_ALPHA | PTEXTURECAPS_MIPMAP));
  EXPECT_FALSE(c.TextureCaps & PTEXTURECAPS_SQUAREONLY);
  EXPECT_TRUE(!(c.TextureCaps & PTEXTURECAPS_POW2) || (c.TextureCaps & PTEXTURECAPS_NONPOW2CONDITIONAL));
  EXPECT_TRUE(all(c.TextureFilterCaps, PTFILTERCAPS_MINFPOINT | PTFILTERCAPS_MINFLINEAR | PTFILTERCAPS_MIPFPOINT | PTFILTERCAPS_MIPFLINEAR |
                                           PTFILTERCAPS_MAGFPOINT | PTFILTERCAPS_MAGFLINEAR));
  EXPECT_TRUE(all(c.TextureAddressCaps, PTADDRESSCAPS_WRAP | PTADDRESSCAPS_CLAMP));
  EXPECT_TRUE(all(c.LineCaps, LINECAPS_ZTEST | LINECAPS_BLEND));
  EXPECT_GT(c.FVFCaps & FVFCAPS_TEXCOORDCOUNTMASK, 0u);
  for (texture_op_e op : {TOP_DISABLE, TOP_SELECTARG1, TOP_MODULATE, TOP_MODULATE2X, TOP_MODULATE4X, TOP_ADD, TOP_ADDSIGNED, TOP_ADDSIGNED2X,
                          TOP_BLENDDIFFUSEALPHA, TOP_BLENDTEXTUREALPHA, TOP_BLENDFACTORALPHA, TOP_BLENDTEXTUREALPHAPM, TOP_BLENDCURRENTALPHA,
                          TOP_MODULATEALPHA_ADDCOLOR, TOP_MODULATEINVALPHA_ADDCOLOR, TOP_MULTIPLYADD}) {
    EXPECT_TRUE(c.TextureOpCaps & texOpCap(op)) << op;
  }
  EXPECT_GE(c.MaxTextureWidth, 2048u);
  EXPECT_GE(c.MaxTextureHeight, 2048u);
  EXPECT_TRUE(c.MaxTextureAspectRatio == 0 || c.MaxTextureAspectRatio >= 2048);
  EXPECT_GE(c.MaxTextureBlendStages, 4u);
  EXPECT_GE(c.MaxSimultaneousTextures, 2u);
  EXPECT_TRUE(c.Caps2 & CAPS2_DYNAMICTEXTURES);
  EXPECT_EQ(6u, c.MaxUserClipPlanes);
}

TEST_F(device_test, DefaultStatesAreTheClassicOnes) {
  uint32_t value = 0;
  struct case_c {
    render_state_e state;
    uint32_t value;
  } cases[] = {{RS_ZENABLE, 1},          {RS_CULLMODE, CULL_CCW},  {RS_ZFUNC, CMP_LESSEQUAL},     {RS_LIGHTING, 1},
               {RS_COLORWRITEENABLE, 15}, {RS_SRCBLEND, BLEND_ONE}, {RS_TEXTUREFACTOR, 0xFFFFFFFF}, {RS_STENCILMASK, 0xFFFFFFFF}};
  for (const case_c& c : cases) {
    ASSERT_EQ(OK, device->GetRenderState(c.state, &value));
    EXPECT_EQ(c.value, value) << c.state;
  }
  ASSERT_EQ(OK, device->GetTextureStageState(0, TSS_COLOROP, &value));
  EXPECT_EQ(uint32_t(TOP_MODULATE), value);
  ASSERT_EQ(OK, device->GetTextureStageState(1, TSS_COLOROP, &value));
  EXPECT_EQ(uint32_t(TOP_DISABLE), value);
  ASSERT_EQ(OK, device->GetTextureStageState(3, TSS_TEXCOORDINDEX, &value));
  EXPECT_EQ(3u, value);
  ASSERT_EQ(OK, device->GetSamplerState(0, SAMP_MINFILTER, &value));
  EXPECT_EQ(uint32_t(TEXF_POINT), value);
  EXPECT_EQ(ERR_INVALIDCALL, device->SetRenderState(render_state_e(300), 1));
  EXPECT_EQ(ERR_INVALIDCALL, device->SetTextureStageState(8, TSS_COLOROP, TOP_ADD));
}

TEST_F(device_test, GammaRampReachesTheDisplayButNotTheCapture) {
  device->keepDisplayedFrames(true);
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  drawRect(0, 0, 32, 64, argb(255, 200, 100, 50));
  gamma_ramp_c identity{}, inverted{};
  for (uint32_t i = 0; i < 256; ++i) {
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
    inverted.red[i] = inverted.green[i] = inverted.blue[i] = uint16_t((255 - i) * 257);
  }
  std::shared_ptr<swap_chain_c> chain;
  ASSERT_EQ(OK, device->GetSwapChain(0, &chain));

  chain->SetGammaRamp(0, &identity);
  ASSERT_EQ(OK, chain->Present(0));
  EXPECT_EQ(argb(255, 200, 100, 50), device->getDisplayedFrame()[10 * width + 10]);

  chain->SetGammaRamp(0, &inverted);
  ASSERT_EQ(OK, chain->Present(PRESENT_DONOTWAIT));
  EXPECT_EQ(argb(255, 55, 155, 205), device->getDisplayedFrame()[10 * width + 10]);
  EXPECT_EQ(argb(255, 255, 255, 255), device->getDisplayedFrame()[10 * width + 40]);

  std::shared_ptr<surface_c> capture;
  ASSERT_EQ(OK, device->CreateOffscreenPlainSurface(width, height, FMT_A8R8G8B8, POOL_SCRATCH, &capture));
  ASSERT_EQ(OK, chain->GetFrontBufferData(capture.get()));
  auto pixels = lockedWords(capture, width, height);
  EXPECT_EQ(argb(255, 200, 100, 50), pixels[10 * width + 10]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[10 * width + 40]);
  gamma_ramp_c current{};
  chain->GetGammaRamp(&current);
  EXPECT_EQ(inverted.red[3], current.red[3]);
}

// A ramp that turns every level into 0 (a fade's black end, or entries under half a level) shows
// the whole window black; the frame stays kept, and a ramp that lets a level through shows it.
TEST_F(device_test, ABlackRampShowsBlackAndKeepsTheFrame) {
  device->keepDisplayedFrames(true);
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 30, 40, 50), 1.0f, 0);
  screenState();
  drawRect(0, 0, 32, 64, argb(255, 255, 255, 255));
  gamma_ramp_c black{}, underHalf{}, topLevel{};
  for (uint32_t i = 0; i < 256; ++i) {
    underHalf.red[i] = underHalf.green[i] = underHalf.blue[i] = 128;
    topLevel.red[i] = topLevel.green[i] = topLevel.blue[i] = i == 255 ? 257 : 0;
  }
  const std::vector<uint32_t> allBlack(size_t(width) * height, argb(255, 0, 0, 0));
  device->SetGammaRamp(0, 0, &black);
  ASSERT_EQ(OK, device->Present());
  EXPECT_EQ(allBlack, device->getDisplayedFrame());
  device->SetGammaRamp(0, 0, &topLevel);  // shown again through the ramp
  EXPECT_EQ(argb(255, 1, 1, 1), device->getDisplayedFrame()[10 * width + 10]);
  EXPECT_EQ(argb(255, 0, 0, 0), device->getDisplayedFrame()[10 * width + 40]);
  device->SetGammaRamp(0, 0, &underHalf);
  EXPECT_EQ(allBlack, device->getDisplayedFrame());
  // A ramp black in one channel only keeps the others.
  for (int channel = 0; channel < 3; ++channel) {
    gamma_ramp_c oneBlack{};
    for (uint32_t i = 0; i < 256; ++i) oneBlack.red[i] = oneBlack.green[i] = oneBlack.blue[i] = uint16_t(i * 257);
    uint16_t* black = channel == 0 ? oneBlack.red : channel == 1 ? oneBlack.green : oneBlack.blue;
    std::fill(black, black + 256, uint16_t(0));
    device->SetGammaRamp(0, 0, &oneBlack);
    EXPECT_EQ(argb(255, 255, 255, 255) & ~(0xFFu << (16 - 8 * channel)), device->getDisplayedFrame()[10 * width + 10]) << channel;
  }

  std::shared_ptr<surface_c> capture;
  ASSERT_EQ(OK, device->CreateOffscreenPlainSurface(width, height, FMT_A8R8G8B8, POOL_SCRATCH, &capture));
  ASSERT_EQ(OK, device->GetFrontBufferData(0, capture.get()));
  EXPECT_EQ(argb(255, 255, 255, 255), lockedWords(capture, width, height)[10 * width + 10]);
  EXPECT_EQ(argb(255, 30, 40, 50), lockedWords(capture, width, height)[10 * width + 40]);
}

// A frame's worth of pixels that holds every 8-bit level in each channel (red rising, green
// falling, blue stepping by 7), for tests that send every level through a ramp.
std::vector<uint32_t> everyLevel(uint32_t _width, uint32_t _height) {
  std::vector<uint32_t> levels(size_t(_width) * _height);
  for (uint32_t i = 0; i < levels.size(); ++i) {
    const uint32_t v = i & 0xFF;
    levels[i] = argb(255, v, 255 - v, (v * 7) & 0xFF);
  }
  return levels;
}

// A ramp whose entries give each 8-bit level back (the exact 257 steps, or entries truncated from
// level / 255 * 65535) shows the frame as drawn; one whose top entry falls a level short does not.
TEST_F(device_test, RampsThatKeepEveryLevelShowTheFrameAsDrawn) {
  device->keepDisplayedFrames(true);
  const std::vector<uint32_t> levels = everyLevel(width, height);
  auto texture = makeTexture(width, height, levels);
  screenState();
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  drawRect(-0.5f, -0.5f, float(width) - 0.5f, float(height) - 0.5f, argb(255, 255, 255, 255));
  std::shared_ptr<swap_chain_c> chain;
  ASSERT_EQ(OK, device->GetSwapChain(0, &chain));

  gamma_ramp_c exact{}, truncated{}, short_{};
  for (uint32_t i = 0; i < 256; ++i) {
    exact.red[i] = exact.green[i] = exact.blue[i] = uint16_t(i * 257);
    const uint16_t t = uint16_t(float(i) * (1.0f / 255.0f) * 65535.0f);
    truncated.red[i] = truncated.green[i] = truncated.blue[i] = t;
    short_.red[i] = short_.green[i] = short_.blue[i] = uint16_t(i * 256);
  }
  for (const gamma_ramp_c* ramp : {&truncated, &exact}) {
    chain->SetGammaRamp(0, ramp);
    ASSERT_EQ(OK, chain->Present(0));
    EXPECT_EQ(levels, device->getDisplayedFrame());
  }
  chain->SetGammaRamp(0, &short_);
  ASSERT_EQ(OK, chain->Present(0));
  EXPECT_EQ(254u, red(device->getDisplayedFrame()[255]));
  EXPECT_EQ(254u, green(device->getDisplayedFrame()[0]));
}

// Every level of every channel shows as the ramp's entry for it, whether the ramp moves all levels
// alike (a brightness, a fade from black, entries made the way the renderer makes them) or only
// nearly so (one entry off, channels moved apart, a move that does not clamp at the ends alike);
// with the ramp set for the frame (drawn in the window where that is allowed, moved out of it at
// the present) and set after the present, which shows the frame again through it.
TEST_F(device_test, EachLevelShowsAsTheRampHoldsIt) {
  device->keepDisplayedFrames(true);
  const std::vector<uint32_t> levels = everyLevel(width, height);
  auto texture = makeTexture(width, height, levels);

  // Entries of a brightness _offset added to each level / 255, clamped, as 16-bit fractions.
  const auto brightness = [](float _offset) {
    gamma_ramp_c ramp{};
    for (uint32_t i = 0; i < 256; ++i) {
      const float v = std::min(std::max(float(i) * (1.0f / 255.0f) + _offset, 0.0f), 1.0f);
      ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(v * 65535.0f);
    }
    return ramp;
  };
  // Each channel moved by its own number of levels, clamped.
  const auto moved = [](int _red, int _green, int _blue) {
    gamma_ramp_c ramp{};
    for (int i = 0; i < 256; ++i) {
      const auto entry = [&](int _by) { return uint16_t(std::min(std::max(i + _by, 0), 255) * 257); };
      ramp.red[i] = entry(_red);
      ramp.green[i] = entry(_green);
      ramp.blue[i] = entry(_blue);
    }
    return ramp;
  };
  struct case_s {
    const char* name;
    gamma_ramp_c ramp;
  } cases[] = {
      {"fade from black, early", brightness(-0.9f)},
      {"fade from black, late", brightness(-0.137f)},
      {"brighter", brightness(0.2f)},
      {"down 100", moved(-100, -100, -100)},
      {"up 254", moved(254, 254, 254)},
      {"channels apart", moved(-10, -20, -10)},
      {"one entry off", moved(-40, -40, -40)},
      {"no clamp at the top", moved(-3, -3, -3)},
  };
  cases[6].ramp.green[200] = uint16_t(150 * 257);
  // A move of 3 down whose top levels keep climbing past 252.
  for (int i = 253; i < 256; ++i) {
    cases[7].ramp.red[i] = cases[7].ramp.green[i] = cases[7].ramp.blue[i] = uint16_t(i * 257);
  }
  gamma_ramp_c identity{};
  for (uint32_t i = 0; i < 256; ++i) {
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
  }
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> expected(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
      const auto level = [](uint16_t _entry) { return (uint32_t(_entry) * 255 + 32767) / 65535; };
      expected[i] = argb(255, level(c.ramp.red[red(levels[i])]), level(c.ramp.green[green(levels[i])]),
                         level(c.ramp.blue[blue(levels[i])]));
    }
    for (bool inWindow : {false, true}) {
      SCOPED_TRACE(inWindow ? "window drawing allowed" : "window drawing off");
      device->setWindowDrawing(inWindow);
      device->SetGammaRamp(0, 0, &identity);
      device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, argb(255, 0, 0, 0), 1.0f, 0);
      screenState();
      device->SetTexture(0, texture);
      device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
      device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
      drawRect(-0.5f, -0.5f, float(width) - 0.5f, float(height) - 0.5f, argb(255, 255, 255, 255));
      device->setGammaRampForNextFrame(&c.ramp);
      ASSERT_EQ(OK, device->Present());
      EXPECT_EQ(expected, device->getDisplayedFrame());

      device->SetGammaRamp(0, 0, &identity);
      EXPECT_EQ(levels, device->getDisplayedFrame());
      device->SetGammaRamp(0, 0, &c.ramp);
      EXPECT_EQ(expected, device->getDisplayedFrame());
    }
    device->setWindowDrawing(false);
  }
}

// The presented frame stays what captures and ramp changes see, whichever way the back buffer is
// written afterwards, until the next present; a second present of an untouched back buffer shows
// the same frame again.
TEST_F(device_test, ThePresentedFrameOutlivesWritesToTheBackBuffer) {
  const uint32_t shownColour = argb(255, 200, 100, 50), laterColour = argb(255, 10, 220, 30);
  std::shared_ptr<surface_c> back;
  ASSERT_EQ(OK, device->GetBackBuffer(0, 0, &back));
  std::shared_ptr<texture_c> source;
  std::shared_ptr<surface_c> sourceSurface;
  ASSERT_EQ(OK, device->CreateTexture(width, height, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &source));
  source->GetSurfaceLevel(0, &sourceSurface);
  struct writer_c {
    const char* name;
    std::function<void()> write;
  } writers[] = {
      {"clear", [&] { device->Clear(0, nullptr, CLEAR_TARGET, laterColour, 1.0f, 0); }},
      {"draw", [&] { drawRect(0, 0, float(width), float(height), laterColour); }},
      {"copy", [&] {
         device->SetRenderTarget(0, sourceSurface);
         device->Clear(0, nullptr, CLEAR_TARGET, laterColour, 1.0f, 0);
         device->SetRenderTarget(0, back);
         ASSERT_EQ(OK, device->StretchRect(sourceSurface.get(), nullptr, back.get(), nullptr, TEXF_POINT));
       }},
      {"lock", [&] {
         locked_rect_c locked{};
         ASSERT_EQ(OK, back->LockRect(&locked, nullptr, 0));
         for (uint32_t y = 0; y < height; ++y) {
           uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch));
           std::fill(row, row + width, laterColour);
         }
         back->UnlockRect();
       }},
  };
  gamma_ramp_c identity{}, inverted{};
  for (uint32_t i = 0; i < 256; ++i) {
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
    inverted.red[i] = inverted.green[i] = inverted.blue[i] = uint16_t((255 - i) * 257);
  }
  std::shared_ptr<surface_c> capture;
  ASSERT_EQ(OK, device->CreateOffscreenPlainSurface(width, height, FMT_A8R8G8B8, POOL_SCRATCH, &capture));
  device->keepDisplayedFrames(true);
  screenState();
  for (const writer_c& w : writers) {
    SCOPED_TRACE(w.name);
    device->SetGammaRamp(0, 0, &identity);
    device->Clear(0, nullptr, CLEAR_TARGET, shownColour, 1.0f, 0);
    ASSERT_EQ(OK, device->Present());
    ASSERT_EQ(OK, device->Present());  // the same back buffer twice
    EXPECT_EQ(shownColour, device->getDisplayedFrame()[5 * width + 5]);

    w.write();
    EXPECT_EQ(laterColour, pixel(5, 5));
    ASSERT_EQ(OK, device->GetFrontBufferData(0, capture.get()));
    EXPECT_EQ(shownColour, lockedWords(capture, width, height)[5 * width + 5]);
    device->SetGammaRamp(0, 0, &inverted);  // shows the presented frame again, through the ramp
    EXPECT_EQ(argb(255, 55, 155, 205), device->getDisplayedFrame()[5 * width + 5]);

    device->SetGammaRamp(0, 0, &identity);
    ASSERT_EQ(OK, device->Present());
    EXPECT_EQ(laterColour, device->getDisplayedFrame()[5 * width + 5]);
    ASSERT_EQ(OK, device->GetFrontBufferData(0, capture.get()));
    EXPECT_EQ(laterColour, lockedWords(capture, width, height)[5 * width + 5]);
  }
}

// A fade: every frame is cleared, drawn and presented through a ramp that differs from the last
// one, and the ramp set after the present shows that frame again at once. Each step shows its own
// frame through its own ramp, with the back buffer's alpha left out, and a capture sees the frame
// as drawn, whether the back buffer was written since or not.
TEST_F(device_test, AFadeShowsEachFrameThroughTheRampOfTheMoment) {
  struct frame_s {
    uint32_t clearColour, drawnColour;  // the drawn rectangle's alpha is kept in the back buffer
    float presentScale, laterScale;     // the ramp at the present and the one set after it
  } const frames[] = {
      {argb(255, 0, 0, 0), argb(40, 255, 128, 2), 0.0f, 0.25f},
      {argb(255, 90, 60, 30), argb(255, 200, 100, 50), 0.25f, 0.5f},
      {argb(0, 250, 5, 128), argb(128, 16, 240, 77), 0.5f, 1.0f},
  };
  const auto scaled = [](float _scale) {
    gamma_ramp_c ramp{};
    for (uint32_t i = 0; i < 256; ++i) {
      ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(float(i * 257) * _scale);
    }
    return ramp;
  };
  const auto throughRamp = [](uint32_t _colour, float _scale) {
    const auto level = [&](uint32_t _shift) {
      const uint32_t entry = uint32_t(float(((_colour >> _shift) & 0xFF) * 257) * _scale);
      return (entry * 255 + 32767) / 65535;  // the 16-bit entry on an 8-bit display
    };
    return argb(255, level(16), level(8), level(0));
  };
  std::shared_ptr<surface_c> capture;
  ASSERT_EQ(OK, device->CreateOffscreenPlainSurface(width, height, FMT_A8R8G8B8, POOL_SCRATCH, &capture));
  device->keepDisplayedFrames(true);
  screenState();
  for (const frame_s& f : frames) {
    SCOPED_TRACE(f.presentScale);
    const gamma_ramp_c atPresent = scaled(f.presentScale), later = scaled(f.laterScale);
    device->SetGammaRamp(0, 0, &atPresent);
    device->Clear(0, nullptr, CLEAR_TARGET, f.clearColour, 1.0f, 0);
    drawRect(0, 0, 16, 16, f.drawnColour);
    ASSERT_EQ(OK, device->Present());
    EXPECT_EQ(throughRamp(f.drawnColour, f.presentScale), device->getDisplayedFrame()[5 * width + 5]);
    EXPECT_EQ(throughRamp(f.clearColour, f.presentScale), device->getDisplayedFrame()[40 * width + 40]);

    device->SetGammaRamp(0, 0, &later);
    EXPECT_EQ(throughRamp(f.drawnColour, f.laterScale), device->getDisplayedFrame()[5 * width + 5]);
    EXPECT_EQ(throughRamp(f.clearColour, f.laterScale), device->getDisplayedFrame()[40 * width + 40]);
    ASSERT_EQ(OK, device->GetFrontBufferData(0, capture.get()));
    EXPECT_EQ(f.drawnColour, lockedWords(capture, width, height)[5 * width + 5]);
  }
}

// A ramp for the frame being drawn leaves the frame on display as it was shown and comes with the
// next present; SetGammaRamp of that same ramp afterwards still shows the displayed frame through it.
TEST_F(device_test, ARampForTheNextFrameComesWithThePresent) {
  gamma_ramp_c identity{}, inverted{};
  for (uint32_t i = 0; i < 256; ++i) {
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
    inverted.red[i] = inverted.green[i] = inverted.blue[i] = uint16_t((255 - i) * 257);
  }
  const uint32_t first = argb(255, 200, 100, 50), second = argb(255, 10, 220, 30);
  const uint32_t firstInverted = argb(255, 55, 155, 205), secondInverted = argb(255, 245, 35, 225);
  device->keepDisplayedFrames(true);
  device->SetGammaRamp(0, 0, &identity);
  device->Clear(0, nullptr, CLEAR_TARGET, first, 1.0f, 0);
  ASSERT_EQ(OK, device->Present());

  device->Clear(0, nullptr, CLEAR_TARGET, second, 1.0f, 0);
  device->setGammaRampForNextFrame(&inverted);
  EXPECT_EQ(first, device->getDisplayedFrame()[5 * width + 5]);
  gamma_ramp_c current{};
  device->GetGammaRamp(0, &current);
  EXPECT_EQ(inverted.red[7], current.red[7]);
  ASSERT_EQ(OK, device->Present());
  EXPECT_EQ(secondInverted, device->getDisplayedFrame()[5 * width + 5]);

  // The same ramp again for the next frame changes nothing on display; set at once, it shows.
  device->setGammaRampForNextFrame(&identity);
  EXPECT_EQ(secondInverted, device->getDisplayedFrame()[5 * width + 5]);
  device->SetGammaRamp(0, 0, &identity);
  EXPECT_EQ(second, device->getDisplayedFrame()[5 * width + 5]);
  device->SetGammaRamp(0, 0, &inverted);
  EXPECT_EQ(secondInverted, device->getDisplayedFrame()[5 * width + 5]);

  // Of two ramps set for one frame, the later one comes with its present.
  device->setGammaRampForNextFrame(&identity);
  device->Clear(0, nullptr, CLEAR_TARGET, first, 1.0f, 0);
  device->setGammaRampForNextFrame(&inverted);
  ASSERT_EQ(OK, device->Present());
  EXPECT_EQ(firstInverted, device->getDisplayedFrame()[5 * width + 5]);
}

TEST_F(device_test, PresentWithoutWaitingCanFindTheQueueBusy) {
  device->simulateBusy();
  EXPECT_EQ(OK, device->Present(0));  // waiting presents are never refused
  device->simulateBusy();
  EXPECT_EQ(ERR_WASSTILLDRAWING, device->Present(PRESENT_DONOTWAIT));
  EXPECT_EQ(OK, device->Present(PRESENT_DONOTWAIT));
}

class loss_test : public device_fixture_c {
protected:
  // One frame: a lit, textured, blended scene through the fixed function.
  std::vector<uint32_t> frame(const std::shared_ptr<texture_c>& _texture) {
    device->BeginScene();
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, argb(255, 10, 20, 30), 1.0f, 0);
    screenState();
    device->SetTexture(0, _texture);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    device->SetRenderState(RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    drawRect(5, 5, 50, 40, argb(128, 255, 200, 100));
    device->EndScene();
    auto pixels = readBackBuffer();
    device->Present();
    return pixels;
  }
};

TEST_F(loss_test, LostThenResetRendersTheSameFrame) {
  std::vector<uint32_t> texels(16 * 16);
  for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = argb(255, i & 0xFF, (i * 3) & 0xFF, 90);
  auto texture = makeTexture(16, 16, texels);
  auto before = frame(texture);

  device->simulateLoss();
  EXPECT_EQ(ERR_DEVICELOST, device->Present());
  EXPECT_EQ(ERR_DEVICENOTRESET, device->TestCooperativeLevel());

  // A default-pool resource still alive blocks the reset, as it must be released first.
  std::shared_ptr<texture_c> target;
  ASSERT_EQ(OK, device->CreateTexture(4, 4, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target));
  present_parameters_c p = parameters;
  EXPECT_EQ(ERR_INVALIDCALL, device->Reset(&p));
  EXPECT_EQ(ERR_DEVICENOTRESET, device->TestCooperativeLevel());
  target.reset();
  ASSERT_EQ(OK, device->Reset(&p));
  EXPECT_EQ(OK, device->TestCooperativeLevel());

  // Reset returns every state to its default; the same frame set up again looks the same.
  uint32_t blending = 1;
  device->GetRenderState(RS_ALPHABLENDENABLE, &blending);
  EXPECT_EQ(0u, blending);
  EXPECT_EQ(before, frame(texture));
}

TEST_F(loss_test, TheLossIsReportedFirstAsLostByTheCooperativeTest) {
  device->simulateLoss();
  EXPECT_EQ(ERR_DEVICELOST, device->TestCooperativeLevel());
  EXPECT_EQ(ERR_DEVICENOTRESET, device->TestCooperativeLevel());
  // Drawing while lost succeeds and does nothing.
  EXPECT_EQ(OK, device->Clear(0, nullptr, CLEAR_TARGET, 0, 1.0f, 0));
  present_parameters_c p = parameters;
  p.BackBufferWidth = 32;  // a reset also resizes
  ASSERT_EQ(OK, device->Reset(&p));
  std::shared_ptr<surface_c> back;
  device->GetBackBuffer(0, 0, &back);
  EXPECT_EQ(32u, back->getWidth());
  viewport_c v{};
  device->GetViewport(&v);
  EXPECT_EQ(32u, v.Width);
}

}  // namespace
}  // namespace d3d9_test

namespace d3d9_test {
namespace {

class multisample_test : public device_fixture_c {
protected:
  void SetUp() override {}  // the device is made by each test

  bool makeDevice(uint32_t _type, uint32_t _quality) { return createDevice(_type, _quality) == OK; }
};

TEST_F(multisample_test, TypesAndQualitiesOffered) {
  d3d = Direct3DCreate9(32);
  uint32_t levels = 0;
  EXPECT_EQ(OK, d3d->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_A8R8G8B8, true, MULTISAMPLE_NONMASKABLE, &levels));
  EXPECT_EQ(2u, levels);
  EXPECT_EQ(OK, d3d->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_D24S8, true, 4, &levels));
  EXPECT_EQ(1u, levels);
  EXPECT_EQ(ERR_NOTAVAILABLE, d3d->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_A8R8G8B8, true, 3, &levels));
  EXPECT_EQ(0u, levels);
  EXPECT_FALSE(makeDevice(MULTISAMPLE_NONMASKABLE, 2));
}

TEST_F(multisample_test, EdgesAreSmoothedAndEveryReadResolves) {
  ASSERT_TRUE(makeDevice(MULTISAMPLE_NONMASKABLE, 1));
  device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  screen_vertex_c v[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {64, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {0, 64, 0, 1, 0xFFFFFFFF, 0, 0}};
  device->SetFVF(screenFVF);
  device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof v[0]);
  auto pixels = readBackBuffer();
  EXPECT_EQ(argb(255, 255, 255, 255), pixels[10 * width + 10]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[50 * width + 50]);
  bool partial = false;
  for (uint32_t x = 0; x < width; ++x) {
    uint32_t r = red(pixels[(63 - x) * width + x]);  // along the hypotenuse
    partial = partial || (r > 0 && r < 255);
  }
  EXPECT_TRUE(partial);

  // The back buffer copies into a plain target, at its size and scaled.
  std::shared_ptr<texture_c> copy;
  std::shared_ptr<surface_c> copySurface, back;
  ASSERT_EQ(OK, device->CreateTexture(32, 32, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &copy));
  copy->GetSurfaceLevel(0, &copySurface);
  device->GetBackBuffer(0, 0, &back);
  ASSERT_EQ(OK, device->StretchRect(back.get(), nullptr, copySurface.get(), nullptr, TEXF_LINEAR));
  EXPECT_EQ(argb(255, 255, 255, 255), readSurface(copySurface)[5 * 32 + 5]);
  EXPECT_EQ(ERR_INVALIDCALL, device->StretchRect(copySurface.get(), nullptr, back.get(), nullptr, TEXF_POINT));

  ASSERT_EQ(OK, device->Present());
  std::shared_ptr<surface_c> capture;
  ASSERT_EQ(OK, device->CreateOffscreenPlainSurface(width, height, FMT_A8R8G8B8, POOL_SCRATCH, &capture));
  ASSERT_EQ(OK, device->GetFrontBufferData(0, capture.get()));
  EXPECT_EQ(pixels, lockedWords(capture, width, height));
}

}  // namespace
}  // namespace d3d9_test
