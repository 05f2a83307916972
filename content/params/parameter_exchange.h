#pragma once
// Exchange of an object's own settings with a parameter list under display names. With _apply
// false the setting goes out to the list: an existing parameter of that name (first match,
// ignoring case) takes the value and keeps its range, else a new parameter is appended with the
// value and the range given here. With _apply true the setting takes the parameter's value; a
// name not in the list leaves it alone.
//
// A parameter found under the name but of a kind that cannot hold the setting is neither read
// nor written: its value would not fit the setting's type.

#include <cstdint>

#include "content/params/parameter.h"

void exchangeFloat(parameter_list_c& _list, const char* _name, float& _member, bool _apply, float _min, float _max);
void exchangeInt(parameter_list_c& _list, const char* _name, int32_t& _member, bool _apply, int32_t _min, int32_t _max);
void exchangeBool(parameter_list_c& _list, const char* _name, bool& _member, bool _apply);
void exchangeFile(parameter_list_c& _list, const char* _name, string_c& _member, bool _apply);
void exchangeColor(parameter_list_c& _list, const char* _name, color_c& _member, bool _apply);
void exchangeVector(parameter_list_c& _list, const char* _name, vec3_c& _member, bool _apply);
// A vector of angles: radians in the member, degrees in the list.
void exchangeDegrees(parameter_list_c& _list, const char* _name, vec3_c& _member, bool _apply);
// An index into the texts of _items (ended by a null entry); a new parameter gets the range 0 to
// INT32_MAX and the items.
void exchangeEnum(parameter_list_c& _list, const char* _name, int32_t& _member, bool _apply,
                  const char* const* _items);

// Cuts the text at every vertical bar and appends the pieces in order, empty ones included: an
// empty (or null) text gives one empty piece.
void splitList(const char* _text, std::vector<string_c>& _pieces);
