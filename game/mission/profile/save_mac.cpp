#include "game/mission/profile/save_mac.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cerrno>
#include <iostream>
#include <stdexcept>

#include "game/mission/profile/save_failure.h"
#include "platform/system/system.h"

namespace {

const char* const noKeyText = "Can't save game! Critical error!";

bool readAll(int _fd, uint8_t* _out, size_t _size) {
  size_t got = 0;
  while (got < _size) {
    const ssize_t n = ::read(_fd, _out + got, _size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  uint8_t extra;
  return ::read(_fd, &extra, 1) == 0;  // a longer file is not a key of ours
}

bool writeAll(int _fd, const uint8_t* _data, size_t _size) {
  size_t put = 0;
  while (put < _size) {
    const ssize_t n = ::write(_fd, _data + put, _size - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += size_t(n);
  }
  return true;
}

// The one log line of a refused key file: it names the file and why, never the key's bytes.
void refuseKey(const std::string& _path, const char* _why, const char* _remedy) {
  std::clog << "The save seal's key " << _path << " is refused: " << _why << " (in-mission saves cannot be made or loaded "
            << _remedy << ").\n";
}

// A key that another user owns, or that others may read or change, is not this user's secret:
// whoever else can read it could seal a save that loading trusts. Such a file is refused (with one
// log line naming the file, never its bytes) and kept as it is.
bool isPrivateKeyFile(int _fd, const std::string& _path, save_mac_c::key_state_e& _state) {
  struct stat st;
  if (::fstat(_fd, &st) != 0) {
    _state = save_mac_c::KEY_UNREADABLE;
    return false;
  }
  const char* why = nullptr;
  if (!S_ISREG(st.st_mode)) {
    why = "it is not a plain file";
    _state = save_mac_c::KEY_NOT_PLAIN;
  } else if (st.st_uid != ::geteuid()) {
    why = "another user owns it";
    _state = save_mac_c::KEY_NOT_OWNED;
  } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    why = "others may read or change it";
    _state = save_mac_c::KEY_SHARED;
  }
  if (!why) return true;
  refuseKey(_path, why, save_mac_c::remedyText(_state));
  return false;
}

bool tagOf(const uint8_t (&_key)[save_mac_c::KEY_SIZE], const uint8_t* _data, size_t _size,
           uint8_t (&_tag)[save_mac_c::TAG_SIZE]) {
  unsigned length = 0;
  return HMAC(EVP_sha256(), _key, int(save_mac_c::KEY_SIZE), _data, _size, _tag, &length) && length == save_mac_c::TAG_SIZE;
}

}  // namespace

const char* save_mac_c::refusalText(key_state_e _state) {
  switch (_state) {
    case KEY_NOT_PLAIN: return "it is not a plain file";
    case KEY_NOT_OWNED: return "another user owns it";
    case KEY_SHARED: return "others may read or change it";
    case KEY_WRONG_SIZE: return "it is not a key of 32 bytes";
    default: return "";
  }
}

const char* save_mac_c::remedyText(key_state_e _state) {
  switch (_state) {
    case KEY_NOT_PLAIN:
    case KEY_NOT_OWNED:
    case KEY_SHARED: return "until it is the user's alone, mode 0600";
    case KEY_WRONG_SIZE: return "until it is moved away, when a new key is made";
    default: return "";
  }
}

std::string save_mac_c::keyPath() {
  std::string config;
  if (!getConfigFolder(config)) return std::string();
  return config + "/" + KEY_FILE;
}

bool save_mac_c::loadKey(uint8_t (&_key)[KEY_SIZE], bool _create, key_state_e& _state) {
  _state = KEY_MISSING;
  const std::string path = keyPath();
  if (path.empty()) return false;
  // Not blocking: a pipe put at the key's place is refused below, not waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    bool good = isPrivateKeyFile(fd, path, _state);
    // A damaged key (cut short, or longer than ours) is kept for the user to look at: the line says
    // why saves in a mission fail until it is moved away and a new one is made.
    if (good && !readAll(fd, _key, KEY_SIZE)) {
      _state = KEY_WRONG_SIZE;
      refuseKey(path, refusalText(_state), remedyText(_state));
      good = false;
    }
    ::close(fd);
    if (good) _state = KEY_READ;
    if (!good) OPENSSL_cleanse(_key, KEY_SIZE);
    return good;
  }
  if (errno != ENOENT) _state = KEY_UNREADABLE;
  if (!_create || errno != ENOENT) return false;
  // A new key: the folder made for the user alone, the file created only when absent, then filled
  // under a temporary name and moved in place, so a half-written key is never read.
  const std::string folder = path.substr(0, path.find_last_of('/'));
  const std::string parent = folder.substr(0, folder.find_last_of('/'));
  ::mkdir(parent.c_str(), 0700);
  ::mkdir(folder.c_str(), 0700);
  if (RAND_bytes(_key, int(KEY_SIZE)) != 1) return false;
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool good = writeAll(fd, _key, KEY_SIZE) && ::fsync(fd) == 0;
  good = ::close(fd) == 0 && good;
  // link() refuses to replace a key another process made meanwhile; that key is then used.
  if (good && ::link(temporary.c_str(), path.c_str()) != 0) good = false;
  ::unlink(temporary.c_str());
  if (!good) {
    OPENSSL_cleanse(_key, KEY_SIZE);
    return loadKey(_key, false, _state);
  }
  _state = KEY_READ;
  return true;
}

std::vector<uint8_t> save_mac_c::seal(const uint8_t* _data, size_t _size) {
  uint8_t key[KEY_SIZE];
  uint8_t tag[TAG_SIZE];
  key_state_e state = KEY_MISSING;
  const bool good = loadKey(key, true, state) && tagOf(key, _data, _size, tag);
  OPENSSL_cleanse(key, KEY_SIZE);
  if (!good) {
    std::string reason = "no key to seal the save could be read or made";
    if (isRefused(state))
      reason = std::string("the key that seals saves is refused: ") + refusalText(state) + " (no in-mission save " +
               remedyText(state) + ")";
    throw save_failure_c(noKeyText, keyPath(), reason);
  }
  return std::vector<uint8_t>(tag, tag + TAG_SIZE);
}

bool save_mac_c::check(const uint8_t* _data, size_t _size, key_state_e* _key) {
  key_state_e state = KEY_MISSING;
  if (_key) *_key = state;
  if (_size < TAG_SIZE) return false;
  uint8_t key[KEY_SIZE];
  uint8_t tag[TAG_SIZE];
  const bool made = loadKey(key, false, state) && tagOf(key, _data, _size - TAG_SIZE, tag);
  if (_key) *_key = state;
  OPENSSL_cleanse(key, KEY_SIZE);
  return made && CRYPTO_memcmp(tag, _data + _size - TAG_SIZE, TAG_SIZE) == 0;
}
