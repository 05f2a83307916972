// Tokenizer and parser of the effect syntax. Shader functions, structures and static globals are
// left to the HLSL compiler; everything else is read here.
#include "platform/d3dx9/fx_syntax.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace d3dx9 {

namespace {

// Turns effect text into an fx_file_c: parameters, annotations, samplers, techniques, function
// names and a shader text for the HLSL compiler. lexer_c first cuts the whole text into tokens
// that remember their offsets, then parser_c walks them with one position, at. Syntax the compiler
// does not take is overwritten with spaces in shaderText, so its offsets and line numbers still
// match the source. Errors are thrown as fx_error_c with file and line, so parseEffect returns a
// complete result or none.
const char* const errUnterminatedComment = "unterminated comment";
const char* const errUnterminatedString = "unterminated string";
const char* const errDirective = "preprocessor directive not supported: ";
const char* const errUnexpected = "unexpected ";
const char* const errExpected = "expected ";
const char* const errType = "unsupported parameter type '";
const char* const errInitializer = "unsupported initial value of '";
const char* const errStateValue = "unsupported state value";
const char* const errCompileArguments = "compile with arguments is not supported";
const char* const errAnnotationType = "unsupported annotation type '";
const char* const errGeneric = "generic matrix and vector types are not supported";
const char* const errRegister = "register bindings are not supported";
const char* const errDeclarators = "one parameter per declaration";
const char* const errArraySize = "array size must be a number from 1 to 65536";
// Bounds the memory one declaration can ask for: 65536 float4x4 elements take 1048576 floats, or 4
// MiB.
constexpr long maxElements = 65536;

// Makes one pass over the text; pos only moves forward and line follows it. It serves for a single
// run().
class lexer_c {
public:
  lexer_c(const std::string& _text, const std::string& _file) : file(_file), text(_text) {}

  std::vector<fx_token_c> run() {
    std::vector<fx_token_c> tokens;
    // True while only blanks or comments have been met on the line. A # is a directive only then;
    // elsewhere it becomes punctuation.
    bool lineStart = true;
    while (pos < text.size()) {
      char c = text[pos];
      if (c == '\n') {
        ++line;
        ++pos;
        lineStart = true;
        continue;
      }
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos;
        continue;
      }
      // Stops before the newline, which the main loop must see to count the line.
      if (c == '/' && next(1) == '/') {
        while (pos < text.size() && text[pos] != '\n') ++pos;
        continue;
      }
      if (c == '/' && next(1) == '*') {
        // An unterminated comment is reported at the line where it opens, not at the end of the
        // text.
        int startLine = line;
        size_t close = text.find("*/", pos + 2);
        if (close == std::string::npos) throw fx_error_c(file, startLine, errUnterminatedComment);
        for (size_t i = pos; i < close; ++i) line += text[i] == '\n';
        pos = close + 2;
        continue;
      }
      if (c == '#' && lineStart) {
        directive();
        continue;
      }
      lineStart = false;
      fx_token_c t;
      t.line = line;
      t.begin = pos;
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        while (pos < text.size() && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_')) ++pos;
        t.kind = fx_token_c::IDENTIFIER;
      } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && std::isdigit(static_cast<unsigned char>(next(1))))) {
        number();
        t.kind = fx_token_c::NUMBER;
      } else if (c == '"') {
        // A string must close on its own line. A backslash has no special meaning, so a quote
        // cannot be escaped.
        ++pos;
        while (pos < text.size() && text[pos] != '"' && text[pos] != '\n') ++pos;
        if (pos >= text.size() || text[pos] != '"') throw fx_error_c(file, line, errUnterminatedString);
        ++pos;
        t.kind = fx_token_c::STRING;
      } else {
        // Punctuation is always a single character: "<=" makes two tokens. The parser's
        // comparisons with one-character strings depend on this.
        ++pos;
        t.kind = fx_token_c::PUNCTUATION;
      }
      t.end = pos;
      t.text = text.substr(t.begin, t.end - t.begin);
      // The text loses its quotes, but begin and end still cover them, so blanking the token's
      // range removes the quotes too.
      if (t.kind == fx_token_c::STRING) t.text = t.text.substr(1, t.text.size() - 2);
      tokens.push_back(t);
    }
    // The token that ends the list, left at its default kind. The parser stops on it, and it
    // ensures that the list is never empty.
    fx_token_c end;
    end.line = line;
    end.begin = end.end = text.size();
    tokens.push_back(end);
    return tokens;
  }

  // Public because the parser reports errors with it, and a #line directive may have changed it.
  std::string file;

private:
  // Gives a zero character past the end, so looking ahead needs no bounds check at the call.
  char next(size_t _offset) const { return pos + _offset < text.size() ? text[pos + _offset] : '\0'; }

  // Moves pos past a number and leaves conversion to the parser. "1.5e-3f" is taken as 1.5, then
  // e, the sign, 3 and the suffix f. A leading sign is not part of the number. In the suffix loop
  // the test for a zero character is needed because strchr also finds the terminator of its own
  // string.
  void number() {
    if (text[pos] == '0' && (next(1) == 'x' || next(1) == 'X')) {
      pos += 2;
      while (pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos]))) ++pos;
      return;
    }
    while (pos < text.size() && (std::isdigit(static_cast<unsigned char>(text[pos])) || text[pos] == '.')) ++pos;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
      ++pos;
      if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
      while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    }
    while (pos < text.size() && std::strchr("fFhHlLuU", text[pos]) && text[pos] != '\0') ++pos;
  }

  // `#line N "name"` renumbers and names the following lines; other directives are refused.
  void directive() {
    // The directive runs up to the newline, or to the end of the text on the last line.
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string body = text.substr(pos + 1, end - pos - 1);
    size_t first = body.find_first_not_of(" \t");
    if (first != std::string::npos && body.compare(first, 4, "line") == 0) {
      const char* p = body.c_str() + first + 4;
      char* after = nullptr;
      long number = std::strtol(p, &after, 10);
      // strtol leaves after at p when it finds no digits; such a line falls through to the error.
      if (after != p) {
        std::string rest = after;
        size_t open = rest.find('"'), close = rest.rfind('"');
        // Without a quoted name the current file name stays in force.
        if (open != std::string::npos && close > open) file = rest.substr(open + 1, close - open - 1);
        pos = end;
        line = int(number) - 1;  // the newline that ends the directive counts it up
        return;
      }
    }
    throw fx_error_c(file, line, errDirective + body);
  }

  // A reference, not a copy: the string given to the constructor must live until run() returns.
  const std::string& text;
  size_t pos = 0;
  int line = 1;
};

// Fills *_type and returns true for a known type name, or returns false and leaves *_type alone.
// Object types are matched whole; scalar names may carry a size, so "float3" has 3 columns and
// "float3x2" is a matrix of 3 rows and 2 columns.
bool typeFromName(const std::string& _name, fx_type_c* _type) {
  static const struct { const char* name; fx_base_e base; } objects[] = {
      {"string", FX_STRING}, {"texture", FX_TEXTURE}, {"texture1D", FX_TEXTURE1D}, {"texture2D", FX_TEXTURE2D},
      {"texture3D", FX_TEXTURE3D}, {"textureCUBE", FX_TEXTURECUBE}, {"sampler", FX_SAMPLER}, {"sampler1D", FX_SAMPLER1D},
      {"sampler2D", FX_SAMPLER2D}, {"sampler3D", FX_SAMPLER3D}, {"samplerCUBE", FX_SAMPLERCUBE}};
  for (const auto& o : objects) {
    if (_name == o.name) {
      *_type = fx_type_c{};
      _type->base = o.base;
      return true;
    }
  }
  if (_name == "matrix") {
    *_type = fx_type_c{FX_FLOAT, 4, 4, true, false};
    return true;
  }
  if (_name == "vector") {
    *_type = fx_type_c{FX_FLOAT, 1, 4, false, false};
    return true;
  }
  // Types of other widths fold into the three numeric bases, since values are stored as floats in
  // any case.
  static const struct { const char* name; fx_base_e base; } scalars[] = {
      {"float", FX_FLOAT}, {"half", FX_FLOAT}, {"double", FX_FLOAT}, {"int", FX_INT}, {"uint", FX_INT}, {"dword", FX_INT}, {"bool", FX_BOOL}};
  for (const auto& s : scalars) {
    size_t n = std::strlen(s.name);
    if (_name.compare(0, n, s.name) != 0) continue;
    std::string rest = _name.substr(n);
    fx_type_c t;
    t.base = s.base;
    if (rest.empty()) {
      *_type = t;
      return true;
    }
    // Sizes run from 1 to 4. Anything else, such as "float5", matches no form and ends in false.
    if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') {
      t.columns = uint32_t(rest[0] - '0');
      *_type = t;
      return true;
    }
    if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '1' && rest[0] <= '4' && rest[2] >= '1' && rest[2] <= '4') {
      t.rows = uint32_t(rest[0] - '0');
      t.columns = uint32_t(rest[2] - '0');
      t.matrix = true;
      *_type = t;
      return true;
    }
  }
  return false;
}

bool isNumeric(fx_base_e _base) { return _base == FX_BOOL || _base == FX_INT || _base == FX_FLOAT; }

// Recursive descent over the token list. Each method starts at its first token and leaves at just
// past its last, which is why tokens[at - 1].end marks the end of what was read.
class parser_c {
public:
  parser_c(const std::string& _text, const std::string& _file) : text(_text), lexer(_text, _file) {}

  fx_file_c run() {
    tokens = lexer.run();
    // Starts as the full text; the methods below blank parts of it as they recognise them.
    result.shaderText = text;
    while (peek().kind != fx_token_c::END) {
      const fx_token_c& t = peek();
      if (t.kind == fx_token_c::IDENTIFIER && (t.text == "technique" || t.text == "technique9")) {
        size_t begin = t.begin;
        technique();
        // The whole technique goes, from its keyword to the closing brace.
        blank(begin, tokens[at - 1].end);
      } else if (t.kind == fx_token_c::IDENTIFIER && (t.text == "struct" || t.text == "static" || t.text == "typedef")) {
        // Steps over the tokens without blanking, so the compiler still sees the declaration.
        skipDeclaration();
      } else if (isPunct(";")) {
        ++at;
      } else {
        declaration();
      }
    }
    // Taken after lexing, when any #line directive has had its effect.
    result.fileName = lexer.file;
    return result;
  }

private:
  // Looking past the end gives the end token again, so callers can look ahead freely.
  const fx_token_c& peek(size_t _ahead = 0) const { return tokens[std::min(at + _ahead, tokens.size() - 1)]; }
  // The end token is never consumed. The reference stays good, as the token list does not change
  // once lexed.
  const fx_token_c& take() {
    const fx_token_c& t = peek();
    if (t.kind != fx_token_c::END) ++at;
    return t;
  }
  bool isPunct(const char* _p, size_t _ahead = 0) const {
    return peek(_ahead).kind == fx_token_c::PUNCTUATION && peek(_ahead).text == _p;
  }
  bool isWord(const char* _w) const { return peek().kind == fx_token_c::IDENTIFIER && peek().text == _w; }
  [[noreturn]] void fail(const std::string& _text, const fx_token_c& _at) const { throw fx_error_c(fileName(), _at.line, _text); }
  [[noreturn]] void unexpected() const {
    const fx_token_c& t = peek();
    fail(std::string(errUnexpected) + (t.kind == fx_token_c::END ? std::string("end of file") : "'" + t.text + "'"), t);
  }
  std::string fileName() const { return lexer.file; }
  void expect(const char* _p) {
    if (!isPunct(_p)) fail(std::string(errExpected) + "'" + _p + "' before " + describe(peek()), peek());
    ++at;
  }
  static std::string describe(const fx_token_c& _t) { return _t.kind == fx_token_c::END ? "end of file" : "'" + _t.text + "'"; }
  std::string identifier() {
    if (peek().kind != fx_token_c::IDENTIFIER) fail(std::string(errExpected) + "a name before " + describe(peek()), peek());
    return take().text;
  }

  // Newlines are kept and the length does not change, so token offsets remain usable for later
  // blanking and the compiler reports the right lines.
  void blank(size_t _begin, size_t _end) {
    for (size_t i = _begin; i < _end && i < result.shaderText.size(); ++i) {
      if (result.shaderText[i] != '\n') result.shaderText[i] = ' ';
    }
  }

  // Skips a balanced group that starts at the current opening token.
  void skipGroup(const char* _open, const char* _close) {
    // Counts only the given pair: for "(a(b))" the depth goes 1, 2, 1, 0. The loop tests at its
    // end because the depth is zero until the opening token has been read.
    int depth = 0;
    do {
      if (peek().kind == fx_token_c::END) unexpected();
      if (isPunct(_open)) ++depth;
      if (isPunct(_close)) --depth;
      ++at;
    } while (depth > 0);
  }

  // A structure, static global or typedef: code for the compiler, up to its ';' at depth 0.
  void skipDeclaration() {
    // Groups are stepped over whole, so the semicolons between the members of a structure do not
    // end the declaration.
    while (!isPunct(";")) {
      if (isPunct("{")) {
        skipGroup("{", "}");
      } else if (isPunct("(")) {
        skipGroup("(", ")");
      } else if (peek().kind == fx_token_c::END) {
        unexpected();
      } else {
        ++at;
      }
    }
    ++at;
  }

  // Reads a parameter or a function; the two look alike until the token after the name. A
  // parameter is added to result only at the end, after all its parts have been accepted.
  void declaration() {
    size_t begin = peek().begin;
    bool rowMajor = false, columnMajor = false;
    // Qualifiers may come in any order and number. Only the two matrix orders are remembered; the
    // rest are skipped.
    while (isWord("uniform") || isWord("extern") || isWord("const") || isWord("shared") || isWord("row_major") ||
           isWord("column_major") || isWord("volatile") || isWord("inline")) {
      rowMajor = rowMajor || isWord("row_major");
      columnMajor = columnMajor || isWord("column_major");
      ++at;
    }
    const fx_token_c& typeToken = peek();
    std::string typeName = identifier();
    if (isPunct("<") && (typeName == "matrix" || typeName == "vector")) fail(errGeneric, typeToken);
    std::string name = identifier();
    // Decided before the type is looked up, because a function may return void or a structure,
    // which are not parameter types.
    if (isPunct("(")) {
      function(name);
      return;
    }
    fx_value_c value;
    if (!typeFromName(typeName, &value.type)) fail(errType + typeName + "'", typeToken);
    // column_major wins if both are given.
    value.type.rowMajor = rowMajor && !columnMajor;
    value.name = name;
    value.line = typeToken.line;
    if (isPunct("[")) {
      ++at;
      const fx_token_c& size = peek();
      // Base 0 lets the size be hexadecimal, so 0x10 is 16. A size that is not a number, such as a
      // constant's name, becomes 0 and is refused below.
      long count = size.kind == fx_token_c::NUMBER ? std::strtol(size.text.c_str(), nullptr, 0) : 0;
      if (count <= 0 || count > maxElements) fail(errArraySize, size);
      value.elements = uint32_t(count);
      ++at;
      expect("]");
    }
    if (isPunct(":")) {
      ++at;
      if (isWord("register")) fail(errRegister, peek());
      value.semantic = identifier();
    }
    if (isPunct("<")) {
      size_t annotationBegin = peek().begin;
      value.annotations = annotations();
      // Annotations are unknown to the compiler, so they are blanked even when the rest of the
      // declaration stays.
      blank(annotationBegin, tokens[at - 1].end);
    }
    bool isSampler = value.type.base >= FX_SAMPLER && value.type.base <= FX_SAMPLERCUBE;
    // The parameter is pushed last, so the present count is the index it will get; the sampler
    // entry stores that index to refer to it.
    size_t parameterIndex = result.parameters.size();
    if (isPunct("=")) {
      size_t initBegin = peek().begin;
      ++at;
      if (isSampler && isWord("sampler_state")) {
        ++at;
        fx_sampler_c sampler;
        sampler.parameter = parameterIndex;
        expect("{");
        while (!isPunct("}")) sampler.states.push_back(assignment());
        ++at;
        result.samplers.push_back(sampler);
        // Blanks from the equals sign to the closing brace, which leaves the compiler a plain
        // sampler declaration with its semicolon.
        blank(initBegin, tokens[at - 1].end);
      } else {
        initializer(&value);
      }
    }
    if (isPunct(",")) fail(errDeclarators, peek());
    expect(";");
    // Strings and textures disappear from the shader text, qualifiers and semicolon included.
    // Numeric parameters and samplers stay, because shader code refers to them.
    if (!isNumeric(value.type.base) && !isSampler) {
      blank(begin, tokens[at - 1].end);
    }
    if (isNumeric(value.type.base)) {
      // Room for whole registers: a float3x3 array of 2 needs 2 * 3 * 4 = 24 floats.
      value.numbers.resize(size_t(std::max<uint32_t>(value.elements, 1)) * registersOf(value.type) * 4, 0.0f);
      layOut(&value);
    }
    result.parameters.push_back(value);
  }

  // Records the name, by which a compile statement is later checked, and leaves the text to the
  // compiler. Tokens between the parameter list and the body, such as a semantic, are passed over;
  // a semicolon there means a prototype, which is refused.
  void function(const std::string& _name) {
    skipGroup("(", ")");
    while (!isPunct("{")) {
      if (peek().kind == fx_token_c::END || isPunct(";")) unexpected();
      ++at;
    }
    skipGroup("{", "}");
    result.functions.push_back(_name);
  }

  // Flat initial values gathered by initializer(), laid into registers of four.
  std::vector<float> flat;

  // Reads up to the semicolon, which it leaves for the caller. Braces, commas and parentheses are
  // skipped without checking their nesting, so "{1, -2}" and "float2(1, -2)" both gather 1 and -2
  // into flat.
  void initializer(fx_value_c* _value) {
    const fx_token_c& start = peek();
    flat.clear();
    if (_value->type.base == FX_STRING) {
      if (peek().kind != fx_token_c::STRING) fail(errInitializer + _value->name + "'", start);
      _value->text = take().text;
      return;
    }
    if (!isNumeric(_value->type.base)) fail(errInitializer + _value->name + "'", start);
    while (!isPunct(";")) {
      const fx_token_c& t = peek();
      if (isPunct("{") || isPunct("}") || isPunct(",") || isPunct("(") || isPunct(")")) {
        ++at;
      } else if (t.kind == fx_token_c::IDENTIFIER && (t.text == "true" || t.text == "false")) {
        flat.push_back(t.text == "true" ? 1.0f : 0.0f);
        ++at;
      } else if (t.kind == fx_token_c::IDENTIFIER && isPunct("(", 1)) {
        // A word before a parenthesis must be a type name, as in a constructor. Only its validity
        // matters; the declared type decides the layout.
        fx_type_c ignored;
        if (!typeFromName(t.text, &ignored)) fail(errInitializer + _value->name + "'", start);
        ++at;
      } else if (isPunct("-") || isPunct("+") || t.kind == fx_token_c::NUMBER) {
        float sign = 1.0f;
        if (isPunct("-") || isPunct("+")) {
          sign = isPunct("-") ? -1.0f : 1.0f;
          ++at;
        }
        if (peek().kind != fx_token_c::NUMBER) fail(errInitializer + _value->name + "'", start);
        flat.push_back(sign * float(std::strtod(take().text.c_str(), nullptr)));
      } else {
        fail(errInitializer + _value->name + "'", start);
      }
    }
  }

  // Moves the packed values to the padded layout that setFlat also writes. For a float3x2, value 3
  // is row 1, column 1 and lands at 1 * 4 + 1 = 5. Values beyond the declared size are dropped.
  void layOut(fx_value_c* _value) {
    const fx_type_c& t = _value->type;
    size_t perElement = size_t(t.rows) * t.columns;
    for (size_t i = 0; i < flat.size(); ++i) {
      size_t element = i / perElement, within = i % perElement;
      size_t row = within / t.columns, column = within % t.columns;
      size_t at4 = (element * registersOf(t) + row) * 4 + column;
      if (at4 < _value->numbers.size()) _value->numbers[at4] = flat[i];
    }
    // A single value initialises every component, as a scalar does when widened.
    if (flat.size() == 1 && perElement > 1) {
      for (size_t r = 0; r < t.rows; ++r)
        for (size_t c = 0; c < t.columns; ++c) _value->numbers[r * 4 + c] = flat[0];
    }
  }

  // Reads the list between angle brackets and returns positions in result.annotations, where the
  // annotations of all objects are kept together. Each one needs a value.
  std::vector<size_t> annotations() {
    expect("<");
    std::vector<size_t> list;
    while (!isPunct(">")) {
      fx_value_c a;
      const fx_token_c& typeToken = peek();
      std::string typeName = identifier();
      // Numbers and strings are allowed but matrices are not, so one register of four floats is
      // enough below.
      if (!typeFromName(typeName, &a.type) || !(isNumeric(a.type.base) || a.type.base == FX_STRING) || a.type.matrix) {
        fail(errAnnotationType + typeName + "'", typeToken);
      }
      a.name = identifier();
      a.line = typeToken.line;
      expect("=");
      initializer(&a);
      if (isNumeric(a.type.base)) {
        a.numbers.assign(4, 0.0f);
        layOut(&a);
      }
      expect(";");
      // The size before the push is the index the annotation gets.
      list.push_back(result.annotations.size());
      result.annotations.push_back(a);
    }
    ++at;
    return list;
  }

  // Reads one setting, as found in passes and sampler_state blocks, and sorts its value by form:
  // compile, reference, name or number. Whether the state exists and what a name means is not
  // decided here; resolveState receives the result when the effect is created.
  fx_assignment_c assignment() {
    fx_assignment_c a;
    a.line = peek().line;
    a.state = identifier();
    if (isPunct("[")) {
      ++at;
      if (peek().kind != fx_token_c::NUMBER) unexpected();
      a.index = std::atoi(take().text.c_str());
      expect("]");
    }
    expect("=");
    const fx_token_c& t = peek();
    if (isWord("compile")) {
      ++at;
      a.kind = fx_assignment_c::COMPILE;
      a.profile = identifier();
      a.name = identifier();
      expect("(");
      if (!isPunct(")")) fail(errCompileArguments, peek());
      ++at;
    } else if (isPunct("<") || isPunct("(")) {
      // A reference may stand in angle brackets or parentheses, but must close with the kind it
      // opened with.
      const char* close = isPunct("<") ? ">" : ")";
      ++at;
      a.kind = fx_assignment_c::REFERENCE;
      a.name = identifier();
      expect(close);
    } else if (t.kind == fx_token_c::IDENTIFIER && (t.text == "true" || t.text == "false" || t.text == "TRUE" || t.text == "FALSE")) {
      // Truth values become the numbers 1 and 0 and keep the default kind. They are tested before
      // other words, which would be stored as names.
      a.number = (t.text == "true" || t.text == "TRUE") ? 1 : 0;
      ++at;
    } else if (t.kind == fx_token_c::IDENTIFIER) {
      a.kind = fx_assignment_c::NAME;
      a.name = take().text;
    } else if (isPunct("-") || t.kind == fx_token_c::NUMBER) {
      double sign = 1;
      if (isPunct("-")) {
        sign = -1;
        ++at;
      }
      if (peek().kind != fx_token_c::NUMBER) fail(errStateValue, t);
      const std::string& n = take().text;
      // Hexadecimal digits include E and F, so the prefix is checked as well: "0xFF" is the
      // integer 255, while "1e3" and "2f" are floats.
      a.isFloat = n.find_first_of(".eEfF") != std::string::npos && n.compare(0, 2, "0x") != 0;
      // strtoll holds full unsigned 32-bit values, so 0xFFFFFFFF reads as 4294967295 even where
      // long has 32 bits.
      a.number = sign * (a.isFloat ? std::strtod(n.c_str(), nullptr) : double(std::strtoll(n.c_str(), nullptr, 0)));
    } else {
      fail(errStateValue, t);
    }
    expect(";");
    return a;
  }

  // Technique and pass names are optional, as are their annotations; an absent name stays empty.
  // Inside the braces only passes are accepted.
  void technique() {
    fx_technique_c tech;
    tech.line = take().line;
    if (peek().kind == fx_token_c::IDENTIFIER) tech.name = take().text;
    if (isPunct("<")) tech.annotations = annotations();
    expect("{");
    while (!isPunct("}")) {
      if (!isWord("pass")) unexpected();
      fx_pass_c pass;
      pass.line = take().line;
      if (peek().kind == fx_token_c::IDENTIFIER) pass.name = take().text;
      if (isPunct("<")) pass.annotations = annotations();
      expect("{");
      while (!isPunct("}")) pass.states.push_back(assignment());
      ++at;
      tech.passes.push_back(pass);
    }
    ++at;
    result.techniques.push_back(tech);
  }

  const std::string& text;
  lexer_c lexer;
  std::vector<fx_token_c> tokens;
  size_t at = 0;
  fx_file_c result;
};

}  // namespace

// Builds messages such as "effect(12): error: unexpected 'x'".
fx_error_c::fx_error_c(const std::string& _file, int _line, const std::string& _text)
    : std::runtime_error(_file + "(" + std::to_string(_line) + "): error: " + _text) {}

// Exact, case-sensitive match; the first declaration wins and -1 means none. The index serves all
// the per-parameter vectors of the effect.
int fx_file_c::findParameter(const std::string& _name) const {
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].name == _name) return int(i);
  }
  return -1;
}

std::string lowerCase(const std::string& _text) {
  std::string r = _text;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// A matrix takes one register per row, so float4x3 takes 4 and float3 takes 1. The row_major flag
// plays no part, and parser and setters must agree on this count.
uint32_t registersOf(const fx_type_c& _type) { return _type.matrix ? _type.rows : 1; }

fx_file_c parseEffect(const std::string& _text, const std::string& _fileName) {
  // The parser refers to _text and lives only for this statement, so the reference cannot outlast
  // the string.
  return parser_c(_text, _fileName).run();
}

}  // namespace d3dx9
