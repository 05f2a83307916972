#pragma once
// Named text values that level scripts carry from one mission to the next, in insertion order;
// keys may repeat and compare without case. One list lives as long as the application core.

#include <list>

#include "app/core/core_services.h"
#include "foundation/text/string.h"

class intermission_data_c : public core_part_c {
public:
  struct entry_s {
    string_c key;
    string_c value;
  };

  // The instance, made on the first call.
  static intermission_data_c* create();
  static intermission_data_c* instance() { return instance_; }
  static void destroy();

  intermission_data_c();
  ~intermission_data_c() override;
  intermission_data_c(const intermission_data_c&) = delete;
  intermission_data_c& operator=(const intermission_data_c&) = delete;

  // Appends an entry even when the key exists; null texts are empty.
  void push_back(const char* _key, const char* _value);
  // The value of the first entry of that key; an empty text when there is none. The text stays
  // valid until the entry is removed.
  const char* get(const char* _key) const;
  // Removes the first entry of that key.
  void remove(const char* _key);
  int size() const { return int(entries_.size()); }
  void clear() { entries_.clear(); }

private:
  std::list<entry_s>::iterator findKey(const char* _key);

  static intermission_data_c* instance_;
  std::list<entry_s> entries_;
  const string_c missing_;
};
