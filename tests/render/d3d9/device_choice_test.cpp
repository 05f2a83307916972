// The choices of device creation against made-up adapters.
#include <gtest/gtest.h>

#include "render/d3d9/device_choice.h"
#include "tests/render/d3d9/fake_device.h"

namespace {
namespace device_choice_cases {

using namespace d3d9;

// Setting one depth flag while the other is set clears both, so flags ends at 0 and not merely the
// preference read from it.
TEST(device_settings, PreferencePairs) {
  device_settings_c s;
  s.setFlag(device_settings_c::DEPTH_DEEP, true);
  EXPECT_EQ(1, s.getDepthPreference());
  s.setFlag(device_settings_c::DEPTH_SHALLOW, true);  // both set: neither
  EXPECT_EQ(0, s.getDepthPreference());
  EXPECT_EQ(0u, s.flags);
  // A level comes back as its sign alone: -2 reads as preference -1, 3 as 1 and 0 as 0.
  s.setMultisampleLevel(-2);
  EXPECT_EQ(-1, s.getMultisamplePreference());
  s.setMultisampleLevel(3);
  EXPECT_EQ(1, s.getMultisamplePreference());
  s.setMultisampleLevel(0);
  EXPECT_EQ(0, s.getMultisamplePreference());
}

// checkDeviceCaps takes the wished choice and lowers it in place: mode 2 is hardware vertex
// processing, 1 mixed, 0 software. It returns false where the adapter cannot be used for the
// choice. Since a call may change the choice, the checks build a new one before a call whose
// outcome depends on the wish.
TEST(device_choice, CapsCheckFallbacks) {
  caps_c caps = d3d9_fake::fullCaps();
  device_choice_c choice{2, true, true};
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
  EXPECT_EQ(2, choice.mode);
  EXPECT_TRUE(choice.vsync);
  EXPECT_TRUE(choice.stencil);

  // Blend index 36 gives 17 matrices: mixed; too few lights then: software.
  caps.MaxVertexBlendMatrixIndex = 36;
  choice = device_choice_c{2, true, true};
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
  EXPECT_EQ(1, choice.mode);
  // The caps still hold blend index 36 from the step above, which alone gives mixed. With four
  // lights added the result is software, so the lower of the two fallbacks wins.
  caps.MaxActiveLights = 4;
  choice = device_choice_c{2, true, true};
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
  EXPECT_EQ(0, choice.mode);

  // The edges of the vertex-processing fallbacks: 8 lights and 2 streams are enough, 7 and 1 not;
  // blend index 37 gives 18 matrices, 36 only 17. What hardware processing lacks makes it mixed,
  // what mixed processing lacks makes it software.
  const struct {
    const char* what;
    void (*set)(caps_c&);
    // The mode expected when hardware processing (2) was asked for; 2 means that the edge value is
    // still enough.
    int mode;
  } edges[] = {
      {"eight lights", [](caps_c& c) { c.MaxActiveLights = 8; }, 2},
      {"seven lights", [](caps_c& c) { c.MaxActiveLights = 7; }, 0},
      {"two streams", [](caps_c& c) { c.MaxStreams = 2; }, 2},
      {"one stream", [](caps_c& c) { c.MaxStreams = 1; }, 0},
      {"blend index 37", [](caps_c& c) { c.MaxVertexBlendMatrixIndex = 37; }, 2},
      {"three blend matrices", [](caps_c& c) { c.MaxVertexBlendMatrices = 3; }, 1},
      {"four blend matrices", [](caps_c& c) { c.MaxVertexBlendMatrices = 4; }, 2},
      {"blend index 0", [](caps_c& c) { c.MaxVertexBlendMatrixIndex = 0; }, 1},
      {"no UBYTE4", [](caps_c& c) { c.DeclTypes &= ~uint32_t(DTCAPS_UBYTE4); }, 1},
      {"vertex shader 1.0", [](caps_c& c) { c.VertexShaderVersion = vertexShaderVersion(1, 0); }, 1},
      {"no texture coordinate generation", [](caps_c& c) { c.VertexProcessingCaps &= ~uint32_t(VTXPCAPS_TEXGEN); }, 0},
      {"no directional lights",
       [](caps_c& c) { c.VertexProcessingCaps &= ~uint32_t(VTXPCAPS_DIRECTIONALLIGHTS); }, 0},
      {"no positional lights", [](caps_c& c) { c.VertexProcessingCaps &= ~uint32_t(VTXPCAPS_POSITIONALLIGHTS); }, 0},
  };
  for (const auto& e : edges) {
    // Full caps again for each row, so that what one row takes away does not count against the
    // next.
    caps = d3d9_fake::fullCaps();
    e.set(caps);
    choice = device_choice_c{2, true, true};
    EXPECT_TRUE(checkDeviceCaps(caps, false, choice)) << e.what;
    EXPECT_EQ(e.mode, choice.mode) << e.what;
  }

  // Vertical sync follows the intervals on offer.
  caps = d3d9_fake::fullCaps();
  // With only immediate presentation on offer, the wish for sync is dropped and the device is
  // still accepted.
  caps.PresentationIntervals = PRESENT_INTERVAL_IMMEDIATE;
  choice = device_choice_c{2, true, true};
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
  EXPECT_FALSE(choice.vsync);
  // The other way round: with only the one-interval presentation on offer, sync is switched on
  // although the choice did not ask for it.
  caps.PresentationIntervals = PRESENT_INTERVAL_ONE;
  choice = device_choice_c{2, false, true};
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
  EXPECT_TRUE(choice.vsync);
  // The same caps refuse a choice that asks for sync from the start, so the outcome depends on the
  // wish as well as on the intervals.
  choice = device_choice_c{2, true, true};
  EXPECT_FALSE(checkDeviceCaps(caps, false, choice));
  EXPECT_TRUE(checkDeviceCaps(caps, true, choice));  // performance analysis skips the intervals

  caps = d3d9_fake::fullCaps();
  // An adapter that can do no more than keep stencil values loses the stencil but is not refused.
  caps.StencilCaps = STENCILCAPS_KEEP;
  choice = device_choice_c{2, false, true};
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
  EXPECT_FALSE(choice.stencil);

  // Required capabilities and dynamic textures.
  const struct {
    const char* what;
    // Takes away one required capability, or adds one restriction; unlike the fallbacks above,
    // each of these makes the check fail outright.
    void (*spoil)(caps_c&);
  } spoilers[] = {
      {"square only", [](caps_c& c) { c.TextureCaps |= PTEXTURECAPS_SQUAREONLY; }},
      {"pow2 without conditional", [](caps_c& c) { c.TextureCaps |= PTEXTURECAPS_POW2; }},
      {"small textures", [](caps_c& c) { c.MaxTextureWidth = 1024; }},
      {"aspect", [](caps_c& c) { c.MaxTextureAspectRatio = 8; }},
      {"three stages", [](caps_c& c) { c.MaxTextureBlendStages = 3; }},
      {"no texture coordinates", [](caps_c& c) { c.FVFCaps = 0; }},
      {"no multiply-add", [](caps_c& c) { c.TextureOpCaps &= ~texOpCap(TOP_MULTIPLYADD); }},
      {"no dynamic textures", [](caps_c& c) { c.Caps2 = 0; }},
  };
  for (const auto& s : spoilers) {
    caps = d3d9_fake::fullCaps();
    s.spoil(caps);
    // Neither sync nor stencil is asked for, so that the refusal comes from the spoiled capability
    // and not from a wish.
    choice = device_choice_c{2, false, false};
    EXPECT_FALSE(checkDeviceCaps(caps, false, choice)) << s.what;
  }
  // The counterpart of the row with POW2 alone: the same restriction is accepted once the
  // conditional flag comes with it. The choice is the one left over from the last row.
  caps = d3d9_fake::fullCaps();
  caps.TextureCaps |= PTEXTURECAPS_POW2 | PTEXTURECAPS_NONPOW2CONDITIONAL;
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
}

TEST(device_choice, DepthFormats) {
  d3d9_fake::table_adapter_c adapter;
  // A 32-bit display format without alpha gets a back buffer with alpha; the 16-bit format is used
  // as it is.
  EXPECT_EQ(FMT_A8R8G8B8, backBufferFormat(FMT_X8R8G8B8));
  EXPECT_EQ(FMT_R5G6B5, backBufferFormat(FMT_R5G6B5));

  // The stencil flag goes both ways: it carries the wish in and tells on return whether the format
  // found has a stencil. It has to be set again before a call that is to ask for one.
  bool stencil = true;
  EXPECT_EQ(FMT_D24S8, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_A8R8G8B8, 0, stencil));
  EXPECT_TRUE(stencil);

  // Without stencil formats the stencil is dropped and the plain list tried.
  adapter.depthFormats = {FMT_D16, FMT_D24X8, FMT_D32};
  EXPECT_EQ(FMT_D32, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_A8R8G8B8, 0, stencil));
  EXPECT_FALSE(stencil);
  // D24X4S4 has stencil bits too, so it satisfies the wish and is taken before the plain D16.
  adapter.depthFormats = {FMT_D24X4S4, FMT_D16};
  stencil = true;
  EXPECT_EQ(FMT_D24X4S4, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_A8R8G8B8, 0, stencil));

  // With preference 0 the depth follows the display: D16 for a 16-bit display, D32 for a 32-bit
  // one. Preference -1 takes the shallow format and 1 the deep one against the display, as the
  // last two rows show.
  const struct {
    format_e display;
    int preference;
    format_e expected;
  } order[] = {{FMT_R5G6B5, 0, FMT_D16}, {FMT_X8R8G8B8, 0, FMT_D32}, {FMT_X8R8G8B8, -1, FMT_D16},
               {FMT_R5G6B5, 1, FMT_D32}};
  adapter.depthFormats = {FMT_D16, FMT_D24X8, FMT_D32};
  for (const auto& o : order) {
    // Cleared because the call above ran with the wish set; these rows are about the plain formats
    // only.
    stencil = false;
    EXPECT_EQ(o.expected, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, o.display, backBufferFormat(o.display), o.preference, stencil));
  }
  // Neither the shallowest nor the deepest format is there, so the one in between is taken rather
  // than none.
  adapter.depthFormats = {FMT_D24X8};
  EXPECT_EQ(FMT_D24X8, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, 0, stencil));
  // With nothing on offer the answer is FMT_UNKNOWN, which a caller has to check before using the
  // format.
  adapter.depthFormats = {};
  EXPECT_EQ(FMT_UNKNOWN, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, 0, stencil));
}

TEST(device_choice, TextureProbe) {
  d3d9_fake::table_adapter_c adapter;
  EXPECT_EQ(FMT_L8, probeTextureFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8));
  // P8 comes out although A8R8G8B8 is offered as well, so the probe does not settle for just any
  // usable texture format.
  adapter.textureFormats = {FMT_A8R8G8B8, FMT_P8};
  EXPECT_EQ(FMT_P8, probeTextureFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8));
  adapter.textureFormats = {};
  EXPECT_EQ(FMT_UNKNOWN, probeTextureFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8));
}

TEST(device_choice, MultisampleQuality) {
  d3d9_fake::table_adapter_c adapter;
  // The back buffer is A8R8G8B8 and the depth D24S8; a type must suit both.
  const struct {
    // Multisample type to the number of quality levels the adapter reports for it. Valid qualities
    // run from 0 to that number less one: with 5 nonmaskable levels, preference 1 gives 4,
    // preference 0 gives 2 and preference -1 gives 0.
    std::map<uint32_t, uint32_t> offered;
    int preference;
    // The plain sample counts are expected with quality 0. A nonmaskable type reported with 0
    // levels gives no multisampling, even where 4 samples are on offer.
    uint32_t type, quality;
    // Types refused for the depth format only; the back buffer still accepts them.
    std::vector<uint32_t> depthRefuses;
  } cases[] = {
      {{{MULTISAMPLE_NONMASKABLE, 5}}, 1, MULTISAMPLE_NONMASKABLE, 4, {}},
      {{{MULTISAMPLE_NONMASKABLE, 5}}, 0, MULTISAMPLE_NONMASKABLE, 2, {}},
      // (q - 1) / 2 rounded down: 4 levels give 1, 2 levels give 0.
      {{{MULTISAMPLE_NONMASKABLE, 4}}, 0, MULTISAMPLE_NONMASKABLE, 1, {}},
      {{{MULTISAMPLE_NONMASKABLE, 2}}, 0, MULTISAMPLE_NONMASKABLE, 0, {}},
      {{{MULTISAMPLE_NONMASKABLE, 4}}, 1, MULTISAMPLE_NONMASKABLE, 3, {}},
      {{{MULTISAMPLE_NONMASKABLE, 5}}, -1, MULTISAMPLE_NONMASKABLE, 0, {}},
      {{{MULTISAMPLE_NONMASKABLE, 1}}, 1, MULTISAMPLE_NONMASKABLE, 0, {}},
      {{{MULTISAMPLE_NONMASKABLE, 0}, {4, 1}}, 1, MULTISAMPLE_NONE, 0, {}},
      {{{4, 1}, {2, 1}}, 1, 4, 0, {}},
      {{{4, 1}, {2, 1}}, 0, 2, 0, {}},
      // Preference 0 tries 3 samples before 2, preference -1 never.
      {{{4, 1}, {3, 1}, {2, 1}}, 0, 3, 0, {}},
      {{{3, 1}, {2, 1}}, -1, 2, 0, {}},
      {{{3, 1}}, -1, MULTISAMPLE_NONE, 0, {}},
      {{}, 1, MULTISAMPLE_NONE, 0, {}},
      // A type the depth format refuses is passed over, however the back buffer takes it.
      {{{MULTISAMPLE_NONMASKABLE, 5}, {4, 1}}, 1, 4, 0, {MULTISAMPLE_NONMASKABLE}},
      {{{MULTISAMPLE_NONMASKABLE, 5}, {4, 1}, {2, 1}}, 1, 2, 0, {MULTISAMPLE_NONMASKABLE, 4}},
  };
  for (const auto& c : cases) {
    adapter.multisampleQuality = c.offered;
    // Replaced for each row together with the levels, so that the refusals of one row do not reach
    // the next.
    adapter.multisampleRefusedFor = {{FMT_D24S8, c.depthRefuses}};
    const multisample_choice_c m = chooseMultisample(adapter, 0, DEVTYPE_HAL, FMT_A8R8G8B8, FMT_D24S8, true, c.preference);
    EXPECT_EQ(c.type, m.type) << c.preference << " " << c.offered.size();
    EXPECT_EQ(c.quality, m.quality) << c.preference << " " << c.offered.size();
  }
}

// The mode's refresh rate 75 is asked for in every row.
TEST(device_choice, PresentParameters) {
  // Only the address is used, as a window handle that the parameters must pass on unchanged.
  int window = 0;
  const multisample_choice_c four{4, 0}, nonmaskable{MULTISAMPLE_NONMASKABLE, 2};
  const struct {
    const char* what;
    bool windowed, lockable, vsync;
    multisample_choice_c multisample;
    // Direct3D 9 wants a refresh rate of 0 for a windowed device, so the 75 passed in may only
    // show up in the full-screen rows.
    uint32_t refresh, interval, flags;
  } rows[] = {
      {"windowed: no refresh rate", true, false, false, {}, 0, PRESENT_INTERVAL_IMMEDIATE, 0},
      {"full screen: the mode's refresh rate", false, false, false, {}, 75, PRESENT_INTERVAL_IMMEDIATE, 0},
      {"vertical sync", true, false, true, four, 0, PRESENT_INTERVAL_ONE, 0},
      {"lockable, full screen with sync", false, true, true, nonmaskable, 75, PRESENT_INTERVAL_ONE,
       PRESENTFLAG_LOCKABLE_BACKBUFFER},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const present_parameters_c p = makePresentParameters(640, 480, FMT_R5G6B5, r.multisample, &window, r.windowed,
                                                         FMT_D16, r.lockable, 75, r.vsync);
    EXPECT_EQ(640u, p.BackBufferWidth);
    EXPECT_EQ(480u, p.BackBufferHeight);
    EXPECT_EQ(FMT_R5G6B5, p.BackBufferFormat);
    EXPECT_EQ(1u, p.BackBufferCount);
    EXPECT_EQ(r.multisample.type, p.MultiSampleType);
    EXPECT_EQ(r.multisample.quality, p.MultiSampleQuality);
    // Direct3D 9 allows multisampling only with the discard swap effect, and some rows ask for
    // multisampling.
    EXPECT_EQ(uint32_t(SWAPEFFECT_DISCARD), p.SwapEffect);
    EXPECT_EQ(&window, p.hDeviceWindow);
    EXPECT_EQ(r.windowed, p.Windowed);
    // The device makes the depth buffer itself, in the format passed in, so nothing else has to
    // create one to match the back buffer.
    EXPECT_TRUE(p.EnableAutoDepthStencil);
    EXPECT_EQ(FMT_D16, p.AutoDepthStencilFormat);
    EXPECT_EQ(r.flags, p.Flags);
    EXPECT_EQ(r.refresh, p.FullScreen_RefreshRateInHz);
    EXPECT_EQ(r.interval, p.PresentationInterval);
  }
}

// Five modes with two repeats leave three, ordered by width, height and then refresh rate. The
// format turns into bits per pixel: {1024, 768, 75, FMT_X8R8G8B8} comes back as {1024, 768, 32,
// 75}.
TEST(device_choice, DisplayModesSortedWithoutRepeats) {
  d3d9_fake::table_adapter_c adapter;
  adapter.modes = {{1024, 768, 75, FMT_X8R8G8B8}, {800, 600, 60, FMT_X8R8G8B8}, {1024, 768, 60, FMT_X8R8G8B8},
                   {1024, 768, 75, FMT_X8R8G8B8}, {1024, 768, 60, FMT_X8R8G8B8}};
  const std::vector<::display_mode_c> modes = listDisplayModes(adapter);
  // Stops the test on a wrong count, since the lines below index the list.
  ASSERT_EQ(3u, modes.size());
  EXPECT_EQ((::display_mode_c{800, 600, 32, 60}), modes[0]);
  EXPECT_EQ((::display_mode_c{1024, 768, 32, 60}), modes[1]);
  EXPECT_EQ((::display_mode_c{1024, 768, 32, 75}), modes[2]);
}

}  // namespace device_choice_cases
}  // namespace
