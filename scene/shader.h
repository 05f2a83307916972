#pragma once
// Shader parameter sets: an effect file and the named, typed values that the effect binding sets
// on the effect's parameters when the owner is drawn. Texture values are maps the set owns.

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <vector>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "foundation/text/string.h"
#include "render/resource_source.h"
#include "render/resources.h"
#include "scene/object_stream.h"

class map_c;

// The misuse reported when an attached shader is deleted.
extern const char* const SHADER_DESTRUCTOR_ERROR;    // "shader_c::~shader_c()"
// A stream naming one parameter twice.
extern const char* const DUPLICATE_PARAMETER_ERROR;  // "Shader parameter named twice in object stream"
// A shader read from a stream as held by two holders.
extern const char* const SHARED_SHADER_ERROR;        // "Shader held twice in object stream"

// The type tags of parameter values: four ASCII characters, the first in the lowest byte.
namespace shader_tag {
constexpr uint32_t BOOL = fourCC("bool");
constexpr uint32_t INT = fourCC("int ");
constexpr uint32_t FLOAT = fourCC("flt ");
constexpr uint32_t VECTOR = fourCC("vec ");
constexpr uint32_t MATRIX = fourCC("mat ");
constexpr uint32_t MAP = fourCC("map ");
constexpr uint32_t VECTOR_LIST = fourCC("vec*");
constexpr uint32_t INT_LIST = fourCC("int*");
constexpr uint32_t FLOAT_LIST = fourCC("flt*");
constexpr uint32_t MATRIX_LIST = fourCC("mat*");
}  // namespace shader_tag

// One named value: the tag names the type held ("map " holds a map_c*, owned by the set).
class shader_parameter_c {
 public:
  uint32_t tag = 0;
  boost::any value;
};

class shader_c : public stream_entry_c {
 public:
  typedef std::map<std::string, shader_parameter_c, nocase_less_c> parameter_map_t;

  shader_c() = default;
  explicit shader_c(const shader_source_c& _source) : source_(_source) {}
  // The script form: a source on the effect file's name.
  explicit shader_c(const char* _fileName) : source_(_fileName) {}
  // Unattached; the resource shared; each map replaced by an attached clone.
  shader_c(const shader_c& _other);
  shader_c& operator=(const shader_c&) = delete;
  // Deletes the maps. Deleting a shader that a holder still owns is reported on the log stream.
  ~shader_c() override;

  const char* getClassName() const { return "shader_c"; }
  shader_c* clone() const { return new shader_c(*this); }

  bool isAttached() const { return attached_; }
  void setAttached(bool _attached) { attached_ = _attached; }
  const shader_source_c& getSource() const { return source_; }

  // Drops an effect of another renderer; fetches one from the current renderer's cache.
  void uploadResources();
  void freeResources() { resource_.reset(); }
  shader_res_c* getEffect();
  // Null without an effect.
  const char* getTechniqueName();
  // False without an effect.
  bool isInLayer(int _layer);

  // A null name counts as empty.
  void setParameter(const char* _name, bool _value);
  void setParameter(const char* _name, int _value);
  void setParameter(const char* _name, float _value);
  void setParameter(const char* _name, const vec2_c& _value);
  void setParameter(const char* _name, const vec3_c& _value);
  void setParameter(const char* _name, const vec3_c& _value, float _w);
  void setParameter(const char* _name, const vec4_c& _value);
  void setParameter(const char* _name, const vec4_c* _values, int _count);
  void setParameter(const char* _name, const mat3x3_c& _value);
  void setParameter(const char* _name, const mat4x3_c& _value);
  void setParameter(const char* _name, const mat4x4_c& _value);
  // Takes the map unless it is null or held elsewhere; null is stored under the name otherwise.
  // The map the entry already holds stays as it is.
  map_c* setParameter(const char* _name, map_c* _map);
  // A new still map on the texture file; an empty name stores null.
  map_c* setParameter(const char* _name, const char* _textureFile);
  map_c* setParameter(const char* _name, const std::string& _textureFile) {
    return setParameter(_name, _textureFile.c_str());
  }

  // False when no entry has the name.
  bool clearParameter(const char* _name);
  void clearParameters();
  int countParameters() const { return int(parameters_.size()); }
  const parameter_map_t& getParameters() const { return parameters_; }
  // The entry of the name (any letter case), or null.
  const shader_parameter_c* findParameter(const char* _name) const;

  void write(ofs_file_c& _out, int _version) const;
  void read(ifs_file_c& _in, int _version);

  // As map_c::claimForStream, for the holders of shaders.
  bool claimForStream();
  void dropStreamLinks() override;

 private:
  // Finds or makes the entry; a changed tag (or any map) discards the old value, deleting a map.
  shader_parameter_c& prepare(const char* _name, uint32_t _tag);
  template <class T>
  void store(const char* _name, uint32_t _tag, const T& _value) {
    prepare(_name, _tag).value = _value;
  }

  bool attached_ = false;
  shader_source_c source_;
  boost::shared_ptr<shader_res_c> resource_;
  parameter_map_t parameters_;
  bool streamClaimed_ = false;
};
