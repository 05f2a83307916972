#pragma once
// The visible edge of a level's play area: a wall shaped by a grey-scale height image, cut into at
// most 8 x 8 separately drawn pieces drawn with "fx/border.fx", whose "fade_out" parameter hides
// the pieces far from the camera.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/fs/load_limits.h"
#include "foundation/math/vector.h"
#include "game/mission/services/service_bridges.h"

class aggregate_c;
class geom_object_c;
class null_object_c;
namespace q7e {
class mesh_c;
}

// Writes a border's line of the level save: "ADDBORDER ", the image name quoted, the centre, the
// size and the texture name quoted, separated by spaces, and a newline.
void writeBorderLine(std::ostream& _out, const std::string& _image, const vec3_c& _centre, const vec3_c& _size,
                     const std::string& _texture);

class border_c : public level_border_c {
public:
  static constexpr const char* SHADER = "fx/border.fx";
  static constexpr const char* PIECE_NAME = "(borderorsomething%d %s %g %s)";
  // Below this width or depth no border is built.
  static constexpr float MIN_EXTENT = 10.0f;
  static constexpr int TILES = 8;
  // Pixels up to this value leave a hole.
  static constexpr int HOLE_LEVEL = 3;
  static constexpr float PROGRESS_STEP = 0.01f;
  // A border of a large image takes seconds on a busy machine: its build looks at the end request
  // at every tile it counts and every STOP_CHECK_ROWS rows it makes.
  static constexpr int STOP_CHECK_ROWS = 16;

  // Builds nothing when a name is empty or the size is below MIN_EXTENT on x or z; otherwise
  // loads the height image (throwing the file-system error when it cannot be read) and builds the
  // pieces. _centre.y is the height of a black pixel, _size.y the height of a white one above it.
  // A build stops with the loaders' closing error (LOAD_STOPPED_TEXT, naming the image) once the
  // game is told to end.
  // The pieces' memory (their meshes and the drawn copies of them) is charged to the budget of
  // decoded images before they are made, and given back when the pieces go; a border that does
  // not fit is refused with decoded_budget_error_c naming the image and the budget.
  border_c(const std::string& _image, const vec3_c& _centre, const vec3_c& _size, const std::string& _texture);
  ~border_c() override;
  border_c(const border_c&) = delete;
  border_c& operator=(const border_c&) = delete;

  const std::vector<std::unique_ptr<geom_object_c>>& getPieces() const { return pieces_; }
  const std::string& getImageName() const { return image_; }
  const vec3_c& getCentre() const { return centre_; }
  const vec3_c& getSize() const { return size_; }
  const std::string& getTextureName() const { return texture_; }

  // Adds every piece to the container; the pieces stay the border's.
  void addToScene(aggregate_c& _aggregate);
  // Sets or clears the visibility flag of every piece.
  void setVisible(bool _visible);
  // Removes every piece from a set the level keeps.
  template <class SET>
  void removeFromSet(SET& _set) const
  {
    for (const std::unique_ptr<geom_object_c>& piece : pieces_) _set.erase(piece.get());
  }
  // The per-frame step: every piece follows the time, and its "fade_out" parameter is set when its
  // centre is horizontally farther from the camera than (far / 2)^2 - width^2 allows.
  void fade(float _time, const vec3_c& _camera, float _far);
  void saveLine(std::ostream& _out) const;
  void clearPieces();
  // The bytes a piece of _vertices vertices and _indices indices is charged.
  static uint64_t chargeOfPiece(uint64_t _vertices, uint64_t _indices);
  uint64_t getCharge() const { return charge_.getBytes(); }

  // The level's view of the border.
  std::vector<entity_c*> getParts() const override;
  void addToScene(scene_c& _scene) override;
  void show(bool _shown) override { setVisible(_shown); }
  // Fades with view 0's camera (its world position and far clip distance).
  void update(entity_c* _camera, double _time) override;

private:
  void build();
  void addPiece(q7e::mesh_c&& _mesh);

  std::vector<std::unique_ptr<geom_object_c>> pieces_;
  std::string image_;
  vec3_c centre_{0, 0, 0};
  vec3_c size_{0, 0, 0};
  std::string texture_;
  decoded_charge_c charge_;
};
