#pragma once
// The settings of a parameter-object class as rows: the chunk that stores a setting in a file and
// the display name under which the class offers it. expectSettings reads a file made from the
// rows and checks that every parameter shows what its chunk held, that the list applied to a
// fresh object gives the same parameters, and (optionally) that writing gives the file back.
//
// Bool rows take their values from the test: each bool in turn is the only one set, and once none
// is, so that no two settings can stand in for each other unnoticed. Other rows hold values no
// other row of the class holds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/params/parameter.h"
#include "content/params/parameter_object.h"
#include "tests/content/params/chunk_bytes.h"

struct setting_s {
  const char* tag;
  const char* parameter;  // null: stored but not offered
  bool isBool;
  std::string body;       // the chunk body of a row that is not a bool
  std::string text;       // the parameter's display text
  bool ranged;            // a float or int parameter with the range below
  double min, max;
};

inline setting_s flagSetting(const char* _tag, const char* _parameter) {
  return {_tag, _parameter, true, "", "", false, 0, 0};
}
inline setting_s valueSetting(const char* _tag, const char* _parameter, const std::string& _body,
                              const std::string& _text) {
  return {_tag, _parameter, false, _body, _text, false, 0, 0};
}
inline setting_s rangedSetting(const char* _tag, const char* _parameter, const std::string& _body,
                               const std::string& _text, double _min, double _max) {
  return {_tag, _parameter, false, _body, _text, true, _min, _max};
}
// A text chunk's body: the text and its NUL.
inline std::string textBody(const std::string& _text) { return _text + std::string(1, '\0'); }

template <class T>
void expectSettings(const std::vector<setting_s>& _rows, const char* const* _notOffered, const std::string* _written) {
  int bools = 0;
  for (const setting_s& row : _rows) bools += row.isBool ? 1 : 0;
  for (int lit = -1; lit < bools; ++lit) {
    SCOPED_TRACE("bool set: " + std::to_string(lit));
    std::string file;
    std::vector<std::string> texts;
    int b = 0;
    for (const setting_s& row : _rows) {
      if (row.isBool) {
        const bool on = b++ == lit;
        file += bytes::chunk(row.tag, bytes::u8(on ? 1 : 0));
        texts.push_back(on ? "True" : "False");
      } else {
        file += bytes::chunk(row.tag, row.body);
        texts.push_back(row.text);
      }
    }

    T object;
    readBytes(file, [&](CChunkSaver& _s) { object.serialize(_s, nullptr, nullptr); });
    parameter_list_c list;
    object.exchangeParameters(list, false);
    for (size_t i = 0; i < _rows.size(); ++i) {
      const setting_s& row = _rows[i];
      if (!row.parameter) continue;
      SCOPED_TRACE(std::string(row.tag) + " as " + row.parameter);
      parameter_c* p = list.find(row.parameter);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->toText(), texts[i]);
      if (!row.ranged) continue;
      if (auto* f = dynamic_cast<parameter_float_c*>(p)) {
        EXPECT_EQ(f->getMin(), static_cast<float>(row.min));
        EXPECT_EQ(f->getMax(), static_cast<float>(row.max));
      } else if (auto* n = dynamic_cast<parameter_int_c*>(p)) {
        EXPECT_EQ(n->getMin(), static_cast<int32_t>(row.min));
        EXPECT_EQ(n->getMax(), static_cast<int32_t>(row.max));
      } else {
        ADD_FAILURE() << "no range";
      }
    }
    for (const char* const* name = _notOffered; name && *name; ++name) EXPECT_EQ(list.find(*name), nullptr) << *name;

    // Applied to a fresh object, the list gives it the same settings. Angles come back within
    // float precision: degrees to radians and back is not exact.
    std::vector<std::string> shown;
    for (const parameter_c* p : list) shown.push_back(p->toText());
    T fresh;
    fresh.exchangeParameters(list, true);
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->toText(), shown[i]) << "applying changed the list";
    parameter_list_c again;
    fresh.exchangeParameters(again, false);
    ASSERT_EQ(again.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      SCOPED_TRACE(list[i]->getName());
      EXPECT_EQ(again[i]->getName(), list[i]->getName());
      auto* v = dynamic_cast<parameter_vector_c*>(list[i]);
      auto* w = dynamic_cast<parameter_vector_c*>(again[i]);
      if (v && w) {
        EXPECT_NEAR(w->getValue().x, v->getValue().x, 1e-4);
        EXPECT_NEAR(w->getValue().y, v->getValue().y, 1e-4);
        EXPECT_NEAR(w->getValue().z, v->getValue().z, 1e-4);
      } else {
        EXPECT_EQ(again[i]->toText(), list[i]->toText());
      }
    }

    if (_written) {
      EXPECT_EQ(writtenBytes([&](CChunkSaver& _s) { object.serialize(_s, nullptr, nullptr); }), file + *_written);
    }
  }
}
