#pragma once
// The seal of a save made inside a mission: such a save carries script state that loading runs,
// so its bytes end in an HMAC-SHA256 tag under a key that only this user's installation holds. The
// key is 32 random bytes in a file of its own in the user's settings folder (outside the settings
// store, so a rebuilt store keeps it), readable by the user alone and never logged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class save_mac_c {
public:
  static constexpr size_t TAG_SIZE = 32;
  static constexpr size_t KEY_SIZE = 32;
  // The key file, below the user's settings folder.
  static constexpr const char* KEY_FILE = "vazodiz/save.key";

  // The key file's path; empty when the settings folder is unknown.
  static std::string keyPath();

  // The tag of _size bytes under the key, which is made when there is none yet. Throws
  // std::runtime_error when no key can be read or made.
  static std::vector<uint8_t> seal(const uint8_t* _data, size_t _size);
  // True when _data ends in the tag of the bytes before it under the stored key (compared in
  // constant time); false without a key, when _size is shorter than a tag, or on any mismatch.
  static bool check(const uint8_t* _data, size_t _size);

private:
  // Reads the key; with _create, makes it when the file does not exist.
  static bool loadKey(uint8_t (&_key)[KEY_SIZE], bool _create);
};
