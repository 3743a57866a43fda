// The reader: Boost.JSON's SAX parser does the tokenizing; the handler below builds values,
// keeps number texts, repairs invalid UTF-8 and lets the last duplicate key win.

#include <boost/json/basic_parser_impl.hpp>
#include <limits>

#include "common/json.h"
#include "common/json_number.h"
#include "common/text.h"

namespace zindlebot::json {
namespace {

constexpr size_t kMaxDepth = 10'000;

// Appends `raw` with every byte that does not start a valid UTF-8 sequence replaced by
// U+FFFD, one replacement per byte.
void appendRepaired(std::string& out, std::string_view raw) {
  size_t pos = 0;
  while (pos < raw.size()) {
    if (static_cast<unsigned char>(raw[pos]) < 0x80) {
      out += raw[pos++];
      continue;
    }
    Rune r = decodeRune(raw, pos);
    appendRune(out, r.code);
    pos += r.length;
  }
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of a "\uXXXX" escape starting at `pos`, or -1.
int escapedUnit(std::string_view text, size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') {
    return -1;
  }
  int unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    if (!isHex(text[i])) {
      return -1;
    }
    unit = unit * 16 + (text[i] <= '9' ? text[i] - '0' : (text[i] | 0x20) - 'a' + 10);
  }
  return unit;
}

// Boost's parser refuses an escaped UTF-16 surrogate that is not part of a pair, which is
// valid JSON (and what JavaScript's JSON.stringify writes for a lone surrogate). Such an
// escape is rewritten as "\ufffd", the character it decodes to, which has the same length,
// so error offsets stay right. A backslash only occurs inside strings in valid JSON, and
// each one starts a two-character escape, so a left-to-right walk over the backslashes
// sees exactly the escapes. Returns nullopt when there is nothing to rewrite.
std::optional<std::string> replaceLoneSurrogates(std::string_view text) {
  std::optional<std::string> out;
  for (size_t pos = text.find('\\'); pos != std::string_view::npos; pos = text.find('\\', pos)) {
    int unit = escapedUnit(text, pos);
    if (unit < 0xD800 || unit > 0xDFFF) {
      pos += 2;
      continue;
    }
    int next = escapedUnit(text, pos + 6);
    if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      pos += 12;
      continue;
    }
    if (!out) {
      out.emplace(text);
    }
    out->replace(pos, 6, "\\ufffd");
    pos += 6;
  }
  return out;
}

class Builder {
 public:
  static constexpr size_t max_array_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_object_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_string_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_key_size = std::numeric_limits<size_t>::max();

  explicit Builder(NumberMode mode) : mode_(mode) {}

  Value take() { return std::move(root_); }
  bool numberOutOfRange() const { return numberOutOfRange_; }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }

  bool on_array_begin(boost::json::error_code&) {
    open(Value(Array{}));
    return true;
  }
  bool on_array_end(size_t, boost::json::error_code&) { return close(); }
  bool on_object_begin(boost::json::error_code&) {
    open(Value(Object{}));
    return true;
  }
  bool on_object_end(size_t, boost::json::error_code&) { return close(); }

  bool on_string_part(boost::json::string_view s, size_t, boost::json::error_code&) {
    raw_.append(s.data(), s.size());
    return true;
  }
  bool on_string(boost::json::string_view s, size_t, boost::json::error_code&) {
    raw_.append(s.data(), s.size());
    std::string text;
    appendRepaired(text, raw_);
    raw_.clear();
    emit(Value(std::move(text)));
    return true;
  }
  bool on_key_part(boost::json::string_view s, size_t, boost::json::error_code&) {
    raw_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, size_t, boost::json::error_code&) {
    raw_.append(s.data(), s.size());
    std::string& key = open_.back().key;
    key.clear();
    appendRepaired(key, raw_);
    raw_.clear();
    return true;
  }

  // Boost hands over the number's source text in parts; its own value is not used, so
  // that exact text survives and floats are correctly rounded.
  bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
    raw_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(int64_t, boost::json::string_view s, boost::json::error_code& ec) {
    return number(s, ec);
  }
  bool on_uint64(uint64_t, boost::json::string_view s, boost::json::error_code& ec) {
    return number(s, ec);
  }
  bool on_double(double, boost::json::string_view s, boost::json::error_code& ec) {
    return number(s, ec);
  }

  bool on_bool(bool b, boost::json::error_code&) {
    emit(Value(b));
    return true;
  }
  bool on_null(boost::json::error_code&) {
    emit(Value());
    return true;
  }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

 private:
  struct Open {
    Value container;
    std::string key;  // the key whose value comes next, inside an object
  };

  bool number(boost::json::string_view s, boost::json::error_code& ec) {
    raw_.append(s.data(), s.size());
    if (mode_ == NumberMode::ExactText) {
      emit(Value::numberText(std::move(raw_)));
    } else if (auto d = numberTextToDouble(raw_)) {
      emit(Value(*d));
    } else {
      numberOutOfRange_ = true;
      ec = boost::json::error::exception;
      return false;
    }
    raw_.clear();
    return true;
  }

  void open(Value container) { open_.push_back(Open{std::move(container), {}}); }

  bool close() {
    Value done = std::move(open_.back().container);
    open_.pop_back();
    emit(std::move(done));
    return true;
  }

  void emit(Value v) {
    if (open_.empty()) {
      root_ = std::move(v);
    } else if (Array* a = open_.back().container.array()) {
      a->push_back(std::move(v));
    } else {
      Open& o = open_.back();
      o.container.object()->insert_or_assign(std::move(o.key), std::move(v));
      o.key.clear();
    }
  }

  NumberMode mode_;
  std::vector<Open> open_;
  Value root_;
  std::string raw_;  // text of the string, key or number being read
  bool numberOutOfRange_ = false;
};

std::string describeCharacter(char c) {
  if (c >= 0x20 && c < 0x7F) {
    return std::string{'\'', c, '\''};
  }
  static constexpr char kHexDigits[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(c);
  return std::string{'\'', '\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF], '\''};
}

std::string describeFailure(const boost::json::error_code& ec, std::string_view text, size_t offset,
                            const Builder& builder) {
  std::string at = " at offset " + std::to_string(offset);
  if (builder.numberOutOfRange()) {
    return "number out of range of a 64-bit float" + at;
  }
  if (ec == boost::json::error::too_deep) {
    return "nesting deeper than " + std::to_string(kMaxDepth) + " levels" + at;
  }
  if (ec == boost::json::error::exponent_overflow) {
    return "number exponent too large" + at;
  }
  if (ec == boost::json::error::incomplete || offset >= text.size()) {
    return "unexpected end of JSON input";
  }
  return "invalid character " + describeCharacter(text[offset]) + at;
}

Result<Value> parse(std::string_view text, NumberMode mode, bool exact) {
  std::optional<std::string> rewritten = replaceLoneSurrogates(text);
  if (rewritten) {
    text = *rewritten;
  }
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;
  boost::json::basic_parser<Builder> parser(options, mode);
  boost::json::error_code ec;
  size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) {
    return fail(describeFailure(ec, text, used, parser.handler()));
  }
  // The parser has read the value and any white space after it.
  if (exact && used < text.size()) {
    return fail("invalid character " + describeCharacter(text[used]) +
                " after top-level value at offset " + std::to_string(used));
  }
  return parser.handler().take();
}

}  // namespace

Result<Value> parseFirst(std::string_view text, NumberMode mode) {
  return parse(text, mode, false);
}

Result<Value> parseExact(std::string_view text, NumberMode mode) { return parse(text, mode, true); }

Result<Value> toFloatNumbers(const Value& value) {
  Value out = value;
  std::vector<Value*> pending{&out};
  while (!pending.empty()) {
    Value* v = pending.back();
    pending.pop_back();
    if (Array* a = v->array()) {
      for (Value& item : *a) {
        pending.push_back(&item);
      }
    } else if (Object* o = v->object()) {
      for (auto& [key, item] : *o) {
        pending.push_back(&item);
      }
    } else if (const Number* n = v->number()) {
      if (const std::string* text = std::get_if<std::string>(&n->held)) {
        auto d = numberTextToDouble(*text);
        if (!d) {
          return fail("number " + *text + " out of range of a 64-bit float");
        }
        *v = Value(*d);
      }
    }
  }
  return out;
}

}  // namespace zindlebot::json
