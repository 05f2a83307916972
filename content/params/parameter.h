#pragma once
// Typed, named parameters: how a parameter object describes its settings to an editing tool, and
// the extra parameters stored with an object. Each kind has an id that scene files store; a
// parameter's body is a few chunks of the chunk stream, written and read by serialize.

#include <cstdint>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"
#include "foundation/text/string.h"

class CChunkSaver;

// The kind ids stored in "ptyp".
enum parameter_kind_e : uint32_t {
  PARAMETER_FLOAT = 1,
  PARAMETER_BOOL = 2,
  PARAMETER_INT = 3,
  PARAMETER_STRING = 4,
  PARAMETER_COLOR = 5,
  PARAMETER_FILE = 6,
  PARAMETER_VECTOR = 7,
  PARAMETER_ENUM = 8,
  PARAMETER_ARRAY = 100,
};

// The text an enum shows for an index outside its items.
extern const char* const BAD_ENUM_TEXT;  // "<bad_enum_definition>"

class parameter_c {
public:
  explicit parameter_c(const char* _name = nullptr) : name_(_name) {}
  parameter_c(const parameter_c&) = delete;
  parameter_c& operator=(const parameter_c&) = delete;

  // Copies the name and, in the kinds that have them, the value and the range into a parameter of
  // the same kind. A target of another kind takes the name only.
  virtual void copyTo(parameter_c& _target) const { _target.name_ = name_; }
  virtual ~parameter_c() = default;
  // The range of the kinds that have one; the others ignore it. The range only describes: nothing
  // clamps a value to it.
  virtual void setRange(double _min, double _max) {}
  virtual uint32_t getKind() const = 0;
  virtual string_c toText() const = 0;
  // Writes or reads the body chunks in the stream's direction.
  virtual void serialize(CChunkSaver& _stream);

  const string_c& getName() const { return name_; }
  void setName(const char* _name) { name_ = _name; }

private:
  string_c name_;
};

class parameter_float_c : public parameter_c {
public:
  explicit parameter_float_c(const char* _name = nullptr) : parameter_c(_name) {}
  void copyTo(parameter_c& _target) const override;
  // Both limits as floats.
  void setRange(double _min, double _max) override;
  uint32_t getKind() const override { return PARAMETER_FLOAT; }
  string_c toText() const override;  // "%f"
  void serialize(CChunkSaver& _stream) override;

  float getValue() const { return value_; }
  void setValue(float _value) { value_ = _value; }
  float getMin() const { return min_; }
  float getMax() const { return max_; }

private:
  float value_ = 0.0f;
  float min_ = -2147483648.0f;
  float max_ = 2147483648.0f;
};

class parameter_bool_c : public parameter_c {
public:
  explicit parameter_bool_c(const char* _name = nullptr) : parameter_c(_name) {}
  void copyTo(parameter_c& _target) const override;
  uint32_t getKind() const override { return PARAMETER_BOOL; }
  string_c toText() const override;  // "True" or "False"
  void serialize(CChunkSaver& _stream) override;

  bool getValue() const { return value_; }
  void setValue(bool _value) { value_ = _value; }

private:
  bool value_ = false;
};

class parameter_int_c : public parameter_c {
public:
  explicit parameter_int_c(const char* _name = nullptr) : parameter_c(_name) {}
  // Value and range; an enum's items are not copied.
  void copyTo(parameter_c& _target) const override;
  // Both limits truncated toward zero (NaN and values beyond the int32 range give INT32_MIN).
  void setRange(double _min, double _max) override;
  uint32_t getKind() const override { return PARAMETER_INT; }
  string_c toText() const override;  // "%d"
  void serialize(CChunkSaver& _stream) override;

  int32_t getValue() const { return value_; }
  void setValue(int32_t _value) { value_ = _value; }
  int32_t getMin() const { return min_; }
  int32_t getMax() const { return max_; }

private:
  int32_t value_ = 0;
  int32_t min_ = INT32_MIN;
  int32_t max_ = INT32_MAX;
};

class parameter_string_c : public parameter_c {
public:
  explicit parameter_string_c(const char* _name = nullptr) : parameter_c(_name) {}
  void copyTo(parameter_c& _target) const override;
  uint32_t getKind() const override { return PARAMETER_STRING; }
  string_c toText() const override { return value_; }
  void serialize(CChunkSaver& _stream) override;

  const string_c& getValue() const { return value_; }
  void setValue(const std::string& _value) { value_ = _value; }

private:
  string_c value_;
};

// A file name: a string shown with a file picker.
class parameter_file_c : public parameter_string_c {
public:
  explicit parameter_file_c(const char* _name = nullptr) : parameter_string_c(_name) {}
  uint32_t getKind() const override { return PARAMETER_FILE; }
};

class parameter_color_c : public parameter_c {
public:
  explicit parameter_color_c(const char* _name = nullptr) : parameter_c(_name) {}
  void copyTo(parameter_c& _target) const override;
  uint32_t getKind() const override { return PARAMETER_COLOR; }
  // "%3d, %3d, %3d" of each channel times 255, truncated.
  string_c toText() const override;
  void serialize(CChunkSaver& _stream) override;

  const color_c& getValue() const { return value_; }
  void setValue(const color_c& _value) { value_ = _value; }

private:
  color_c value_{0.0f, 0.0f, 0.0f};
};

class parameter_vector_c : public parameter_c {
public:
  explicit parameter_vector_c(const char* _name = nullptr) : parameter_c(_name) {}
  void copyTo(parameter_c& _target) const override;
  uint32_t getKind() const override { return PARAMETER_VECTOR; }
  string_c toText() const override;  // "%f, %f, %f"
  void serialize(CChunkSaver& _stream) override;

  const vec3_c& getValue() const { return value_; }
  void setValue(const vec3_c& _value) { value_ = _value; }

private:
  vec3_c value_{0.0f, 0.0f, 0.0f};
};

// An int that indexes a list of item texts. Files keep the index and range, not the items.
class parameter_enum_c : public parameter_int_c {
public:
  explicit parameter_enum_c(const char* _name = nullptr) : parameter_int_c(_name) {}
  uint32_t getKind() const override { return PARAMETER_ENUM; }
  // The item at the index, or BAD_ENUM_TEXT.
  string_c toText() const override;

  const std::vector<string_c>& getItems() const { return items_; }
  // The texts of a table ended by a null entry; a null table gives no items.
  void setItems(const char* const* _items);

private:
  std::vector<string_c> items_;
};

// A heading for a group of parameters: a name without a value (its one int is always 0).
class parameter_array_c : public parameter_c {
public:
  explicit parameter_array_c(const char* _name = nullptr) : parameter_c(_name) {}
  uint32_t getKind() const override { return PARAMETER_ARRAY; }
  string_c toText() const override { return "<array>"; }
};

// A new default parameter of the kind; null for an id that names no kind.
parameter_c* createParameter(uint32_t _kind);

// An ordered list of parameters that owns them. Names need not be unique; lookups take the first
// parameter whose name matches ignoring case.
class parameter_list_c {
public:
  parameter_list_c() = default;
  parameter_list_c(const parameter_list_c&) = delete;
  parameter_list_c& operator=(const parameter_list_c&) = delete;
  ~parameter_list_c() { clear(); }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  parameter_c* operator[](size_t _index) const { return items_[_index]; }
  std::vector<parameter_c*>::const_iterator begin() const { return items_.begin(); }
  std::vector<parameter_c*>::const_iterator end() const { return items_.end(); }

  // Takes the parameter (null is ignored) and returns it.
  parameter_c* append(parameter_c* _parameter);
  // Deletes every parameter.
  void clear();
  parameter_c* find(const char* _name) const;

private:
  std::vector<parameter_c*> items_;
};

void clearParameterList(parameter_list_c& _list);
// The target is emptied, then gets a copy of every parameter of the source, in order.
void copyParameterList(const parameter_list_c& _source, parameter_list_c& _target);
// The body of a "prms" chunk: "nuop" with the count, then one "parm" per parameter holding "ptyp"
// and the parameter's body. Reading replaces the list; a "parm" whose kind is missing or unknown
// is skipped with its chunk.
void serializeParameterList(parameter_list_c& _list, CChunkSaver& _stream);
