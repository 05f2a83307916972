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

  // What became of the stored key when it was looked for.
  enum key_state_e {
    KEY_READ,        // read and used
    KEY_MISSING,     // no key file (or no settings folder)
    KEY_NOT_PLAIN,   // refused: not a plain file
    KEY_NOT_OWNED,   // refused: another user owns it
    KEY_SHARED,      // refused: others may read or change it
    KEY_WRONG_SIZE,  // refused: not a key of 32 bytes
    KEY_UNREADABLE   // it could not be opened or read
  };
  // A key file that is there but refused: the user must act on it before in-mission saves can be
  // made or loaded again.
  static bool isRefused(key_state_e _state) {
    return _state == KEY_NOT_PLAIN || _state == KEY_NOT_OWNED || _state == KEY_SHARED || _state == KEY_WRONG_SIZE;
  }

  // Why a key file in that state is refused, and what makes it usable, in words; empty for a key
  // that is not refused.
  static const char* refusalText(key_state_e _state);
  static const char* remedyText(key_state_e _state);

  // The key file's path; empty when the settings folder is unknown.
  static std::string keyPath();

  // The tag of _size bytes under the key, which is made when there is none yet. Throws
  // save_failure_c (the key file and why) when no key can be read or made.
  static std::vector<uint8_t> seal(const uint8_t* _data, size_t _size);
  // True when _data ends in the tag of the bytes before it under the stored key (compared in
  // constant time); false without a key, when _size is shorter than a tag, or on any mismatch.
  // _key, when given, tells what became of the stored key (KEY_READ when the tag did not match).
  static bool check(const uint8_t* _data, size_t _size, key_state_e* _key = nullptr);

private:
  // Reads the key; with _create, makes it when the file does not exist. _state tells why not.
  static bool loadKey(uint8_t (&_key)[KEY_SIZE], bool _create, key_state_e& _state);
};
