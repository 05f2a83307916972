#pragma once
// The per-user settings store that stands for the registry under HKEY_CURRENT_USER.
//
// Every key is a folder below the store's root, and the values of a key sit in the text file
// ".values" inside its folder, one value a line:
//     name=dword:80
//     name=sz:text with \\ \n \r escaped
//     name=hex:0a0b0c
//     name=hex(N):...   (any other type N, or a string stored without its terminating NUL)
// Key and value names compare without regard to case and keep the spelling they were created
// with. The root is $VO_REGISTRY_DIR when set, else $XDG_CONFIG_HOME/vazodiz/registry, with
// ~/.config for an unset XDG_CONFIG_HOME. Writes replace the file atomically under a file lock.
//
// The functions return 0 on success or a Windows error code (2 missing key or value, 5 access
// denied, 87 invalid argument, 234 more data, 1816 past the store's bounds), like the functions
// they stand for.
//
// The store is bounded, whoever writes it (a menu script saves values here): a values file holds at
// most REG_MAX_VALUES_FILE bytes and REG_MAX_VALUES values, and the store at most REG_MAX_KEYS
// keys (folders). A write or a new key past a bound is refused with reg_quota and changes nothing.
// A values file larger than its bound is no file of the store: it is kept aside as
// ".values-damaged" (".values-damaged-2" ... up to REG_DAMAGED_NAMES), named on the error stream
// with DAMAGED_VALUES_LINE, and the key reads as empty; when it cannot be moved it stays, the key
// reads as empty and writes to it are refused (reg_access_denied), so it is never overwritten.

#include <cstddef>
#include <cstdint>
#include <string>

enum reg_root_e {
  hkey_current_user = 1
};

enum reg_type_e {
  reg_none = 0,
  reg_sz = 1,
  reg_binary = 3,
  reg_dword = 4
};

enum reg_result_e {
  reg_ok = 0,
  reg_not_found = 2,
  reg_access_denied = 5,
  reg_invalid_handle = 6,
  reg_invalid_parameter = 87,
  reg_more_data = 234,
  reg_quota = 1816
};

constexpr size_t REG_MAX_VALUES_FILE = size_t(256) << 10;
constexpr size_t REG_MAX_VALUES = 1024;
constexpr size_t REG_MAX_KEYS = 256;
constexpr int REG_DAMAGED_NAMES = 99;
constexpr const char* REG_DAMAGED_VALUES_LINE =
    "settings file \"%s\" is larger than %zu bytes, more than the store writes; it is kept as \"%s\" and its values are not read";
constexpr const char* REG_DAMAGED_KEPT_LINE =
    "settings file \"%s\" is larger than %zu bytes, more than the store writes, and cannot be kept aside; its values are not read";

struct reg_key_s;
typedef reg_key_s* reg_key_t;

// Opens an existing key (_create false) or creates it with its parents (_create true).
long regOpenKey(reg_root_e _root, const char* _subkey, bool _create, reg_key_t* _key);
long regCloseKey(reg_key_t _key);
// As the registry's value query: with null _data only the type and size are given; a buffer
// smaller than the value gives reg_more_data and the needed size.
long regQueryValue(reg_key_t _key, const char* _name, uint32_t* _type, void* _data, uint32_t* _size);
long regSetValue(reg_key_t _key, const char* _name, uint32_t _type, const void* _data, uint32_t _size);
long regDeleteValue(reg_key_t _key, const char* _name);
// Deletes the key, its values and all its subkeys.
long regDeleteTree(reg_root_e _root, const char* _subkey);

// The folder of the root key.
std::string regRootFolder(reg_root_e _root);
