// The writer: compact or indented JSON text from values, and the streaming `Writer` for
// records that keep their members' declared order.

#include <string>

#include "common/json.h"
#include "common/text.h"

namespace zindlebot::json {
namespace {

// Starts a new line indented two spaces per level, so level 0 gets no spaces.
void newline(std::string& out, size_t depth) {
  out += '\n';
  out.append(2 * depth, ' ');
}

// Number text is written exactly as held. A double goes through appendDouble, and when that
// refuses it (NaN and infinities, per the writer tests), null is written so that the output stays
// JSON.
void appendNumber(std::string& out, const Number& n) {
  if (const std::string* text = std::get_if<std::string>(&n.held)) {
    out += *text;
  } else if (!appendDouble(out, std::get<double>(n.held))) {
    out += "null";
  }
}

// Writes a value that has no members to open. Arrays and objects arrive here only when empty,
// because appendValue opens non-empty ones itself, so they print as [] or {} with no line break
// even in indented form.
void appendScalar(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      out += "null";
      break;
    case Kind::Bool:
      // kind() is Bool, so boolean() holds a value.
      out += *v.boolean() ? "true" : "false";  // NOLINT(bugprone-unchecked-optional-access)
      break;
    case Kind::Number:
      appendNumber(out, *v.number());
      break;
    case Kind::String:
      appendString(out, *v.string());
      break;
    case Kind::Array:
      out += "[]";
      break;
    case Kind::Object:
      out += "{}";
      break;
  }
}

// Writes `root` with an explicit stack instead of recursion, so that depth is bounded only
// by memory. In indented form the value starts at nesting level `depth`.
void appendValue(std::string& out, const Value& root, bool indented, size_t depth) {
  // One entry per container whose members are still being written; exactly one of array and object
  // is set. index counts the members already started, and for objects, member walks the map in its
  // own order.
  struct Open {
    const Array* array;
    const Object* object;
    size_t index;
    Object::const_iterator member;
  };
  std::vector<Open> open;
  const Value* next = &root;
  // Each pass first writes or opens next, if it is set, and then moves the innermost open
  // container on by one member or closes it.
  for (;;) {
    if (next != nullptr) {
      const Array* a = next->array();
      const Object* o = next->object();
      if (a != nullptr && !a->empty()) {
        out += '[';
        open.push_back({a, nullptr, 0, {}});
      } else if (o != nullptr && !o->empty()) {
        out += '{';
        open.push_back({nullptr, o, 0, o->begin()});
      } else {
        appendScalar(out, *next);
      }
      next = nullptr;
    }
    if (open.empty()) {
      return;
    }
    Open& top = open.back();
    size_t size = top.array != nullptr ? top.array->size() : top.object->size();
    // The level of top's members: at depth 0 with one open container, members sit at level 1 and
    // the closing bracket at level 0.
    const size_t level = depth + open.size();
    // Once every member is written, the closing bracket goes on its own line at the container's
    // own level.
    if (top.index == size) {
      if (indented) {
        newline(out, level - 1);
      }
      out += top.array != nullptr ? ']' : '}';
      open.pop_back();
      continue;
    }
    if (top.index > 0) {
      out += ',';
    }
    if (indented) {
      newline(out, level);
    }
    if (top.array != nullptr) {
      next = &(*top.array)[top.index];
    } else {
      // The key and the colon are written here; the member's value is written on the next pass
      // through the top of the loop.
      appendString(out, top.member->first);
      out += indented ? ": " : ":";
      next = &top.member->second;
      ++top.member;
    }
    ++top.index;
  }
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void appendString(std::string& out, std::string_view s) {
  out += '"';
  size_t pos = 0;
  while (pos < s.size()) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
      ++pos;
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          // Kept out of the text so that JSON embedded in HTML cannot open a tag.
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 0xF];
          break;
        default:
          // Other control bytes, including \b and \f, take the six-character form; 0x7f is not
          // below 0x20, so it is written as is.
          if (b < 0x20) {
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
          } else {
            out += static_cast<char>(b);
          }
      }
      continue;
    }
    Rune r = decodeRune(s, pos);
    if (r.length == 1) {
      out += "\\ufffd";  // an invalid byte
    } else if (r.code == 0x2028) {
      out += "\\u2028";  // line and paragraph separators end lines in JavaScript
    } else if (r.code == 0x2029) {
      out += "\\u2029";
    } else {
      // A valid multi-byte sequence is copied as its original bytes, including a real U+FFFD.
      out.append(s, pos, r.length);
    }
    pos += r.length;
  }
  out += '"';
}

// The whole value in compact form, starting at level 0.
std::string write(const Value& value) {
  std::string out;
  appendValue(out, value, false, 0);
  return out;
}

std::string writeIndented(const Value& value) {
  std::string out;
  appendValue(out, value, true, 0);
  return out;
}

// Each begin call opens a new level, and each end call closes the innermost one with its bracket.
void Writer::beginObject() { open('{'); }
void Writer::endObject() { close('}'); }
void Writer::beginArray() { open('['); }
void Writer::endArray() { close(']'); }

// Writes the separator and then the key. afterKey_ tells the next value call to skip its
// separator, so the value follows the colon directly.
void Writer::key(std::string_view name) {
  separate();
  appendString(out_, name);
  out_ += indented_ ? ": " : ":";
  afterKey_ = true;
}

// A whole Value is written at the writer's current level, so in indented form its members line up
// with the streamed members around it.
void Writer::value(const Value& v) {
  beforeValue();
  appendValue(out_, v, indented_, levels_.size());
}

void Writer::string(std::string_view s) {
  beforeValue();
  appendString(out_, s);
}

void Writer::boolean(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
}

void Writer::null() {
  beforeValue();
  out_ += "null";
}

// Runs before each member of an open container: a comma unless it is the first member, then, when
// indented, a new line at the member level. At top level it writes nothing.
void Writer::separate() {
  if (levels_.empty()) {
    return;
  }
  Level& top = levels_.back();
  if (!top.empty) {
    out_ += ',';
  }
  top.empty = false;
  if (indented_) {
    newline(out_, levels_.size());
  }
}

// A value right after a key already has its separator, so it consumes the flag instead.
void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
  } else {
    separate();
  }
}

// An opened container counts as a value of its parent, then starts a new level that has no members
// yet.
void Writer::open(char bracket) {
  beforeValue();
  out_ += bracket;
  levels_.push_back({});
}

// Reads the innermost level, so it must follow a matching open. An empty container closes on the
// same line, giving [] or {}; otherwise the bracket goes on a new line at the parent's level.
void Writer::close(char bracket) {
  bool wasEmpty = levels_.back().empty;
  levels_.pop_back();
  if (indented_ && !wasEmpty) {
    newline(out_, levels_.size());
  }
  out_ += bracket;
}

}  // namespace zindlebot::json
