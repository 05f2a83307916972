#pragma once
// The name a hosted game announces on the network: the server name, then four groups, each the
// no-break space U+00A0 followed by a signed decimal integer (the level index within the level
// group "multiplayer", the game mode, the game-limit index and a fourth value the page scripts
// pass). Names are UTF-8 like all the game's narrow text; the separator is the two bytes C2 A0 and
// is only ever found as that pair (a lone A0 byte is part of other characters, such as "à").

#include <cstddef>
#include <string>

namespace session_name {

// The separator's UTF-8 bytes.
constexpr const char* SEPARATOR = "\xC2\xA0";

struct values_s {
  int level = 0;
  int mode = 0;
  int limit = 0;
  int fourth = 0;
};

// The name with every U+00A0 replaced by a space.
std::string clean(const std::string& _name);
// The first _count characters of a UTF-8 text; a character is never split.
std::string cutCharacters(const std::string& _text, size_t _count);
// The cleaned name followed by the four groups.
std::string encode(const std::string& _name, const values_s& _values);
// The text before the first separator; the whole text when there is none.
std::string serverName(const std::string& _session);
// The server name of a session name, and its four integers scanned in the printf "%i" form
// (decimal, octal with a leading 0, hexadecimal with a leading 0x) after single separators; the
// integers that cannot be scanned keep the values _values holds.
std::string parse(const std::string& _session, values_s& _values);

}  // namespace session_name
