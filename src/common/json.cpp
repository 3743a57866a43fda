/*
 * Gives the JSON value type its copying, equality and destruction, which walk nested arrays and
 * objects with an explicit stack instead of recursion, plus typed accessors. Copying pairs
 * destination and source slots on the stack and shapes each container before its children are
 * filled. Equality pairs both sides the same way and stops at the first difference. The destructor
 * moves filled children out into a vector, so each container is destroyed holding only flat
 * children.
 */
#include "common/json.h"

#include "common/json_number.h"

namespace zindlebot::json {
namespace {

// Scalars and empty containers destroy without recursing, so only non-empty arrays and objects
// need moving out.
bool isFilledContainer(const Value& v) {
  if (const Array* a = v.array()) {
    return !a->empty();
  }
  if (const Object* o = v.object()) {
    return !o->empty();
  }
  return false;
}

// Moves the children of `v` that are themselves filled containers into `pending`, so that
// destroying `v` afterwards recurses no deeper than one level.
void detachNested(Value& v, std::vector<Value>& pending) {
  if (Array* a = v.array()) {
    for (Value& item : *a) {
      if (isFilledContainer(item)) {
        pending.push_back(std::move(item));
      }
    }
  } else if (Object* o = v.object()) {
    for (auto& [key, item] : *o) {
      if (isFilledContainer(item)) {
        pending.push_back(std::move(item));
      }
    }
  }
}

// Lets the destructor skip building its stack when no child is a filled container, as with an
// array of numbers.
bool hasNested(const Value& v) {
  if (const Array* a = v.array()) {
    for (const Value& item : *a) {
      if (isFilledContainer(item)) {
        return true;
      }
    }
  } else if (const Object* o = v.object()) {
    for (const auto& [key, item] : *o) {
      if (isFilledContainer(item)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

Value::Value(const Value& other) {
  std::vector<std::pair<Value*, const Value*>> pending{{this, &other}};
  while (!pending.empty()) {
    auto [to, from] = pending.back();
    pending.pop_back();
    if (const Array* a = from->array()) {
      // Sized once, so the addresses of the elements stay valid while they are filled.
      Array& copy = to->v_.emplace<Array>(a->size());
      for (size_t i = 0; i < a->size(); ++i) {
        pending.emplace_back(&copy[i], &(*a)[i]);
      }
    } else if (const Object* o = from->object()) {
      Object& copy = to->v_.emplace<Object>();
      for (const auto& [key, item] : *o) {
        // Source keys arrive sorted, so hinting at the end inserts each in constant time; the null
        // placeholder is filled when its pair is popped, and map nodes keep their addresses.
        auto it = copy.emplace_hint(copy.end(), key, Value());
        pending.emplace_back(&it->second, &item);
      }
    } else {
      to->v_ = from->v_;
    }
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    *this = Value(other);
  }
  return *this;
}

bool Value::operator==(const Value& other) const {
  std::vector<std::pair<const Value*, const Value*>> pending{{this, &other}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    // Kinds match past this point, so the other side's array or object below is never null.
    if (a->kind() != b->kind()) {
      return false;
    }
    if (const Array* x = a->array()) {
      const Array& y = *b->array();
      if (x->size() != y.size()) {
        return false;
      }
      for (size_t i = 0; i < x->size(); ++i) {
        pending.emplace_back(&(*x)[i], &y[i]);
      }
    } else if (const Object* x = a->object()) {
      const Object& y = *b->object();
      if (x->size() != y.size()) {
        return false;
      }
      // Both maps are ordered by key bytes, so walking them in step compares keys pairwise: {a,b}
      // against {a,c} fails at the second key.
      for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j) {
        if (i->first != j->first) {
          return false;
        }
        pending.emplace_back(&i->second, &j->second);
      }
    } else if (a->v_ != b->v_) {
      return false;
    }
  }
  return true;
}

Value::~Value() {
  if (!hasNested(*this)) {
    return;
  }
  std::vector<Value> pending;
  detachNested(*this, pending);
  while (!pending.empty()) {
    // v's children are detached before v leaves scope, so its own destruction meets only flat
    // children.
    Value v = std::move(pending.back());
    pending.pop_back();
    detachNested(v, pending);
  }
}

std::optional<bool> Value::boolean() const {
  if (const bool* b = std::get_if<bool>(&v_)) {
    return *b;
  }
  return std::nullopt;
}

std::optional<double> Value::asDouble() const {
  const Number* n = number();
  if (n == nullptr) {
    return std::nullopt;
  }
  if (const double* d = std::get_if<double>(&n->held)) {
    return *d;
  }
  auto converted = numberTextToDouble(std::get<std::string>(n->held));
  if (!converted) {
    return std::nullopt;
  }
  return *converted;
}

const Value* Value::find(std::string_view key) const {
  const Object* o = object();
  if (o == nullptr) {
    return nullptr;
  }
  auto it = o->find(key);
  return it == o->end() ? nullptr : &it->second;
}

}  // namespace zindlebot::json
