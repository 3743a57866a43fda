#pragma once
/// JSON values, the reader and the writer used on the MCP wire, in files and in tool texts.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

namespace zindlebot::json {

class Value;
using Array = std::vector<Value>;
/// Object members, ordered by the bytes of their keys (the order the writer uses).
using Object = std::map<std::string, Value, std::less<>>;

enum class Kind { Null, Bool, Number, String, Array, Object };

/// How the reader keeps numbers.
enum class NumberMode {
  ExactText,  ///< the number's source text, written back byte for byte (request IDs)
  Float64,    ///< a 64-bit float; a number out of the float range fails the decode
};

/// A number as read or built: either its exact source text or a 64-bit float.
struct Number {
  std::variant<std::string, double> held;
};

/// A JSON value. Default-constructed it is null.
class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(double d) : v_(Number{d}) {}
  Value(int i) : v_(Number{static_cast<double>(i)}) {}
  Value(int64_t i) : v_(Number{static_cast<double>(i)}) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  // Copying, comparing and destroying walk nested containers with a heap stack instead of
  // one recursive call per level, so that a value nested 10,000 levels deep (the reader's
  // limit) cannot exhaust the thread's stack.
  Value(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&&) noexcept = default;
  ~Value();

  /// A number held as exact text. `text` must be a valid JSON number.
  static Value numberText(std::string text) {
    Value v;
    v.v_ = Number{std::move(text)};
    return v;
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  /// Typed access: nullptr / nullopt when the value is of another kind.
  std::optional<bool> boolean() const;
  const std::string* string() const { return std::get_if<std::string>(&v_); }
  const Array* array() const { return std::get_if<Array>(&v_); }
  Array* array() { return std::get_if<Array>(&v_); }
  const Object* object() const { return std::get_if<Object>(&v_); }
  Object* object() { return std::get_if<Object>(&v_); }
  const Number* number() const { return std::get_if<Number>(&v_); }

  /// The number as a 64-bit float: a float is returned as is, exact text is converted
  /// (nullopt when it is out of range). nullopt for other kinds.
  std::optional<double> asDouble() const;

  /// Member of an object, or nullptr (also when this is not an object).
  const Value* find(std::string_view key) const;

  /// Same kind and same content; numbers compare by representation (text or float).
  bool operator==(const Value& other) const;

 private:
  std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> v_;
};

inline bool operator==(const Number& a, const Number& b) { return a.held == b.held; }

/// Reads the first JSON value of `text`; anything after it is ignored (a top-level number or
/// literal ends with its token: "12ab" reads as 12). White space may come before the value.
/// Invalid UTF-8 inside strings and keys becomes U+FFFD, one per invalid byte, and so does
/// an escaped UTF-16 surrogate that is not part of a pair; the last of duplicate keys
/// wins; nesting deeper than 10,000 levels fails as malformed. No comments, no BOM.
Result<Value> parseFirst(std::string_view text, NumberMode mode);

/// Reads exactly one JSON value: only white space may surround it.
Result<Value> parseExact(std::string_view text, NumberMode mode);

/// Converts every exact-text number inside `value` to a 64-bit float, as a Float64 read of
/// the same source would (correctly rounded; a number too small for a float becomes 0);
/// fails where that read would fail (a number too large for a float).
Result<Value> toFloatNumbers(const Value& value);

/// Compact JSON: no white space, object keys in byte order, "<", ">", "&", U+2028 and
/// U+2029 escaped, invalid UTF-8 written as U+FFFD, floats in their shortest round-trip
/// form (1, 1.5, 1e-7, 1e+21, -0), exact-text numbers as held. A float that is not finite
/// (which the reader never produces) is written as null, so the output stays valid JSON.
std::string write(const Value& value);

/// Like `write`, indented by two spaces per level with ": " after keys; empty containers
/// are written as {} and [].
std::string writeIndented(const Value& value);

/// Appends `s` as a JSON string literal, with the escaping rules of `write`.
void appendString(std::string& out, std::string_view s);

/// Appends the shortest round-trip text of a float as ECMAScript's Number-to-String writes
/// it, except that negative zero keeps its sign ("-0"). Non-finite values cannot be
/// written: returns false and appends nothing.
bool appendDouble(std::string& out, double d);

/// Streaming writer for records whose members keep their declared order (the value type
/// orders object keys by bytes). Keys and values must alternate correctly inside objects;
/// the writer inserts commas, and in indented mode line breaks and indentation, itself.
class Writer {
 public:
  explicit Writer(bool indented = false) : indented_(indented) {}

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);
  void value(const Value& v);
  void string(std::string_view s);
  void boolean(bool b);
  void null();

  /// The text written so far.
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void separate();
  void beforeValue();
  void open(char bracket);
  void close(char bracket);

  struct Level {
    bool empty = true;
  };
  std::string out_;
  std::vector<Level> levels_;
  bool indented_;
  bool afterKey_ = false;
};

}  // namespace zindlebot::json
