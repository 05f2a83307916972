#pragma once
// Texture maps: where a texture comes from and how it is sampled. The base map yields no texture;
// a still map holds one image file, a render target is drawn into by the renderer, and a sequence
// map picks one of several images by time. A map belongs to at most one holder (attached flag).

#include <boost/shared_ptr.hpp>
#include <vector>

#include "foundation/math/matrix.h"
#include "render/image/format.h"
#include "render/resource_source.h"
#include "render/resources.h"
#include "scene/object_stream.h"

// The misuse reported when an attached map is deleted.
extern const char* const MAP_DESTRUCTOR_ERROR;  // "map_c::~map_c()"
// A map read from a stream as held by two holders (or twice by one).
extern const char* const SHARED_MAP_ERROR;      // "Map held twice in object stream"

class map_c : public stream_object_c {
 public:
  // Texture-coordinate sets 0..7.
  static constexpr int MAX_COORDINATE_SETS = 8;

  map_c();
  // Every field but the attached flag, which is clear in the copy.
  map_c(const map_c& _other);
  map_c& operator=(const map_c&) = delete;
  ~map_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "map_c"; }
  uint32_t getClassId() const override { return fourCC("MAP "); }
  map_c* clone() const override { return new map_c(*this); }

  // The source of the texture at the time; the shared empty source here.
  virtual const texture_source_c& getSource(float _time) const;
  // The texture at the time, or null; none here.
  virtual texture_res_c* getTexture(float _time);
  virtual void uploadResources() {}
  virtual void freeResources() {}

  bool isAttached() const { return attached_; }
  void setAttached(bool _attached) { attached_ = _attached; }

  int getTextureCoordinateSet() const { return coordinateSet_; }
  // Values outside 0..7 are stored as 0.
  void setTextureCoordinateSet(int _index);
  // The transformation when enabled, else null.
  const mat4x3_c* getTransformation() const { return transformEnabled_ ? &transform_ : nullptr; }
  // A matrix is stored and enabled unless it is the identity; null resets to the disabled identity.
  void setTransformation(const mat4x3_c* _matrix);
  bool isWrapping() const { return wrap_; }
  void setWrapping(bool _wrap) { wrap_ = _wrap; }
  bool isLinearFiltering() const { return linear_; }
  void setLinearFiltering(bool _linear) { linear_ = _linear; }
  bool isMipmapping() const { return mipmapping_; }
  void setMipmapping(bool _mipmapping) { mipmapping_ = _mipmapping; }
  int getBlendMode() const { return blendMode_; }
  void setBlendMode(int _mode) { blendMode_ = _mode; }

  // Called by a holder reading its reference from a stream: false when another reference took the
  // map already. The map counts as attached from then on.
  bool claimForStream();
  void dropStreamLinks() override { attached_ = false; }

  // The shared source with no name and no image.
  static const texture_source_c& getEmptySource();

 private:
  bool attached_ = false;
  int coordinateSet_ = 0;
  mat4x3_c transform_;
  bool transformEnabled_ = false;
  bool wrap_ = true;
  bool linear_ = true;
  bool mipmapping_ = true;
  int blendMode_ = 0;
  bool streamClaimed_ = false;
};

class still_map_c : public map_c {
 public:
  still_map_c() = default;
  // Takes over the source's name and shared image. Dynamic maps make a private texture.
  explicit still_map_c(const texture_source_c& _source, bool _dynamic = false);
  // Not dynamic: shares the texture. Dynamic: a private copy of the image and no texture.
  still_map_c(const still_map_c& _other);

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "still_map_c"; }
  uint32_t getClassId() const override { return fourCC("STIL"); }
  still_map_c* clone() const override { return new still_map_c(*this); }

  const texture_source_c& getSource(float _time = 0.0f) const override { return source_; }
  // Uploads, then refreshes the texture from its image while a refresh is pending.
  texture_res_c* getTexture(float _time = 0.0f) override;
  // Drops a texture of another renderer; makes one from the current renderer when there is none.
  // A map that is not dynamic and has neither a file name nor pixels makes none (getTexture gives
  // null), rather than a texture of no image.
  void uploadResources() override;
  void freeResources() override { texture_.reset(); }

  bool isDynamic() const { return dynamic_; }
  bool isRefreshPending() const { return refreshPending_; }
  // The next getTexture rebuilds the texture from the image (until the rebuild succeeds).
  void requestRefresh() { refreshPending_ = true; }

 private:
  texture_source_c source_;
  boost::shared_ptr<texture_res_c> texture_;
  bool dynamic_ = false;
  bool refreshPending_ = false;
};

class render_target_c : public map_c {
 public:
  // A blank image of the size and format; negative bit counts are stored as 0.
  render_target_c(int _width, int _height, format_e _format, int _depthBits, int _stencilBits);
  // A copy of the blank image and the bit counts; no resources.
  render_target_c(const render_target_c& _other);

  // The map body alone.
  const char* getClassName() const override { return "render_target_c"; }
  uint32_t getClassId() const override { return fourCC("RTGT"); }
  render_target_c* clone() const override { return new render_target_c(*this); }

  const texture_source_c& getSource(float _time = 0.0f) const override { return source_; }
  texture_res_c* getTexture(float _time = 0.0f) override;
  // The depth and stencil surface; null when both bit counts are 0.
  texture_res_c* getDepthSurface();
  void uploadResources() override;
  void freeResources() override;

  int getDepthBits() const { return depthBits_; }
  int getStencilBits() const { return stencilBits_; }

 private:
  texture_source_c source_;
  int depthBits_ = 0;
  int stencilBits_ = 0;
  boost::shared_ptr<texture_res_c> color_;
  boost::shared_ptr<texture_res_c> depth_;
};

class sequent_map_c : public map_c {
 public:
  sequent_map_c() = default;
  explicit sequent_map_c(const std::vector<texture_source_c>& _frames) : frames_(_frames) {}
  sequent_map_c(const sequent_map_c& _other) = default;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "sequent_map_c"; }
  uint32_t getClassId() const override { return fourCC("SQNT"); }
  sequent_map_c* clone() const override { return new sequent_map_c(*this); }

  // The frame at the time's index; the shared empty source when there are no frames.
  const texture_source_c& getSource(float _time) const override;
  texture_res_c* getTexture(float _time) override;
  void uploadResources() override;
  void freeResources() override { textures_.clear(); }

  // The whole frame position at the time: frame rate x time, truncated toward zero. The source,
  // the texture and the frame index at a time all take their frame from it.
  double getFramePosition(float _time) const;
  // The frame shown at the time; -1 when there are no frames.
  int getFrameIndex(float _time) const;
  // The frame shown at a whole frame position (frame rate x time, truncated), with the first
  // frame, looping and ping-pong applied as for a time; -1 when there are no frames. The frame
  // blending of sprites takes the frames at positions i and i + 1 this way, by number, so that no
  // division by the rate can round a position down to the frame before it.
  int getFrameIndexAt(double _position) const;
  // The texture of the frame at a whole frame position; null when there is none.
  texture_res_c* getFrameTexture(double _position);

  const std::vector<texture_source_c>& getFrames() const { return frames_; }
  void setFrames(const std::vector<texture_source_c>& _frames);
  int getFirstFrame() const { return firstFrame_; }
  void setFirstFrame(int _first) { firstFrame_ = _first; }
  float getFrameRate() const { return frameRate_; }
  void setFrameRate(float _rate) { frameRate_ = _rate; }
  bool isLooping() const { return loop_; }
  void setLooping(bool _loop) { loop_ = _loop; }
  bool isPingPong() const { return pingPong_; }
  void setPingPong(bool _pingPong) { pingPong_ = _pingPong; }
  bool isFrameBlending() const { return frameBlending_; }
  void setFrameBlending(bool _blending) { frameBlending_ = _blending; }

 private:
  std::vector<texture_source_c> frames_;
  std::vector<boost::shared_ptr<texture_res_c>> textures_;
  int firstFrame_ = 0;
  float frameRate_ = 0.0f;
  bool loop_ = false;
  bool pingPong_ = false;
  bool frameBlending_ = true;
};
