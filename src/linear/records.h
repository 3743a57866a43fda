#pragma once
/// Linear's records as the program reads them from the GraphQL API.

#include <cstdint>
#include <string>

namespace zindlebot::linear {

/// A Linear team. JSON keys: "id", "key", "name".
struct Team {
  std::string ID;
  std::string Key;  ///< the short key that issue identifiers start with
  std::string Name;
};

/// A Linear issue. JSON keys: "id", "identifier", "number", "title", "url", "description",
/// "branchName", "team". A member missing from the response leaves its field empty.
struct Issue {
  std::string ID;
  std::string Identifier;  ///< team key, hyphen, number: "LUMA-123"
  int64_t Number = 0;
  std::string Title;
  std::string URL;
  std::string Description;
  std::string BranchName;
  linear::Team Team;
};

}  // namespace zindlebot::linear
