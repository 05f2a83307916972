#include "foundation/save/save_archive.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

const char* const save_archive_c::loadErrorText = "Can't load game! Critical error!";

void save_binary_entry_c::resize(int32_t _size) {
  std::unique_ptr<uint8_t[]> block;
  if (_size >= 1) {
    block.reset(new uint8_t[static_cast<size_t>(_size)]);
    int32_t kept = std::min(size_, _size);
    if (kept > 0) std::memcpy(block.get(), data_.get(), static_cast<size_t>(kept));
  }
  data_ = std::move(block);
  size_ = _size;
}

void save_binary_entry_c::append(const void* _bytes, size_t _count) {
  if (_count == 0) return;
  const size_t old = size_ > 0 ? static_cast<size_t>(size_) : 0;
  if (_count > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - old)
    throw std::length_error("save entry too large: " + name_);
  resize(static_cast<int32_t>(old + _count));
  std::memcpy(data_.get() + old, _bytes, _count);
}

std::ostream& save_archive_c::getOutputStream(const std::string& _name) {
  std::stringstream& text = texts_[_name];
  text.clear();
  text.seekp(0, std::ios::end);
  return text;
}

std::istream& save_archive_c::getInputStream(const std::string& _name) {
  auto it = texts_.find(_name);
  if (it == texts_.end()) throw std::runtime_error(loadErrorText);
  it->second.clear();
  it->second.seekg(0);
  return it->second;
}

save_binary_entry_c& save_archive_c::getBinaryEntry(const std::string& _name) {
  std::unique_ptr<save_binary_entry_c>& entry = binaries_[_name];
  if (!entry) entry.reset(new save_binary_entry_c(_name));
  return *entry;
}

std::string save_archive_c::getText(const std::string& _name) const {
  auto it = texts_.find(_name);
  return it == texts_.end() ? std::string() : it->second.str();
}

void save_archive_c::setText(const std::string& _name, const std::string& _text) {
  std::stringstream& text = texts_[_name];
  text.str(_text);
  text.clear();
}

std::vector<std::string> save_archive_c::getTextNames() const {
  std::vector<std::string> names;
  for (const auto& t : texts_) names.push_back(t.first);
  return names;
}

std::vector<std::string> save_archive_c::getBinaryNames() const {
  std::vector<std::string> names;
  for (const auto& b : binaries_) names.push_back(b.first);
  return names;
}

void save_archive_c::clear() {
  texts_.clear();
  binaries_.clear();
}
