/*
 * Maps an HTML named reference to its replacement text by binary search over a constant table
 * filled from the included list and kept sorted by name bytes.
 */
#include "common/html_entities.h"

#include <algorithm>
#include <iterator>

namespace zindlebot {
namespace {

struct Entity {
  std::string_view name;
  std::string_view text;
};

// Sorted by the bytes of the name.
constexpr Entity kEntities[] = {
#include "common/html_entities.inc"
};

}  // namespace

std::optional<std::string_view> lookupHTMLEntity(std::string_view name) {
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                             [](const Entity& e, std::string_view n) { return e.name < n; });
  // lower_bound yields the first name not below `name`, so only exact equality counts as a match.
  if (it == std::end(kEntities) || it->name != name) {
    return std::nullopt;
  }
  return it->text;
}

}  // namespace zindlebot
