// The dials of the demo fighter's heads-up model (hud/demo_fighter_hud.scn, written by the build):
// every mark, figure and caption dot of a dial lies on its face with room to spare, and a caption
// stands apart from the figures around it by more than the gap between two letters of a word, so
// "ALT" does not read as one word with the figure under it. Every dial has figures and a caption;
// a caption on the face stands in front of the dial's hands, which would hide it where they lie over
// it, 0.196 of the face's half high and centred 0.32 of it below the centre. The small ammunition
// dials have theirs under the face instead, in dots no smaller than those of the "AMMO" word over
// them (on their faces they were a pixel a dot), each under its own dial and clear of every face, of
// the other caption and of the "AMMO" word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/geometry_source.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

constexpr const char* HUD = "hud/demo_fighter_hud.scn";

struct square_s {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  void add(float _x, float _y)
  {
    x0 = std::min(x0, _x), y0 = std::min(y0, _y), x1 = std::max(x1, _x), y1 = std::max(y1, _y);
  }
  float size() const { return x1 - x0; }
};

// The boxes of a box model in the order they were built: every box is the same number of
// vertices, the positions of the model's first mesh.
std::vector<square_s> boxesOf(const geom_object_c& _object, size_t _perBox)
{
  std::vector<square_s> boxes;
  const q7e::mesh_c& mesh = *_object.getModel(0)->getGeometrySource().getMeshes()[0];
  for (size_t i = 0; i + _perBox <= mesh.positions.size(); i += _perBox) {
    square_s box;
    for (size_t k = i; k < i + _perBox; ++k) box.add(mesh.positions[k].x, mesh.positions[k].y);
    boxes.push_back(box);
  }
  return boxes;
}

const geom_object_c* named(const scene_c& _scene, const std::string& _name)
{
  for (int i = 0; i < _scene.countObjects(); ++i)
    if (_scene.getObject(i)->getName() == _name) return dynamic_cast<const geom_object_c*>(_scene.getObject(i));
  return nullptr;
}

// The nearest and farthest depth of a model's vertices in the scene (the node's translation added);
// with _most the vertices of the boxes no larger than that, else all of them.
std::pair<float, float> depthOf(const geom_object_c& _object, size_t _perBox, float _most = 1e30f)
{
  float nearest = 1e30f, farthest = -1e30f;
  const q7e::mesh_c& mesh = *_object.getModel(0)->getGeometrySource().getMeshes()[0];
  const std::vector<square_s> boxes = boxesOf(_object, _perBox);
  for (size_t b = 0; b < boxes.size(); ++b) {
    if (boxes[b].size() > _most) continue;
    for (size_t k = b * _perBox; k < (b + 1) * _perBox; ++k) {
      nearest = std::min(nearest, mesh.positions[k].z + _object.getTranslation().z);
      farthest = std::max(farthest, mesh.positions[k].z + _object.getTranslation().z);
    }
  }
  return {nearest, farthest};
}

float gap(const square_s& _a, const square_s& _b)
{
  const float dx = std::max({0.0f, _a.x0 - _b.x1, _b.x0 - _a.x1});
  const float dy = std::max({0.0f, _a.y0 - _b.y1, _b.y0 - _a.y1});
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

TEST(hud_dials_test, MarksFiguresAndCaptionsStayOnTheFaceAndApart)
{
  std::ifstream in(std::string(VO_GAME_DATA_DIR) + "/" + HUD, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u) << "the build writes " << HUD;
  memory_fs_c fs;
  fs.files["hud\\demo_fighter_hud.scn"] = bytes;
  std::unique_ptr<scene_c> hud(loadObjectFile<scene_c>(HUD, &fs));
  ASSERT_NE(hud, nullptr);
  // A box model's box: the vertices of one dot of the face, which is a single box.
  const geom_object_c* speedFace = named(*hud, "face_speed");
  ASSERT_NE(speedFace, nullptr);
  const size_t perBox = speedFace->getModel(0)->getGeometrySource().getMeshes()[0]->positions.size();
  ASSERT_GT(perBox, 0u);

  const struct {
    const char* dial;
    std::vector<const char*> hands;
    bool captionUnder;
  } dials[] = {{"speed", {}, false},  // its needle sweeps the top three quarters, never over the caption
               {"altitude", {"altitude_fine", "altitude_coarse"}, false},
               {"ammo_tens", {"ammo_tens"}, true},
               {"ammo_units", {"ammo_units"}, true}};
  std::vector<square_s> allFaces, underCaptions;
  for (const auto& d : dials) {
    const geom_object_c* face = named(*hud, std::string("face_") + d.dial);
    ASSERT_NE(face, nullptr) << d.dial;
    for (const square_s& b : boxesOf(*face, perBox)) allFaces.push_back(b);
  }
  const geom_object_c* ammoWord = named(*hud, "ammo_caption");
  ASSERT_NE(ammoWord, nullptr);
  const std::vector<square_s> ammoDots = boxesOf(*ammoWord, perBox);
  ASSERT_FALSE(ammoDots.empty());
  for (const auto& d : dials) {
    const char* dial = d.dial;
    SCOPED_TRACE(dial);
    const geom_object_c* face = named(*hud, std::string("face_") + dial);
    const geom_object_c* marks = named(*hud, std::string("marks_") + dial);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(marks, nullptr);
    const std::vector<square_s> faces = boxesOf(*face, perBox);
    ASSERT_EQ(faces.size(), 1u);
    const square_s& f = faces[0];
    const float half = f.size() / 2;
    // Everything a twentieth of the face's half inside its edge.
    const float margin = 0.05f * half;
    const std::vector<square_s> boxes = boxesOf(*marks, perBox);
    ASSERT_FALSE(boxes.empty());
    for (const square_s& b : boxes) {
      EXPECT_GE(b.x0, f.x0 + margin);
      EXPECT_LE(b.x1, f.x1 - margin);
      EXPECT_GE(b.y0, f.y0 + margin);
      EXPECT_LE(b.y1, f.y1 - margin);
    }
    // The dots by size: a caption's on the face are the smallest, the figures' next, the marks the
    // largest; a face with its caption under it has only figures and marks.
    float smallest = 1e30f, largest = 0.0f;
    for (const square_s& b : boxes) smallest = std::min(smallest, b.size()), largest = std::max(largest, b.size());
    std::vector<square_s> caption, figures;
    float figureDot = 0.0f;
    for (const square_s& b : boxes) {
      if (!d.captionUnder && b.size() < smallest * 1.01f) {
        caption.push_back(b);
      } else if (b.size() < largest * 0.99f) {
        figures.push_back(b);
        figureDot = b.size();
      }
    }
    ASSERT_FALSE(figures.empty());
    if (d.captionUnder) {
      // No caption on the face as well: the face's dots besides the marks are the figures', one size.
      float smallestFigure = 1e30f;
      for (const square_s& g : figures) smallestFigure = std::min(smallestFigure, g.size());
      for (const square_s& g : figures) EXPECT_LT(g.size(), smallestFigure * 1.01f) << "two sizes of dots on the face";
      const geom_object_c* under = named(*hud, std::string("caption_") + dial);
      ASSERT_NE(under, nullptr);
      caption = boxesOf(*under, perBox);
      ASSERT_FALSE(caption.empty());
      const float captionDot = caption[0].size();
      // As large as the "AMMO" word's dots, twice the figures' (the figures are a pixel and a half a
      // dot at 1024 x 768, the least that reads).
      EXPECT_GE(captionDot, ammoDots[0].size() * 0.99f);
      EXPECT_GT(captionDot, 2 * figureDot);
      for (const square_s& c : caption) {
        // Under its own face, within its width, and further than a dot from every face and from
        // the "AMMO" word.
        EXPECT_LT(c.y1, f.y0 - captionDot);
        EXPECT_GE(c.x0, f.x0);
        EXPECT_LE(c.x1, f.x1);
        for (const square_s& other : allFaces) EXPECT_GT(gap(c, other), captionDot);
        for (const square_s& a : ammoDots) EXPECT_GT(gap(c, a), captionDot);
        // Two captions stand further apart than two letters of one word.
        for (const square_s& o : underCaptions) EXPECT_GT(gap(c, o), 2 * captionDot);
      }
      for (const square_s& c : caption) underCaptions.push_back(c);
    }
    // A caption on the face: its farthest dot is nearer the camera (at the origin, looking along
    // +z) than the nearest point of every hand.
    const float captionFarthest = depthOf(*marks, perBox, smallest * 1.01f).second;
    for (const char* hand : d.hands) {
      const geom_object_c* needle = named(*hud, hand);
      ASSERT_NE(needle, nullptr) << hand;
      if (!d.captionUnder) EXPECT_LT(captionFarthest, depthOf(*needle, perBox).first) << hand;
    }
    float nearest = 1e30f;
    for (const square_s& c : caption)
      for (const square_s& g : figures) nearest = std::min(nearest, gap(c, g));
    // Letters of a figure stand one dot apart; the caption stands further from every figure.
    EXPECT_GT(nearest, figureDot);
    // No figure touches a mark, and the caption lies below the centre.
    float nearestMark = 1e30f;
    for (const square_s& m : boxes) {
      if (m.size() < largest * 0.99f) continue;
      for (const square_s& g : figures) nearestMark = std::min(nearestMark, gap(m, g));
    }
    EXPECT_GT(nearestMark, 0.0f);
    const float centreY = (f.y0 + f.y1) / 2;
    for (const square_s& c : caption) EXPECT_LT(c.y1, centreY);
    if (!d.captionUnder) {
      // Its letters are seven dots of 0.028 of the face's half high, 0.196 of it, and centred 0.32
      // of it below the face's centre.
      square_s extent;
      for (const square_s& c : caption) extent.add(c.x0, c.y0), extent.add(c.x1, c.y1);
      EXPECT_NEAR(0.196f * half, extent.y1 - extent.y0, 0.002f * half);
      EXPECT_NEAR(centreY - 0.32f * half, (extent.y0 + extent.y1) / 2, 0.002f * half);
    }
  }
}

namespace {

std::unique_ptr<scene_c> loadHud()
{
  std::ifstream in(std::string(VO_GAME_DATA_DIR) + "/" + HUD, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  memory_fs_c fs;
  fs.files["hud\\demo_fighter_hud.scn"] = bytes;
  return std::unique_ptr<scene_c>(loadObjectFile<scene_c>(HUD, &fs));
}

}  // namespace

// Every needle runs from its dial's centre outward: what lies on the other side of the centre is
// its hub, reaching no further than the needle is wide, never a tail a player could read as the
// needle's point (on the small ammunition dials a tail half the needle's length made 1 read as 6).
// The words written beside the dials, where the sky shows behind them ("AMMO", "X10", "X1" and
// the secondary weapon's word), stand on a plate of the faces' colour behind them that covers them
// with a dot to spare.
TEST(hud_dials_test, NeedlesRunFromTheCentreAndWordsBesideTheDialsStandOnPlates)
{
  const std::unique_ptr<scene_c> hud = loadHud();
  ASSERT_NE(hud, nullptr) << "the build writes " << HUD;
  const geom_object_c* speedFace = named(*hud, "face_speed");
  ASSERT_NE(speedFace, nullptr);
  const size_t perBox = speedFace->getModel(0)->getGeometrySource().getMeshes()[0]->positions.size();

  for (const char* name : {"speed", "altitude_fine", "altitude_coarse", "ammo_tens", "ammo_units"}) {
    SCOPED_TRACE(name);
    const geom_object_c* needle = named(*hud, name);
    ASSERT_NE(needle, nullptr);
    square_s extent;
    float width = 1e30f;
    for (const square_s& b : boxesOf(*needle, perBox)) {
      extent.add(b.x0, b.y0), extent.add(b.x1, b.y1);
      width = std::min(width, b.x1 - b.x0);
    }
    // At time 0 a needle points straight up from the node's place, the dial's centre.
    EXPECT_LE(-extent.y0, width * 1.01f);
    EXPECT_GE(extent.y1, 2 * width);
  }

  const color_c face = speedFace->getSurface(0)->getLuminosity();
  for (const char* word :
       {"ammo_caption", "caption_ammo_tens", "caption_ammo_units", "missile_selected", "bomb_selected", "torpedo_selected"}) {
    SCOPED_TRACE(word);
    const geom_object_c* text = named(*hud, word);
    ASSERT_NE(text, nullptr);
    const std::vector<square_s> dots = boxesOf(*text, perBox);
    ASSERT_FALSE(dots.empty());
    const float dot = dots[0].size();
    const bool weapon = std::string(word).find("_selected") != std::string::npos;
    const std::string plateName = std::string("backing_") + (weapon ? "weapon" : word);
    const geom_object_c* plate = named(*hud, plateName);
    ASSERT_NE(plate, nullptr) << plateName;
    const color_c colour = plate->getSurface(0)->getLuminosity();
    EXPECT_EQ(colour.r, face.r);
    EXPECT_EQ(colour.g, face.g);
    EXPECT_EQ(colour.b, face.b);
    const std::vector<square_s> plates = boxesOf(*plate, perBox);
    ASSERT_EQ(plates.size(), 1u);
    for (const square_s& d : dots) {
      EXPECT_LE(plates[0].x0, d.x0 - dot * 0.99f);
      EXPECT_GE(plates[0].x1, d.x1 + dot * 0.99f);
      EXPECT_LE(plates[0].y0, d.y0 - dot * 0.99f);
      EXPECT_GE(plates[0].y1, d.y1 + dot * 0.99f);
    }
    // Behind the word, seen from the camera at the origin looking along +z.
    EXPECT_GT(depthOf(*plate, perBox).first, depthOf(*text, perBox).second);
  }
}
