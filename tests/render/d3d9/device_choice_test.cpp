// The choices of device creation against made-up adapters.
#include <gtest/gtest.h>

#include "render/d3d9/device_choice.h"
#include "tests/render/d3d9/fake_device.h"

namespace {
namespace device_choice_cases {

using namespace d3d9;

TEST(device_settings, PreferencePairs) {
  device_settings_c s;
  s.setFlag(device_settings_c::DEPTH_DEEP, true);
  EXPECT_EQ(1, s.getDepthPreference());
  s.setFlag(device_settings_c::DEPTH_SHALLOW, true);  // both set: neither
  EXPECT_EQ(0, s.getDepthPreference());
  EXPECT_EQ(0u, s.flags);
  s.setMultisampleLevel(-2);
  EXPECT_EQ(-1, s.getMultisamplePreference());
  s.setMultisampleLevel(3);
  EXPECT_EQ(1, s.getMultisamplePreference());
  s.setMultisampleLevel(0);
  EXPECT_EQ(0, s.getMultisamplePreference());
}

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
  caps.MaxActiveLights = 4;
  choice = device_choice_c{2, true, true};
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
  EXPECT_EQ(0, choice.mode);

  // Vertical sync follows the intervals on offer.
  caps = d3d9_fake::fullCaps();
  caps.PresentationIntervals = PRESENT_INTERVAL_IMMEDIATE;
  choice = device_choice_c{2, true, true};
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
  EXPECT_FALSE(choice.vsync);
  caps.PresentationIntervals = PRESENT_INTERVAL_ONE;
  choice = device_choice_c{2, false, true};
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
  EXPECT_TRUE(choice.vsync);
  choice = device_choice_c{2, true, true};
  EXPECT_FALSE(checkDeviceCaps(caps, false, choice));
  EXPECT_TRUE(checkDeviceCaps(caps, true, choice));  // performance analysis skips the intervals

  caps = d3d9_fake::fullCaps();
  caps.StencilCaps = STENCILCAPS_KEEP;
  choice = device_choice_c{2, false, true};
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
  EXPECT_FALSE(choice.stencil);

  // Required capabilities and dynamic textures.
  const struct {
    const char* what;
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
    choice = device_choice_c{2, false, false};
    EXPECT_FALSE(checkDeviceCaps(caps, false, choice)) << s.what;
  }
  caps = d3d9_fake::fullCaps();
  caps.TextureCaps |= PTEXTURECAPS_POW2 | PTEXTURECAPS_NONPOW2CONDITIONAL;
  EXPECT_TRUE(checkDeviceCaps(caps, false, choice));
}

TEST(device_choice, DepthFormats) {
  d3d9_fake::table_adapter_c adapter;
  EXPECT_EQ(FMT_A8R8G8B8, backBufferFormat(FMT_X8R8G8B8));
  EXPECT_EQ(FMT_R5G6B5, backBufferFormat(FMT_R5G6B5));

  bool stencil = true;
  EXPECT_EQ(FMT_D24S8, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_A8R8G8B8, 0, stencil));
  EXPECT_TRUE(stencil);

  // Without stencil formats the stencil is dropped and the plain list tried.
  adapter.depthFormats = {FMT_D16, FMT_D24X8, FMT_D32};
  EXPECT_EQ(FMT_D32, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_A8R8G8B8, 0, stencil));
  EXPECT_FALSE(stencil);
  adapter.depthFormats = {FMT_D24X4S4, FMT_D16};
  stencil = true;
  EXPECT_EQ(FMT_D24X4S4, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_A8R8G8B8, 0, stencil));

  const struct {
    format_e display;
    int preference;
    format_e expected;
  } order[] = {{FMT_R5G6B5, 0, FMT_D16}, {FMT_X8R8G8B8, 0, FMT_D32}, {FMT_X8R8G8B8, -1, FMT_D16},
               {FMT_R5G6B5, 1, FMT_D32}};
  adapter.depthFormats = {FMT_D16, FMT_D24X8, FMT_D32};
  for (const auto& o : order) {
    stencil = false;
    EXPECT_EQ(o.expected, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, o.display, backBufferFormat(o.display), o.preference, stencil));
  }
  adapter.depthFormats = {FMT_D24X8};
  EXPECT_EQ(FMT_D24X8, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, 0, stencil));
  adapter.depthFormats = {};
  EXPECT_EQ(FMT_UNKNOWN, chooseDepthFormat(adapter, 0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, 0, stencil));
}

TEST(device_choice, TextureProbe) {
  d3d9_fake::table_adapter_c adapter;
  EXPECT_EQ(FMT_L8, probeTextureFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8));
  adapter.textureFormats = {FMT_A8R8G8B8, FMT_P8};
  EXPECT_EQ(FMT_P8, probeTextureFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8));
  adapter.textureFormats = {};
  EXPECT_EQ(FMT_UNKNOWN, probeTextureFormat(adapter, 0, DEVTYPE_HAL, FMT_X8R8G8B8));
}

TEST(device_choice, MultisampleQuality) {
  d3d9_fake::table_adapter_c adapter;
  const struct {
    std::map<uint32_t, uint32_t> offered;
    int preference;
    uint32_t type, quality;
  } cases[] = {
      {{{MULTISAMPLE_NONMASKABLE, 5}}, 1, MULTISAMPLE_NONMASKABLE, 4},
      {{{MULTISAMPLE_NONMASKABLE, 5}}, 0, MULTISAMPLE_NONMASKABLE, 2},
      {{{MULTISAMPLE_NONMASKABLE, 5}}, -1, MULTISAMPLE_NONMASKABLE, 0},
      {{{MULTISAMPLE_NONMASKABLE, 1}}, 1, MULTISAMPLE_NONMASKABLE, 0},
      {{{MULTISAMPLE_NONMASKABLE, 0}, {4, 1}}, 1, MULTISAMPLE_NONE, 0},
      {{{4, 1}, {2, 1}}, 1, 4, 0},
      {{{4, 1}, {2, 1}}, 0, 2, 0},
      {{{3, 1}}, -1, MULTISAMPLE_NONE, 0},
      {{}, 1, MULTISAMPLE_NONE, 0},
  };
  for (const auto& c : cases) {
    adapter.multisampleQuality = c.offered;
    const multisample_choice_c m = chooseMultisample(adapter, 0, DEVTYPE_HAL, FMT_A8R8G8B8, FMT_D24S8, true, c.preference);
    EXPECT_EQ(c.type, m.type) << c.preference;
    EXPECT_EQ(c.quality, m.quality) << c.preference;
  }
}

TEST(device_choice, DisplayModesSortedWithoutRepeats) {
  d3d9_fake::table_adapter_c adapter;
  adapter.modes = {{1024, 768, 75, FMT_X8R8G8B8}, {800, 600, 60, FMT_X8R8G8B8}, {1024, 768, 60, FMT_X8R8G8B8},
                   {1024, 768, 75, FMT_X8R8G8B8}, {1024, 768, 60, FMT_X8R8G8B8}};
  const std::vector<::display_mode_c> modes = listDisplayModes(adapter);
  ASSERT_EQ(3u, modes.size());
  EXPECT_EQ((::display_mode_c{800, 600, 32, 60}), modes[0]);
  EXPECT_EQ((::display_mode_c{1024, 768, 32, 60}), modes[1]);
  EXPECT_EQ((::display_mode_c{1024, 768, 32, 75}), modes[2]);
}

}  // namespace device_choice_cases
}  // namespace
