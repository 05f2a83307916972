/*
 * Keeps at most one registry key open in key_ and moves typed values between it and the caller.
 * Opening and creating both go through openKey, which closes the old key first; reads, writes and
 * deleteValue then fail at once while key_ is null. Reads of variable length ask the store twice,
 * first for type and size, then for the bytes, and hand the result to the caller only after their
 * checks pass. deleteTree needs no open key.
 */
#include "foundation/text/registry_key.h"

#include <cstring>

registry_key_c::~registry_key_c() { close(); }

void registry_key_c::open(reg_root_e _root, const char* _subkey) { openKey(_root, _subkey, false); }
void registry_key_c::create(reg_root_e _root, const char* _subkey) { openKey(_root, _subkey, true); }

void registry_key_c::openKey(reg_root_e _root, const char* _subkey, bool _create) {
  // Without this the old handle would be lost when key_ is overwritten. It also leaves key_ null
  // and access_ 0 if the open below fails.
  close();
  reg_key_t key = nullptr;
  openResult_ = regOpenKey(_root, _subkey, _create, &key);
  if (openResult_ == reg_ok) {
    key_ = key;
    access_ = _create ? keyWrite : keyRead;
  }
}

long registry_key_c::close() {
  if (!key_) return 0;
  long result = regCloseKey(key_);
  key_ = nullptr;
  access_ = 0;
  return result;
}

bool registry_key_c::readDword(const char* _name, uint32_t& _value) const {
  if (!key_) return false;
  uint32_t type = reg_none, value = 0, size = sizeof(value);
  if (regQueryValue(key_, _name, &type, &value, &size) != reg_ok) return false;
  // A value of another type or length is refused here, before _value is touched.
  if (type != reg_dword || size != sizeof(value)) return false;
  _value = value;
  return true;
}

bool registry_key_c::readString(const char* _name, std::string& _value) const {
  if (!key_) return false;
  uint32_t type = reg_none, size = 0;
  if (regQueryValue(key_, _name, &type, nullptr, &size) != reg_ok || type != reg_sz) return false;
  // The extra zeroed byte keeps the buffer non-empty even for a value of size 0.
  std::vector<char> buffer(size + 1, '\0');
  if (regQueryValue(key_, _name, &type, buffer.data(), &size) != reg_ok || type != reg_sz) return false;
  // The text ends at its NUL, and never beyond the value's size.
  const char* nul = static_cast<const char*>(std::memchr(buffer.data(), 0, size));
  // Four stored bytes "abc" plus NUL give length 3; three bytes without a NUL also give 3, through
  // size.
  _value.assign(buffer.data(), nul ? static_cast<size_t>(nul - buffer.data()) : size);
  return true;
}

bool registry_key_c::readBinary(const char* _name, void* _data, uint32_t _size) const {
  if (!key_) return false;
  uint32_t type = reg_none, size = 0;
  if (regQueryValue(key_, _name, &type, nullptr, &size) != reg_ok || type != reg_binary || size != _size) return false;
  std::vector<uint8_t> buffer(size);
  // The value may change between the two queries, so the size is compared again before _data is
  // filled.
  if (regQueryValue(key_, _name, &type, buffer.data(), &size) != reg_ok || size != _size) return false;
  // With size 0 the pointers may be null, which memcpy does not allow.
  if (size) std::memcpy(_data, buffer.data(), size);
  return true;
}

bool registry_key_c::readBinary(const char* _name, std::vector<uint8_t>& _data) const {
  if (!key_) return false;
  uint32_t type = reg_none, size = 0;
  if (regQueryValue(key_, _name, &type, nullptr, &size) != reg_ok || type != reg_binary) return false;
  std::vector<uint8_t> buffer(size);
  if (regQueryValue(key_, _name, &type, buffer.data(), &size) != reg_ok) return false;
  // The second query's size is the one that counts; the swap after it leaves _data as it was on
  // failure.
  buffer.resize(size);
  _data.swap(buffer);
  return true;
}

bool registry_key_c::writeDword(const char* _name, uint32_t _value) {
  return key_ && regSetValue(key_, _name, reg_dword, &_value, sizeof(_value)) == reg_ok;
}

bool registry_key_c::writeString(const char* _name, const std::string& _value) {
  return writeStringResult(_name, _value) == reg_ok;
}

long registry_key_c::writeStringResult(const char* _name, const std::string& _value) {
  if (!key_) return reg_invalid_handle;
  // The size includes the terminating NUL, so "abc" is stored as 4 bytes; readString drops the NUL
  // again.
  return regSetValue(key_, _name, reg_sz, _value.c_str(), static_cast<uint32_t>(_value.size() + 1));
}

bool registry_key_c::writeBinary(const char* _name, const void* _data, uint32_t _size) {
  return key_ && regSetValue(key_, _name, reg_binary, _data, _size) == reg_ok;
}

bool registry_key_c::deleteValue(const char* _name) { return key_ && regDeleteValue(key_, _name) == reg_ok; }

bool registry_key_c::deleteTree(reg_root_e _root, const char* _subkey) { return regDeleteTree(_root, _subkey) == reg_ok; }
