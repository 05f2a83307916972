#pragma once
// Thin wrappers of registry keys for the program's settings (see platform/registry).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

class registry_key_c {
public:
  static constexpr uint32_t keyRead = 0x20019;
  static constexpr uint32_t keyWrite = 0x20006;

  registry_key_c() = default;
  virtual ~registry_key_c();
  registry_key_c(const registry_key_c&) = delete;
  registry_key_c& operator=(const registry_key_c&) = delete;

  // Closes any open key, then opens the subkey for reading; failure leaves the key closed.
  void open(reg_root_e _root, const char* _subkey);
  // Closes any open key, then creates or opens the subkey for writing; failure leaves it closed.
  void create(reg_root_e _root, const char* _subkey);
  // Closes an open key; the store's result, 0 when nothing was open.
  long close();
  bool isOpen() const { return key_ != nullptr; }
  // The store's result of the last open or create (reg_ok before any).
  long getOpenResult() const { return openResult_; }
  uint32_t getAccess() const { return access_; }

  // True only for a DWORD value of exactly 4 bytes; _value is written only then.
  bool readDword(const char* _name, uint32_t& _value) const;
  // True for a string value; the text ends at its NUL or at the value's size, whichever is first.
  bool readString(const char* _name, std::string& _value) const;
  // True only for a binary value of exactly _size bytes; _data is written only then.
  bool readBinary(const char* _name, void* _data, uint32_t _size) const;
  // Any binary value whole.
  bool readBinary(const char* _name, std::vector<uint8_t>& _data) const;

  bool writeDword(const char* _name, uint32_t _value);
  bool writeString(const char* _name, const std::string& _value);
  // The same with the store's result (reg_invalid_handle when no key is open).
  long writeStringResult(const char* _name, const std::string& _value);
  bool writeBinary(const char* _name, const void* _data, uint32_t _size);
  bool deleteValue(const char* _name);

  // Deletes a key with all its subkeys.
  static bool deleteTree(reg_root_e _root, const char* _subkey);

protected:
  void openKey(reg_root_e _root, const char* _subkey, bool _create);

  reg_key_t key_ = nullptr;
  uint32_t access_ = 0;
  long openResult_ = reg_ok;
};

class registry_reader_c : public virtual registry_key_c {
public:
  registry_reader_c(reg_root_e _root, const char* _subkey) { open(_root, _subkey); }
};

class registry_writer_c : public virtual registry_key_c {
public:
  registry_writer_c(reg_root_e _root, const char* _subkey) { create(_root, _subkey); }
};
