#pragma once
// Named text values that level scripts carry from one mission to the next, in insertion order;
// keys may repeat and compare without case. One list lives as long as the application core.
// What the list keeps is bounded: at most MAX_ENTRIES entries and MAX_BYTES of keys and values
// together; an entry past either is not kept, told once (until the list is cleared) in one line
// naming the script that asked.

#include <cstddef>
#include <list>
#include <string>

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

  // The shipped menus and levels keep none; a campaign's scores and choices keep a few dozen.
  static constexpr int MAX_ENTRIES = 1024;
  static constexpr size_t MAX_BYTES = size_t(1) << 20;
  // The bytes of a refused key its line shows.
  static constexpr size_t INTERMISSION_KEY_SHOWN = 64;
  static constexpr const char* REFUSED_LINE =
      "%s: intermission_data_c:push_back: the entry \"%s\" is not kept: the intermission data holds %d entries "
      "and %zu bytes, at most %d entries and %zu bytes of keys and values together";

  // Appends an entry even when the key exists; null texts are empty. False, with the line, when the
  // entry would pass the bounds; _script names the script that asked.
  bool push_back(const char* _key, const char* _value, const std::string& _script = std::string());
  // The value of the first entry of that key; an empty text when there is none. The text stays
  // valid until the entry is removed.
  const char* get(const char* _key) const;
  // Removes the first entry of that key.
  void remove(const char* _key);
  int size() const { return int(entries_.size()); }
  // The bytes of keys and values the entries hold.
  size_t bytes() const { return bytes_; }
  void clear();

private:
  std::list<entry_s>::iterator findKey(const char* _key);

  static intermission_data_c* instance_;
  std::list<entry_s> entries_;
  size_t bytes_ = 0;
  bool refusalTold_ = false;
  const string_c missing_;
};
