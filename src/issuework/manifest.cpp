// LoadManifest: the issue-work manifest file into a Manifest record.
#include <charconv>

#include "issuework/issuework.h"
#include "issuework/paths.h"

namespace zindlebot::issuework {
namespace {

// Reads the members of one JSON object into record fields by the usual JSON-to-record
// rules: unknown keys are ignored, null leaves a field at its default, and a value of
// another type is an error naming the field. After the first error the reader does nothing.
class FieldReader {
 public:
  // prefix_ goes before every key in error text, e.g. "issues[1]." gives "issues[1].key".
  FieldReader(const json::Object& object, std::string prefix)
      : object_(object), prefix_(std::move(prefix)) {}

  void text(std::string_view key, std::string& target) {
    if (const json::Value* value = member(key)) {
      if (const std::string* s = value->string()) {
        target = *s;
      } else {
        wrongType(key, "a string");
      }
    }
  }

  // Only a number kept as its source text is accepted. from_chars stops early on "1.5" or "1e2"
  // and reports out of range for 99999999999999999999, so all three become type errors.
  void integer(std::string_view key, int64_t& target) {
    if (const json::Value* value = member(key)) {
      const json::Number* number = value->number();
      const std::string* digits = number ? std::get_if<std::string>(&number->held) : nullptr;
      if (digits == nullptr || !parseInteger(*digits, target)) wrongType(key, "an integer");
    }
  }

  void boolean(std::string_view key, std::optional<bool>& target) {
    if (const json::Value* value = member(key)) {
      // boolean() gives an empty optional for any non-boolean value, which triggers the error;
      // false is stored like true.
      target = value->boolean();
      if (!target) wrongType(key, "a boolean");
    }
  }

  /// The member's value unless it is missing or null, or an error has occurred.
  const json::Value* member(std::string_view key) const {
    // Once an error is recorded, every later read sees no member, so the first error is the one
    // reported.
    if (error) return nullptr;
    auto found = object_.find(key);
    return found == object_.end() || found->second.isNull() ? nullptr : &found->second;
  }

  void wrongType(std::string_view key, std::string_view want) {
    error = Error("decode manifest: \"" + prefix_ + std::string(key) + "\" must be " +
                  std::string(want));
  }

  std::optional<Error> error;

 private:
  static bool parseInteger(const std::string& digits, int64_t& target) {
    const char* end = digits.data() + digits.size();
    auto [stop, err] = std::from_chars(digits.data(), end, target);
    // The whole text must be consumed, not just a valid prefix such as the "1" of "1.5".
    return err == std::errc() && stop == end;
  }

  const json::Object& object_;
  std::string prefix_;
};

Result<Issue> decodeIssue(const json::Value& value, const std::string& where) {
  Issue issue;
  // A null array element becomes an Issue with every field at its default, including an empty Key.
  if (value.isNull()) return issue;
  const json::Object* object = value.object();
  if (object == nullptr) return fail("decode manifest: \"" + where + "\" must be an object");
  FieldReader read(*object, where + ".");
  read.text("key", issue.Key);
  read.integer("number", issue.Number);
  read.text("title", issue.Title);
  read.text("url", issue.URL);
  read.text("branch_name", issue.BranchName);
  read.text("description", issue.Description);
  if (read.error) return fail(*read.error);
  return issue;
}

Result<Manifest> decodeManifest(const json::Value& value) {
  const json::Object* object = value.object();
  if (object == nullptr) return fail("decode manifest: the manifest must be a JSON object");
  Manifest manifest;
  FieldReader read(*object, "");
  read.text("project_path", manifest.ProjectPath);
  read.text("repo_name", manifest.RepoName);
  read.text("worktree_root", manifest.WorktreeRoot);
  read.boolean("use_worktrees", manifest.UseWorktrees);
  // Absent or null issues give no member here, leaving the list empty.
  if (const json::Value* issues = read.member("issues")) {
    const json::Array* list = issues->array();
    // After wrongType, the loop condition fails at once because list is null.
    if (list == nullptr) read.wrongType("issues", "a list");
    for (size_t i = 0; list != nullptr && i < list->size(); ++i) {
      Result<Issue> issue = decodeIssue((*list)[i], "issues[" + std::to_string(i) + "]");
      // A bad element stops decoding at once, and its text already names the element, such as
      // issues[1].key.
      if (!issue) return fail(issue.error());
      manifest.Issues.push_back(std::move(*issue));
    }
  }
  if (read.error) return fail(*read.error);
  return manifest;
}

}  // namespace

Result<Manifest> LoadManifest(std::string_view path) {
  // The ~ forms are expanded before reading, and file errors are returned without the decode
  // prefix.
  Result<std::string> content = readFile(expandPath(path));
  if (!content) return fail(content.error());
  // ExactText keeps each number as written, so the integer check sees 1.5 or 1e2 in their source
  // form.
  Result<json::Value> value = json::parseExact(*content, json::NumberMode::ExactText);
  // Parse errors get the same "decode manifest" start as the field errors.
  if (!value) return fail(value.error().wrap("decode manifest"));
  return decodeManifest(*value);
}

}  // namespace zindlebot::issuework
