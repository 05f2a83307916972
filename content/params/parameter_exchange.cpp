/*
 * Moves single settings between an object's members and a named parameter list, in the direction
 * given by the apply flag. The typed functions supply three small callbacks to one shared
 * template: read the parameter, write it, or make a new one with its range or items. The template
 * finds the parameter by name, checks its kind, and then runs the callbacks that fit. An object
 * can therefore describe its settings in one routine that serves both showing and applying them. A
 * separate helper cuts text at vertical bars.
 */
#include "content/params/parameter_exchange.h"

namespace {

constexpr float RADIANS_TO_DEGREES = 57.295776f;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// The parameter of the name as a T: null when the name is missing, or when the first parameter of
// that name is of another kind (then *_otherKind is set).
template <class T>
T* lookUp(parameter_list_c& _list, const char* _name, bool& _otherKind) {
  // Only the first parameter of the name is considered. If it has the wrong kind, a later one with
  // the same name and the right kind is not tried.
  parameter_c* found = _list.find(_name);
  _otherKind = found != nullptr;
  T* typed = dynamic_cast<T*>(found);
  if (typed) _otherKind = false;
  return typed;
}

// The common shape of every exchange: _get reads the parameter into the member, _put writes the
// member into it, and a new parameter is made by _make.
template <class T, class Get, class Put, class Make>
void exchange(parameter_list_c& _list, const char* _name, bool _apply, Get _get, Put _put, Make _make) {
  bool otherKind = false;
  T* parameter = lookUp<T>(_list, _name, otherKind);
  // Appending here would add a second parameter of the same name that later lookups could never
  // reach, because they stop at the first.
  if (otherKind) return;
  if (parameter) {
    if (_apply) _get(*parameter);
    else _put(*parameter);
    return;
  }
  if (_apply) return;
  T* created = _make();
  // The list takes ownership before the name and value are set, so the parameter is not leaked if
  // either of those throws.
  _list.append(created);
  created->setName(_name);
  _put(*created);
}

}  // namespace

void exchangeFloat(parameter_list_c& _list, const char* _name, float& _member, bool _apply, float _min, float _max) {
  exchange<parameter_float_c>(
      _list, _name, _apply, [&](parameter_float_c& p) { _member = p.getValue(); },
      [&](parameter_float_c& p) { p.setValue(_member); },
      [&] {
        auto* p = new parameter_float_c;
        // The range is set only on creation; a parameter already in the list keeps the one it has.
        p->setRange(_min, _max);
        return p;
      });
}

void exchangeInt(parameter_list_c& _list, const char* _name, int32_t& _member, bool _apply, int32_t _min,
                 int32_t _max) {
  exchange<parameter_int_c>(
      _list, _name, _apply, [&](parameter_int_c& p) { _member = p.getValue(); },
      [&](parameter_int_c& p) { p.setValue(_member); },
      [&] {
        auto* p = new parameter_int_c;
        // The limits pass through double, which holds every int32 exactly, so truncating them back
        // changes nothing.
        p->setRange(_min, _max);
        return p;
      });
}

void exchangeBool(parameter_list_c& _list, const char* _name, bool& _member, bool _apply) {
  exchange<parameter_bool_c>(
      _list, _name, _apply, [&](parameter_bool_c& p) { _member = p.getValue(); },
      [&](parameter_bool_c& p) { p.setValue(_member); }, [] { return new parameter_bool_c; });
}

void exchangeFile(parameter_list_c& _list, const char* _name, string_c& _member, bool _apply) {
  // The lookup asks for the string base class, so a plain string parameter of this name works too.
  // Only a newly made one is of the file kind.
  exchange<parameter_string_c>(
      _list, _name, _apply, [&](parameter_string_c& p) { _member = p.getValue(); },
      [&](parameter_string_c& p) { p.setValue(_member); }, [] { return new parameter_file_c; });
}

void exchangeColor(parameter_list_c& _list, const char* _name, color_c& _member, bool _apply) {
  exchange<parameter_color_c>(
      _list, _name, _apply, [&](parameter_color_c& p) { _member = p.getValue(); },
      [&](parameter_color_c& p) { p.setValue(_member); }, [] { return new parameter_color_c; });
}

void exchangeVector(parameter_list_c& _list, const char* _name, vec3_c& _member, bool _apply) {
  exchange<parameter_vector_c>(
      _list, _name, _apply, [&](parameter_vector_c& p) { _member = p.getValue(); },
      [&](parameter_vector_c& p) { p.setValue(_member); }, [] { return new parameter_vector_c; });
}

void exchangeDegrees(parameter_list_c& _list, const char* _name, vec3_c& _member, bool _apply) {
  exchange<parameter_vector_c>(
      _list, _name, _apply,
      [&](parameter_vector_c& p) {
        const vec3_c& d = p.getValue();
        // Each angle is converted on its own: 90 in the list becomes about 1.5708 in the member.
        // Going out and back in can change the last float digits.
        _member = vec3_c(d.x * DEGREES_TO_RADIANS, d.y * DEGREES_TO_RADIANS, d.z * DEGREES_TO_RADIANS);
      },
      [&](parameter_vector_c& p) {
        p.setValue(vec3_c(_member.x * RADIANS_TO_DEGREES, _member.y * RADIANS_TO_DEGREES, _member.z * RADIANS_TO_DEGREES));
      },
      [] { return new parameter_vector_c; });
}

void exchangeEnum(parameter_list_c& _list, const char* _name, int32_t& _member, bool _apply,
                  const char* const* _items) {
  // An enum is an int with item texts, so a plain int parameter of the name serves as well.
  exchange<parameter_int_c>(
      _list, _name, _apply, [&](parameter_int_c& p) { _member = p.getValue(); },
      [&](parameter_int_c& p) { p.setValue(_member); },
      [&] {
        auto* p = new parameter_enum_c;
        p->setRange(0, INT32_MAX);
        // Items are filled in only for a new parameter; one found in the list keeps its own texts,
        // or none if it is a plain int.
        p->setItems(_items);
        return p;
      });
}

void splitList(const char* _text, std::vector<string_c>& _pieces) {
  const char* start = _text ? _text : "";
  // The loop has no end condition because the terminating zero must first close the last piece.
  // "a||b" gives "a", "" and "b", and "a|" gives "a" and "". Earlier contents of the vector stay
  // in front.
  for (const char* c = start;; ++c) {
    if (*c == '|' || *c == '\0') {
      _pieces.emplace_back(start, static_cast<size_t>(c - start));
      if (*c == '\0') return;
      start = c + 1;
    }
  }
}
