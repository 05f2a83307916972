// Buffers, texture formats, levels and copies between surfaces.
#include <set>

#include "platform/d3d9/device_state.h"
#include "tests/platform/d3d9/device_fixture.h"

namespace d3d9_test {
namespace {

using resource_test = device_fixture_c;

// Byte i is _seed + i * 37, cut to 8 bits. Seed 5 gives 5, 42, 79 and so on. Since 37 is odd, 256
// consecutive bytes hold each value once before the sequence repeats, so shifted or swapped rows
// show up. The same seed gives the same bytes again, so a caller can rebuild the data instead of
// keeping it.
std::vector<uint8_t> pattern(size_t _bytes, uint8_t _seed) {
  std::vector<uint8_t> p(_bytes);
  for (size_t i = 0; i < _bytes; ++i) {
    p[i] = uint8_t(_seed + i * 37);
  }
  return p;
}

// Writes a level through a lock and reads it back through a read-only lock.
void roundTrip(texture_c* _texture, uint32_t _level, uint32_t _rowBytes, uint32_t _rows, const std::vector<uint8_t>& _data,
               std::vector<uint8_t>* _readBack) {
  // _data must hold _rowBytes * _rows bytes. A failed ASSERT leaves only this function, not the
  // calling test. The caller then compares against whatever _readBack holds, and an empty vector
  // makes that comparison fail too.
  locked_rect_c locked{};
  ASSERT_EQ(OK, _texture->LockRect(_level, &locked, nullptr, 0));
  ASSERT_GE(uint32_t(locked.Pitch), _rowBytes);
  for (uint32_t r = 0; r < _rows; ++r) {
    // Rows are copied one at a time because Pitch may be larger than _rowBytes. A single copy of
    // the whole block would then put later rows in the wrong place.
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + r * uint32_t(locked.Pitch), &_data[r * _rowBytes], _rowBytes);
  }
  ASSERT_EQ(OK, _texture->UnlockRect(_level));
  ASSERT_EQ(OK, _texture->LockRect(_level, &locked, nullptr, LOCK_READONLY));
  // The buffer is sized from the data written, so the caller's vector comparison covers both
  // length and content.
  _readBack->resize(_data.size());
  for (uint32_t r = 0; r < _rows; ++r) {
    std::memcpy(&(*_readBack)[r * _rowBytes], static_cast<uint8_t*>(locked.pBits) + r * uint32_t(locked.Pitch), _rowBytes);
  }
  ASSERT_EQ(OK, _texture->UnlockRect(_level));
}

// Each format gets a 16x8 texture with two levels. Level 0 goes through roundTrip and must come
// back byte for byte, and level 1 is only asked for its size. Where a format has codes that are
// equivalent or unused, the data is adjusted first so that an exact comparison is fair.
TEST_F(resource_test, TextureFormatsReadBackAsWritten) {
  struct case_c {
    format_e format;
    uint32_t blockBytes;  // per pixel, or per 4x4 block
    bool compressed;
  } cases[] = {
      {FMT_A8R8G8B8, 4, false}, {FMT_X8R8G8B8, 4, false}, {FMT_R5G6B5, 2, false}, {FMT_A1R5G5B5, 2, false},
      {FMT_A4R4G4B4, 2, false}, {FMT_L8, 1, false},       {FMT_A8, 1, false},     {FMT_A8L8, 2, false},
      {FMT_V8U8, 2, false},     {FMT_Q8W8V8U8, 4, false}, {FMT_DXT1, 8, true},    {FMT_DXT3, 16, true},
      {FMT_DXT5, 16, true},
  };
  for (const case_c& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << uint32_t(c.format));
    std::shared_ptr<texture_c> texture;
    ASSERT_EQ(OK, device->CreateTexture(16, 8, 2, 0, c.format, POOL_MANAGED, &texture));
    EXPECT_EQ(2u, texture->GetLevelCount());
    // For block formats a row is a row of 4x4 blocks: 16 pixels make 4 blocks and 8 lines make 2
    // block rows. FMT_DXT1 therefore has 4 * 8 = 32 bytes per row and 64 in all, while
    // FMT_A8R8G8B8 has 64 bytes per row and 512 in all.
    uint32_t rowBytes = c.compressed ? 4 * c.blockBytes : 16 * c.blockBytes;
    uint32_t rows = c.compressed ? 2 : 8;
    std::vector<uint8_t> data = pattern(size_t(rowBytes) * rows, uint8_t(c.format));
    // The pattern does contain 0x80: FMT_V8U8 takes 256 bytes here, so every byte value occurs
    // once. Replacing it keeps the result independent of which of the two equal codes a lock
    // returns.
    if (c.format == FMT_V8U8 || c.format == FMT_Q8W8V8U8) {
      for (uint8_t& b : data) {
        b = b == 0x80 ? 0x81 : b;  // -128 and -127 are the same signed value
      }
    }
    // The fourth byte of each pixel is the X channel, which carries no colour. It is written as
    // 0xFF, and the comparison expects 0xFF back.
    if (c.format == FMT_X8R8G8B8) {
      for (size_t i = 3; i < data.size(); i += 4) data[i] = 0xFF;
    }
    std::vector<uint8_t> back;
    roundTrip(texture.get(), 0, rowBytes, rows, data, &back);
    EXPECT_EQ(data, back);
    surface_desc_c desc{};
    // Level 1 halves both sides of the 16x8 level 0.
    ASSERT_EQ(OK, texture->GetLevelDesc(1, &desc));
    EXPECT_EQ(8u, desc.Width);
    EXPECT_EQ(4u, desc.Height);
  }
}

// Checks that a block-compressed texel reaches the screen as the right colour, not merely that its
// bytes survive a lock.
TEST_F(resource_test, CompressedTextureDecodesWhenDrawn) {
  std::shared_ptr<texture_c> texture;
  ASSERT_EQ(OK, device->CreateTexture(4, 4, 1, 0, FMT_DXT1, POOL_MANAGED, &texture));
  uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00};  // colour 0 red, colour 1 blue, all texels 0
  locked_rect_c locked{};
  ASSERT_EQ(OK, texture->LockRect(0, &locked, nullptr, 0));
  // A 4x4 level is one block, so there is a single row of 8 bytes and Pitch plays no part.
  std::memcpy(locked.pBits, block, 8);
  ASSERT_EQ(OK, texture->UnlockRect(0));
  screenState();
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  // The vertex colour is black and the stage selects the texture alone, so a red pixel can only
  // have come from the decoded block.
  drawRect(0, 0, 8, 8, argb(255, 0, 0, 0));
  EXPECT_EQ(argb(255, 255, 0, 0), pixel(3, 3));
}

// A software rasterizer keeps block-compressed textures decoded; what it draws and what a lock
// reads back must not tell the two stores apart. Pattern blocks hold both colour modes of DXT1
// (with its transparent texel), explicit and interpolated alpha; they are drawn point-sampled at
// their size, magnified with linear filtering and minified through linearly blended mip levels,
// over a colour that the alpha blends with.
TEST_F(resource_test, DecodedCompressedTexturesDrawAndReadBackAsCompressedOnes) {
  for (format_e format : {FMT_DXT1, FMT_DXT3, FMT_DXT5}) {
    SCOPED_TRACE(testing::Message() << "format " << uint32_t(format));
    const uint32_t blockBytes = format == FMT_DXT1 ? 8 : 16;
    // Indexed by the decode flag: drawn[0] is the frame from the compressed store, drawn[1] the
    // one from the decoded store.
    std::vector<uint32_t> drawn[2];
    for (bool decode : {false, true}) {
      SCOPED_TRACE(decode ? "decoded" : "compressed");
      // The mode is set before the texture is created, so creation, filling, drawing and reading
      // back all happen under the same setting.
      device->setCompressedDecoding(decode);
      std::shared_ptr<texture_c> texture;
      // A level count of 0 asks for the full chain. From 16x16 that is 16, 8, 4, 2 and 1, hence
      // the five levels expected next.
      ASSERT_EQ(OK, device->CreateTexture(16, 16, 0, 0, format, POOL_MANAGED, &texture));
      ASSERT_EQ(5u, texture->GetLevelCount());
      std::vector<std::vector<uint8_t>> levels;
      for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
        // Levels smaller than a block still occupy a whole one. The chain has 4, 2, 1, 1 and 1
        // blocks per side; at level 3 the division 2 / 4 gives 0, which std::max raises to 1.
        const uint32_t blocksWide = std::max(1u, (16u >> level) / 4), blocksHigh = blocksWide;
        const uint32_t rowBytes = blocksWide * blockBytes;
        // The seed depends on format and level but not on decode. Both passes therefore upload
        // identical blocks, while levels get different data, so using the wrong mip level changes
        // the picture.
        levels.push_back(pattern(size_t(rowBytes) * blocksHigh, uint8_t(format * 7 + level * 31)));
        locked_rect_c locked{};
        ASSERT_EQ(OK, texture->LockRect(level, &locked, nullptr, 0));
        for (uint32_t row = 0; row < blocksHigh; ++row) {
          std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(row) * uint32_t(locked.Pitch), &levels.back()[row * rowBytes],
                      rowBytes);
        }
        ASSERT_EQ(OK, texture->UnlockRect(level));
      }
      // Both passes must start from the same background, because the draws below blend with what
      // is already in the target.
      device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 40, 80, 120), 1.0f, 0);
      screenState();
      device->SetTexture(0, texture);
      device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
      device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
      device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
      device->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
      device->SetRenderState(RS_ALPHABLENDENABLE, 1);
      device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
      device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
      // Sixteen texels land on sixteen pixels. The half-pixel shift puts texel centres on pixel
      // centres. This draw has to come before the linear filters are set, or it would no longer
      // test point sampling.
      drawRect(-0.5f, -0.5f, 15.5f, 15.5f, argb(255, 255, 255, 255));
      device->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
      device->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
      device->SetSamplerState(0, SAMP_MIPFILTER, TEXF_LINEAR);
      // Stretches 16 texels over 48 by 40 pixels, a magnification of 3 across and 2.5 down.
      drawRect(16.0f, 0.0f, 64.0f, 40.0f, argb(255, 255, 255, 255));
      // Sixteen texels over 6 pixels is a reduction of about 2.67, whose base 2 logarithm is about
      // 1.4, so levels 1 and 2 are blended. The 3-pixel rectangle after it reduces by about 5.33,
      // which gives about 2.4 and blends levels 2 and 3.
      drawRect(0.0f, 44.0f, 6.0f, 50.0f, argb(255, 255, 255, 255));
      drawRect(8.0f, 44.0f, 11.0f, 47.0f, argb(255, 255, 255, 255));
      device->SetTexture(0, nullptr);
      drawn[decode] = readBackBuffer();
      // Even when the store is decoded, a read-only lock has to return the very blocks that were
      // written, at every level of the chain.
      for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
        locked_rect_c locked{};
        ASSERT_EQ(OK, texture->LockRect(level, &locked, nullptr, LOCK_READONLY));
        const uint32_t blocksWide = std::max(1u, (16u >> level) / 4);
        const uint32_t rowBytes = blocksWide * blockBytes;
        // blocksWide also serves as the number of block rows, because every level is square.
        for (uint32_t row = 0; row < blocksWide; ++row) {
          EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(locked.pBits) + size_t(row) * uint32_t(locked.Pitch),
                                   &levels[level][row * rowBytes], rowBytes))
              << "level " << level << " row " << row;
        }
        ASSERT_EQ(OK, texture->UnlockRect(level));
      }
    }
    // The frames are compared exactly, without tolerance, so even a rounding difference of one
    // step between the two stores fails.
    EXPECT_EQ(drawn[0], drawn[1]);
    // Guards against an empty success: two passes that drew nothing would also give equal frames.
    // Pixel 0 lies inside the first rectangle, so it must no longer hold the clear colour.
    EXPECT_NE(drawn[1][0], argb(255, 40, 80, 120));  // the texture was drawn
  }
}

// A single stored byte has to be spread over four channels. FMT_L8 repeats it in red, green and
// blue with alpha 255, while FMT_A8 puts it in alpha and leaves the colour black.
TEST_F(resource_test, LuminanceAndAlphaFormatsSampleBySwizzle) {
  struct case_c {
    format_e format;
    uint8_t value;
    uint32_t expected;
  } cases[] = {{FMT_L8, 100, argb(255, 100, 100, 100)}, {FMT_A8, 100, argb(100, 0, 0, 0)}};
  screenState();
  device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
  device->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
  for (const case_c& c : cases) {
    std::shared_ptr<texture_c> texture;
    ASSERT_EQ(OK, device->CreateTexture(1, 1, 1, 0, c.format, POOL_MANAGED, &texture));
    locked_rect_c locked{};
    ASSERT_EQ(OK, texture->LockRect(0, &locked, nullptr, 0));
    *static_cast<uint8_t*>(locked.pBits) = c.value;
    ASSERT_EQ(OK, texture->UnlockRect(0));
    device->SetTexture(0, texture);
    // The vertex colour is 0, so the 100 and the 255 in the expected values cannot come from the
    // vertices.
    drawRect(0, 0, 4, 4, 0);
    EXPECT_EQ(c.expected, pixel(1, 1));
  }
}

// Writes through the container and reads through another route where there is one: cube faces are
// filled with the cube's own lock and checked through their surfaces. The volume is filled whole
// and then read through a smaller box.
TEST_F(resource_test, CubeAndVolumeTexturesReadBackAsWritten) {
  std::shared_ptr<cube_texture_c> cube;
  // Level count 0 gives the full chain again: edges 8, 4, 2 and 1.
  ASSERT_EQ(OK, device->CreateCubeTexture(8, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &cube));
  EXPECT_EQ(4u, cube->GetLevelCount());
  for (uint32_t face = 0; face < 6; ++face) {
    // Level 1 of an 8-pixel cube is 4x4 pixels of 4 bytes, so 64 bytes in rows of 16. The seed
    // differs per face.
    auto data = pattern(4 * 4 * 4, uint8_t(face * 11));
    locked_rect_c locked{};
    ASSERT_EQ(OK, cube->LockRect(cube_face_e(face), 1, &locked, nullptr, 0));
    for (uint32_t r = 0; r < 4; ++r) std::memcpy(static_cast<uint8_t*>(locked.pBits) + r * uint32_t(locked.Pitch), &data[r * 16], 16);
    ASSERT_EQ(OK, cube->UnlockRect(cube_face_e(face), 1));
  }
  // Reading starts only after all six faces are written. A face stored over another would pass if
  // each were checked straight after its own write.
  for (uint32_t face = 0; face < 6; ++face) {
    auto data = pattern(4 * 4 * 4, uint8_t(face * 11));
    std::shared_ptr<surface_c> surface;
    ASSERT_EQ(OK, cube->GetCubeMapSurface(cube_face_e(face), 1, &surface));
    locked_rect_c locked{};
    ASSERT_EQ(OK, surface->LockRect(&locked, nullptr, LOCK_READONLY));
    for (uint32_t r = 0; r < 4; ++r) {
      EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(locked.pBits) + r * uint32_t(locked.Pitch), &data[r * 16], 16)) << "face " << face;
    }
    surface->UnlockRect();
  }

  std::shared_ptr<volume_texture_c> volume;
  ASSERT_EQ(OK, device->CreateVolumeTexture(4, 4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &volume));
  auto data = pattern(4 * 4 * 4 * 4, 5);
  locked_box_c box{};
  ASSERT_EQ(OK, volume->LockBox(0, &box, nullptr, 0));
  // The exact pitches matter because the whole volume is copied with one memcpy. A row is 4 pixels
  // * 4 bytes = 16 and a slice is 4 rows * 16 = 64, so there is no padding to skip.
  ASSERT_EQ(16, box.RowPitch);
  ASSERT_EQ(64, box.SlicePitch);
  std::memcpy(box.pBits, data.data(), data.size());
  ASSERT_EQ(OK, volume->UnlockBox(0));
  // The members are left, top, right, bottom, front and back, with the ends exclusive: columns 1
  // to 2, rows 1 to 2, slice 2 only.
  box_c part{1, 1, 3, 3, 2, 3};
  ASSERT_EQ(OK, volume->LockBox(0, &box, &part, LOCK_READONLY));
  // pBits must point at the corner of the box, not of the volume. That is byte 2 * 64 + 16 + 4 =
  // 148, and the 8 bytes compared are the two pixels of the box's first row.
  EXPECT_EQ(0, std::memcmp(box.pBits, &data[2 * 64 + 1 * 16 + 1 * 4], 8));
  ASSERT_EQ(OK, volume->UnlockBox(0));
}

// Each call has one argument or state out of order and must return ERR_INVALIDCALL. Valid calls in
// between set up the objects and show that a refusal leaves them usable.
TEST_F(resource_test, BadArgumentsAreRefused) {
  std::shared_ptr<texture_c> texture;
  // The three refusals are for the format, for a render target in a block-compressed format, and
  // for a width of zero.
  EXPECT_EQ(ERR_INVALIDCALL, device->CreateTexture(16, 16, 1, 0, FMT_P8, POOL_MANAGED, &texture));
  EXPECT_EQ(ERR_INVALIDCALL, device->CreateTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_DXT1, POOL_DEFAULT, &texture));
  EXPECT_EQ(ERR_INVALIDCALL, device->CreateTexture(0, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture));
  ASSERT_EQ(OK, device->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture));
  locked_rect_c locked{};
  // The right edge is 17 on a level 16 wide, one pixel too far. The rectangle is refused rather
  // than cut to fit.
  rect_c outside{8, 8, 17, 9};
  EXPECT_EQ(ERR_INVALIDCALL, texture->LockRect(0, &locked, &outside, 0));
  // The texture has one level, so index 1 is already past the end.
  EXPECT_EQ(ERR_INVALIDCALL, texture->LockRect(1, &locked, nullptr, 0));
  // Both locks above failed, so nothing is locked. A refused lock must not leave the level marked
  // as locked.
  EXPECT_EQ(ERR_INVALIDCALL, texture->UnlockRect(0));
  ASSERT_EQ(OK, texture->LockRect(0, &locked, nullptr, 0));
  // A level can be locked once at a time. The refused second lock must not disturb the first,
  // which still unlocks normally below.
  EXPECT_EQ(ERR_INVALIDCALL, texture->LockRect(0, &locked, nullptr, 0));
  EXPECT_EQ(OK, texture->UnlockRect(0));

  std::shared_ptr<vertex_buffer_c> buffer;
  ASSERT_EQ(OK, device->CreateVertexBuffer(64, USAGE_WRITEONLY, 0, POOL_MANAGED, &buffer));
  void* data = nullptr;
  // Bytes 60 to 67 would be needed from a buffer of 64. As with the texture, the failed lock
  // leaves nothing for Unlock to release.
  EXPECT_EQ(ERR_INVALIDCALL, buffer->Lock(60, 8, &data, 0));
  EXPECT_EQ(ERR_INVALIDCALL, buffer->Unlock());
  std::shared_ptr<index_buffer_c> indices;
  // An index buffer takes an index format, and a colour format is refused even though its size in
  // bytes would fit.
  EXPECT_EQ(ERR_INVALIDCALL, device->CreateIndexBuffer(64, 0, FMT_A8R8G8B8, POOL_MANAGED, &indices));
  vertex_element_c badStream[] = {{3, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0}, declEnd()};
  std::shared_ptr<vertex_declaration_c> declaration;
  EXPECT_EQ(ERR_INVALIDCALL, device->CreateVertexDeclaration(badStream, &declaration));
  EXPECT_EQ(ERR_INVALIDCALL, device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 3, 0, 1));  // no indices set
}

TEST_F(resource_test, StretchRectBetweenTargets) {
  std::shared_ptr<texture_c> small, large;
  ASSERT_EQ(OK, device->CreateTexture(2, 2, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &small));
  ASSERT_EQ(OK, device->CreateTexture(8, 8, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &large));
  std::shared_ptr<surface_c> smallSurface, largeSurface, back;
  small->GetSurfaceLevel(0, &smallSurface);
  large->GetSurfaceLevel(0, &largeSurface);
  // The back buffer is kept because it is also the target of the last copy, and it has to be bound
  // again at the end.
  device->GetRenderTarget(0, &back);
  // Paint the small target: left column red, right column blue.
  ASSERT_EQ(OK, device->SetRenderTarget(0, smallSurface));
  // Right and bottom are exclusive, so each rectangle is one column wide and two rows high.
  rect_c left{0, 0, 1, 2}, right{1, 0, 2, 2};
  device->Clear(1, &left, CLEAR_TARGET, argb(255, 255, 0, 0), 1.0f, 0);
  device->Clear(1, &right, CLEAR_TARGET, argb(255, 0, 0, 255), 1.0f, 0);

  // Each source texel becomes a 4x4 square. Columns 0 to 3 are red and 4 to 7 blue, so the checks
  // at columns 3 and 4 of the last row sit on either side of the seam.
  ASSERT_EQ(OK, device->StretchRect(smallSurface.get(), nullptr, largeSurface.get(), nullptr, TEXF_POINT));
  auto pixels = readSurface(largeSurface);
  EXPECT_EQ(argb(255, 255, 0, 0), pixels[0]);
  EXPECT_EQ(argb(255, 255, 0, 0), pixels[7 * 8 + 3]);
  EXPECT_EQ(argb(255, 0, 0, 255), pixels[7 * 8 + 4]);

  ASSERT_EQ(OK, device->StretchRect(smallSurface.get(), nullptr, largeSurface.get(), nullptr, TEXF_LINEAR));
  pixels = readSurface(largeSurface);
  EXPECT_EQ(argb(255, 255, 0, 0), pixels[0]);
  // The centre of column 3 falls at 3.5 / 4 = 0.875 in the source, between the texel centres 0.5
  // and 1.5, so it takes some blue. Column 4 mirrors it and keeps some red. Column 0 lies before
  // the first centre and stays pure red.
  EXPECT_GT(blue(pixels[3]), 0u);
  EXPECT_GT(red(pixels[4]), 0u);

  // A source rectangle into the back buffer, which is a target too.
  rect_c part{1, 0, 2, 1}, place{10, 20, 14, 24};
  ASSERT_EQ(OK, device->StretchRect(smallSurface.get(), &part, back.get(), &place, TEXF_POINT));
  auto backPixels = readBackBuffer();
  // The source is the single blue texel at the top right. It fills columns 10 to 13 and rows 20 to
  // 23, so row 24 must be untouched.
  EXPECT_EQ(argb(255, 0, 0, 255), backPixels[20 * width + 10]);
  EXPECT_EQ(argb(255, 0, 0, 255), backPixels[23 * width + 13]);
  EXPECT_NE(argb(255, 0, 0, 255), backPixels[24 * width + 13]);
  // A source rectangle larger than the 2x2 surface is an error and is not clipped.
  rect_c tooBig{0, 0, 3, 3};
  EXPECT_EQ(ERR_INVALIDCALL, device->StretchRect(smallSurface.get(), &tooBig, back.get(), nullptr, TEXF_POINT));
  device->SetRenderTarget(0, back);
}

// Draws into a texture, then stretches that texture over the back buffer, to prove that rendering
// and sampling agree on which row is the top.
TEST_F(resource_test, RenderToTextureThenSampleIt) {
  std::shared_ptr<texture_c> target;
  ASSERT_EQ(OK, device->CreateTexture(8, 8, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target));
  std::shared_ptr<surface_c> surface, back, depth;
  target->GetSurfaceLevel(0, &surface);
  device->GetRenderTarget(0, &back);
  device->SetRenderTarget(0, surface);
  device->SetDepthStencilSurface(nullptr);
  viewport_c v{};
  // Binding a target resets the viewport to that target's size, so the width is 8 without any call
  // to SetViewport.
  device->GetViewport(&v);
  EXPECT_EQ(8u, v.Width);
  screenState();
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 255, 0), 1.0f, 0);
  drawRect(0, 0, 8, 4, argb(255, 255, 0, 0));  // top half red
  // The texture stops being the render target before it is bound for sampling, as one surface must
  // not be read and written in the same draw.
  device->SetRenderTarget(0, back);
  device->SetTexture(0, target);
  device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  // Eight texels cover 64 pixels, so each is 8 pixels high. Row 10 falls in texel row 1, which is
  // red, and row 50 in texel row 6, which is green. A flipped image would swap them.
  drawRect(-0.5f, -0.5f, 63.5f, 63.5f, 0);
  EXPECT_EQ(argb(0, 255, 0, 0), pixel(10, 10) & 0xFFFFFF);  // the top of the target is the top of the texture
  EXPECT_EQ(argb(0, 0, 255, 0), pixel(10, 50) & 0xFFFFFF);
}

// All faces are cleared before the first is read, each with its own red value from 0 to 200 in
// steps of 40, so a clear that landed on the wrong face is found.
TEST_F(resource_test, CubeFacesAreRenderTargets) {
  std::shared_ptr<cube_texture_c> cube;
  ASSERT_EQ(OK, device->CreateCubeTexture(8, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &cube));
  std::shared_ptr<surface_c> back;
  device->GetRenderTarget(0, &back);
  for (uint32_t face = 0; face < 6; ++face) {
    std::shared_ptr<surface_c> surface;
    ASSERT_EQ(OK, cube->GetCubeMapSurface(cube_face_e(face), 0, &surface));
    ASSERT_EQ(OK, device->SetRenderTarget(0, surface));
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, face * 40, 0, 0), 1.0f, 0);
  }
  device->SetRenderTarget(0, back);
  for (uint32_t face = 0; face < 6; ++face) {
    std::shared_ptr<surface_c> surface;
    cube->GetCubeMapSurface(cube_face_e(face), 0, &surface);
    // Index 9 is column 1 of row 1 on a face 8 pixels wide.
    EXPECT_EQ(argb(255, face * 40, 0, 0), readSurface(surface)[9]) << "face " << face;
  }
}

// The member order must match FVF_XYZ | FVF_DIFFUSE, three floats followed by the packed colour.
// The tests pass the size of this struct as the stream stride.
struct position_vertex_c {
  float x, y, z;
  uint32_t colour;
};

TEST_F(resource_test, IndexedDrawWithBaseVertexAndStartIndex) {
  // With an identity projection the positions below are clip coordinates: x runs from -1 at the
  // left to 1 at the right, and y is 1 at the top.
  matrix_c identity = matrix_c::identity();
  device->SetTransform(TS_PROJECTION, &identity);
  screenState();
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  std::shared_ptr<vertex_buffer_c> vertices;
  ASSERT_EQ(OK, device->CreateVertexBuffer(8 * sizeof(position_vertex_c), USAGE_WRITEONLY | USAGE_DYNAMIC, 0, POOL_DEFAULT, &vertices));
  position_vertex_c* v = nullptr;
  // Offset 0 and size 0 lock the whole buffer.
  ASSERT_EQ(OK, vertices->Lock(0, 0, reinterpret_cast<void**>(&v), LOCK_DISCARD));
  // Vertices 4..7: the right half of the screen in green; 0..3 unused red.
  float quads[2][4][2] = {{{-1, 1}, {0, 1}, {-1, -1}, {0, -1}}, {{0, 1}, {1, 1}, {0, -1}, {1, -1}}};
  for (int q = 0; q < 2; ++q) {
    for (int i = 0; i < 4; ++i) {
      v[q * 4 + i] = position_vertex_c{quads[q][i][0], quads[q][i][1], 0.5f, q ? argb(255, 0, 255, 0) : argb(255, 255, 0, 0)};
    }
  }
  ASSERT_EQ(OK, vertices->Unlock());
  for (format_e format : {FMT_INDEX16, FMT_INDEX32}) {
    uint32_t size = format == FMT_INDEX16 ? 2 : 4;
    std::shared_ptr<index_buffer_c> indices;
    ASSERT_EQ(OK, device->CreateIndexBuffer(9 * size, 0, format, POOL_MANAGED, &indices));
    // The three leading 7s are there to be skipped by start index 3. The remaining six have base
    // vertex 4 added and become 4, 5, 6 and 6, 5, 7, the two triangles of the green quad.
    uint32_t list[9] = {7, 7, 7, 0, 1, 2, 2, 1, 3};
    uint8_t* data = nullptr;
    ASSERT_EQ(OK, indices->Lock(0, 0, reinterpret_cast<void**>(&data), 0));
    for (int i = 0; i < 9; ++i) {
      // The same list is stored in 2 or 4 bytes per index, so both formats must produce the same
      // picture.
      if (size == 2) {
        uint16_t s16 = uint16_t(list[i]);
        std::memcpy(data + i * 2, &s16, 2);
      } else {
        std::memcpy(data + i * 4, &list[i], 4);
      }
    }
    ASSERT_EQ(OK, indices->Unlock());
    device->SetIndices(indices);
    device->SetStreamSource(0, vertices, 0, sizeof(position_vertex_c));
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    // The arguments after the type are base vertex 4, lowest index 0, 4 vertices, start index 3
    // and 2 triangles. They read indices 3 to 8, exactly to the end of the buffer.
    ASSERT_EQ(OK, device->DrawIndexedPrimitive(PT_TRIANGLELIST, 4, 0, 4, 3, 2));
    auto pixels = readBackBuffer();
    // If the base vertex were ignored, the red quad would cover this pixel in the left half.
    EXPECT_EQ(argb(255, 0, 0, 0), pixels[32 * width + 10]);
    EXPECT_EQ(argb(255, 0, 255, 0), pixels[32 * width + 50]);
  }
  // Ranges past the end of the vertex buffer are refused.
  EXPECT_EQ(ERR_INVALIDCALL, device->DrawIndexedPrimitive(PT_TRIANGLELIST, 5, 0, 4, 3, 2));
  // Two strip triangles need 4 vertices. From 6 that means 6 to 9, but the buffer ends at 7.
  // Starting at 4, as in the next call, uses 4 to 7 and just fits.
  EXPECT_EQ(ERR_INVALIDCALL, device->DrawPrimitive(PT_TRIANGLESTRIP, 6, 2));
  EXPECT_EQ(OK, device->DrawPrimitive(PT_TRIANGLESTRIP, 4, 2));
}

// Buffer names are made in batches: buffers made across the end of a batch each get a name of
// their own, and the last of them draws its own vertices.
TEST_F(resource_test, BuffersAcrossBatchesOfNamesDrawTheirOwnData) {
  matrix_c identity = matrix_c::identity();
  device->SetTransform(TS_PROJECTION, &identity);
  screenState();
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  // One more than two full batches, so the names cannot all come from a single batch. The vector
  // keeps every buffer alive, so no name is freed for reuse during the loop.
  std::vector<std::shared_ptr<vertex_buffer_c>> buffers(2 * BUFFER_NAMES_AT_ONCE + 1);
  std::set<uint32_t> names;
  for (size_t i = 0; i < buffers.size(); ++i) {
    ASSERT_EQ(OK, device->CreateVertexBuffer(4 * sizeof(position_vertex_c), USAGE_WRITEONLY, 0, POOL_MANAGED, &buffers[i]));
    position_vertex_c* v = nullptr;
    ASSERT_EQ(OK, buffers[i]->Lock(0, 0, reinterpret_cast<void**>(&v), 0));
    // Every buffer covers the left half in red but the last, which covers the right half in green.
    const bool last = i + 1 == buffers.size();
    const float x0 = last ? 0.0f : -1.0f, x1 = last ? 1.0f : 0.0f;
    const uint32_t colour = last ? argb(255, 0, 255, 0) : argb(255, 255, 0, 0);
    // Triangle strip order: top left, top right, bottom left, bottom right.
    const float corners[4][2] = {{x0, 1}, {x1, 1}, {x0, -1}, {x1, -1}};
    for (int c = 0; c < 4; ++c) v[c] = position_vertex_c{corners[c][0], corners[c][1], 0.5f, colour};
    ASSERT_EQ(OK, buffers[i]->Unlock());
    EXPECT_NE(0u, buffers[i]->getName());
    names.insert(buffers[i]->getName());
  }
  // The set drops repeated names, so equal sizes mean that no two buffers share one.
  EXPECT_EQ(buffers.size(), names.size());
  device->SetStreamSource(0, buffers.back(), 0, sizeof(position_vertex_c));
  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  ASSERT_EQ(OK, device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2));
  auto pixels = readBackBuffer();
  // Red here would mean that the draw used the vertices of one of the other buffers.
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[32 * width + 10]);
  EXPECT_EQ(argb(255, 0, 255, 0), pixels[32 * width + 50]);
}

}  // namespace
}  // namespace d3d9_test

namespace d3d9_test {
namespace {

using lifetime_test = device_fixture_c;

// The checks end before the teardown: what is tested is that the resources can be released after
// the device without a crash.
TEST_F(lifetime_test, ResourcesOutlivingTheirDeviceAreInert) {
  std::shared_ptr<texture_c> texture;
  std::shared_ptr<vertex_buffer_c> buffer;
  std::shared_ptr<surface_c> level;
  ASSERT_EQ(OK, device->CreateTexture(4, 4, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &texture));
  ASSERT_EQ(OK, device->CreateVertexBuffer(64, 0, 0, POOL_DEFAULT, &buffer));
  ASSERT_EQ(OK, texture->GetSurfaceLevel(0, &level));
  // Leaves the texture bound, so the device is torn down while a stage still refers to it.
  device->SetTexture(0, texture);
  device.reset();
  // The surface goes before the texture it belongs to, and all three are released when the device
  // is already gone.
  level.reset();
  texture.reset();
  buffer.reset();
}

}  // namespace
}  // namespace d3d9_test
