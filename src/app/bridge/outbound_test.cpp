/*
 * Tests filterOutbound on fixed lines and on generated ones. Helpers build a tool catalogue the
 * way the child writes it, parse the output strictly, and read fields by dotted path. A seeded
 * generator plants tokens, credentials and home paths in text, keys, values and IDs, and sometimes
 * damages the line. Each result is then searched for those secrets both as raw bytes and inside
 * decoded JSON strings and keys. Each test first builds a ScopedHome for /home/user, and the
 * expectations treat that directory as a local path to be redacted.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/bridge/policy.h"
#include "app/bridge/scoped_home.h"

namespace zindlebot::bridge {
namespace {

json::Value property(std::string type, std::string description) {
  return json::Object{{"type", json::Value(type)}, {"description", json::Value(description)}};
}

// Builds one catalogue entry; an empty required list leaves the "required" member out entirely, as
// for the ping tool and the team listing.
json::Value tool(std::string name, std::string description, json::Object properties,
                 std::vector<std::string> required) {
  json::Object schema{{"type", json::Value("object")},
                      {"properties", json::Value(std::move(properties))}};
  if (!required.empty()) {
    json::Array names;
    for (std::string& r : required) {
      names.emplace_back(std::move(r));
    }
    schema.emplace("required", json::Value(std::move(names)));
  }
  return json::Object{{"name", json::Value(name)},
                      {"description", json::Value(description)},
                      {"inputSchema", json::Value(std::move(schema))}};
}

// The server's catalogue answer, as the child writes it.
std::string catalogueLine() {
  // Six tools: four that always cross, web_search that never does, and the finish tool that
  // crosses only with mutations on. The ticket-start and resolve entries carry the texts that
  // rewriting is expected to replace.
  json::Array tools{
      tool("zindlebot_ping",
           "Returns a short greeting to verify that the ZindleBot MCP server is reachable.",
           {{"name", property("string", "Name to greet")}}, {}),
      tool("web_search", "Searches the web for a query.",
           {{"query", property("string", "Search query")}}, {"query"}),
      tool("dev_linear_start_ticket",
           "Voice-friendly development workflow to fetch one Linear ticket, prepare its repo "
           "worktree, start tmux, and optionally prompt Codex.",
           {{"team", property("string", "Linear team key, e.g. LUMA")},
            {"number", property("number", "Linear ticket number, e.g. 123")},
            {"repo", property("string",
                              "Optional repo name or path; if omitted, the team key is mapped "
                              "to a repo")},
            {"dry_run", property("boolean", "Validate and return planned session")},
            {"start_implementation", property("boolean", "Send an implementation prompt")},
            {"implementation_prompt", property("string", "Optional custom prompt")}},
           {"team", "number"}),
      tool("dev_linear_list_teams", "Lists Linear teams.", {}, {}),
      tool("dev_project_resolve",
           "Finds a development Git repository under ~/Dev or validates a project path, "
           "including branch and worktree layout context.",
           {{"query", property("string",
                               "Project name such as lumacot, or a path such as "
                               "~/Dev/lumacot")}},
           {"query"}),
      tool("dev_linear_finish_ticket", "Records a completion message.",
           {{"issue_key", property("string", "Linear issue key, e.g. LUMA-123")}}, {"issue_key"}),
  };
  json::Object result{{"tools", json::Value(std::move(tools))}};
  // The result is written by json::write and wrapped by hand with id 2, which the tests later
  // expect back as the number text "2".
  return R"({"jsonrpc":"2.0","id":2,"result":)" + json::write(json::Value(std::move(result))) + "}";
}

json::Value exact(std::string_view text) {
  // A strict parse of the whole output; on failure it records a test error and returns a default
  // Value so the test can go on.
  Result<json::Value> value = json::parseExact(text, json::NumberMode::ExactText);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json::Value());
}

std::vector<std::string> toolNames(const json::Value& message) {
  std::vector<std::string> names;
  // Relies on the output holding result.tools with a string name in every entry; it is used only
  // on catalogue output.
  for (const json::Value& entry : *message.find("result")->find("tools")->array()) {
    names.push_back(*entry.find("name")->string());
  }
  return names;
}

// Follows a dotted path such as "inputSchema.properties.repo.description" from the entry at index,
// looking up one segment per dot. Any missing step yields "(absent)". A final string is returned
// as is and any other value as written JSON, so required reads as ["team","number"].
std::string text(const json::Value& tools, size_t index, std::string_view path) {
  const json::Value* at = &tools.array()->at(index);
  size_t start = 0;
  while (start <= path.size()) {
    size_t dot = path.find('.', start);
    // When no dot remains, npos as the length takes the rest of the path as the last key.
    std::string_view key = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
    at = at->find(key);
    if (at == nullptr) {
      return "(absent)";
    }
    if (dot == std::string_view::npos) {
      break;
    }
    start = dot + 1;
  }
  return at->string() != nullptr ? *at->string() : json::write(*at);
}

TEST(FilterOutbound, ToolListWithoutMutations) {
  ScopedHome home("/home/user");
  // With mutations off, web_search and the finish tool are dropped and the other four keep their
  // catalogue order.
  json::Value sent = exact(newBridgePolicy(false).filterOutbound(catalogueLine()));
  using Names = std::vector<std::string>;
  EXPECT_EQ(toolNames(sent), (Names{"zindlebot_ping", "dev_linear_start_ticket",
                                    "dev_linear_list_teams", "dev_project_resolve"}));
  const json::Value& tools = *sent.find("result")->find("tools");
  EXPECT_EQ(text(tools, 0, "description"),
            "Returns a short greeting to verify that the ZindleBot MCP server is reachable.");
  EXPECT_EQ(text(tools, 1, "description"),
            "Bridge-safe dry-run workflow to fetch one Linear ticket and return the planned "
            "repo worktree and tmux setup. The XiaoZhi bridge forces dry_run=true and does not "
            "start Codex.");
  EXPECT_EQ(text(tools, 1, "inputSchema.properties.repo.description"),
            "Optional project name such as lumacot; explicit paths are blocked by the XiaoZhi "
            "bridge");
  // Both prompt properties are gone while "required" is untouched, and dry_run keeps its schema.
  EXPECT_EQ(text(tools, 1, "inputSchema.properties.implementation_prompt"), "(absent)");
  EXPECT_EQ(text(tools, 1, "inputSchema.properties.start_implementation"), "(absent)");
  EXPECT_EQ(text(tools, 1, "inputSchema.properties.dry_run.type"), "boolean");
  EXPECT_EQ(text(tools, 1, "inputSchema.required"), R"(["team","number"])");
  EXPECT_EQ(text(tools, 3, "description"),
            "Finds a development Git repository by project name and returns branch and "
            "worktree layout context. The XiaoZhi bridge blocks explicit paths.");
  EXPECT_EQ(text(tools, 3, "inputSchema.properties.query.description"),
            "Project name such as lumacot");
  // The id returns as the exact number text it had, not as a re-encoded number.
  EXPECT_EQ(*sent.find("id"), json::Value::numberText("2"));
}

TEST(FilterOutbound, ToolListWithMutations) {
  ScopedHome home("/home/user");
  // With mutations on, the finish tool appears last in catalogue order and the ticket-start
  // description stays the server's; the repo description is rewritten anyway.
  json::Value sent = exact(newBridgePolicy(true).filterOutbound(catalogueLine()));
  using Names = std::vector<std::string>;
  EXPECT_EQ(toolNames(sent),
            (Names{"zindlebot_ping", "dev_linear_start_ticket", "dev_linear_list_teams",
                   "dev_project_resolve", "dev_linear_finish_ticket"}));
  const json::Value& tools = *sent.find("result")->find("tools");
  EXPECT_EQ(text(tools, 1, "description"),
            "Voice-friendly development workflow to fetch one Linear ticket, prepare its repo "
            "worktree, start tmux, and optionally prompt Codex.");
  EXPECT_EQ(text(tools, 1, "inputSchema.properties.repo.description"),
            "Optional project name such as lumacot; explicit paths are blocked by the XiaoZhi "
            "bridge");
  // The property named like a sensitive key survives: inside a schema it is only a name.
  EXPECT_EQ(text(tools, 1, "inputSchema.properties.implementation_prompt.description"),
            "Optional custom prompt");
  EXPECT_EQ(text(tools, 1, "inputSchema.properties.start_implementation.type"), "boolean");
}

struct LineCase {
  std::string what;
  std::string line;
  std::string sent;
};

TEST(FilterOutbound, Lines) {
  ScopedHome home("/home/user");
  // Every case runs with mutations off. The expectations show that an object's members come back
  // sorted by key and that numbers inside an object keep their written text. Only the top-level id
  // escapes redaction, while an id nested under result is redacted. Lines that are not objects go
  // through redactBridgePayload, which in the array case turned 1.50 into 1.5. Malformed tool
  // lists and schemas pass through unchanged, and "Token " is treated as sensitive while "api-key"
  // is not.
  const LineCase cases[] = {
      {"not JSON", "panic: open /home/user/x failed token=abc",
       "panic: open [local path] failed token=[redacted]"},
      {"array", R"([1.50, "/etc/hosts", {"apikey": "k"}])",
       R"([1.5,"[local path]",{"apikey":"[redacted]"}])"},
      {"null", "null", "null"},
      {"array with trailing text", R"(["\/home\/user"] x)", R"(["\/home\/user"] x)"},
      {"members reordered, numbers kept",
       R"({"jsonrpc":"2.0","id":1.50,"result":{"content":[{"type":"text","text":"Saved /home/user/Dev/x/reports/issue.json"}],"n":1e3}})",
       R"({"id":1.50,"jsonrpc":"2.0","result":{"content":[{"text":"Saved [local path]","type":"text"}],"n":1e3}})"},
      {"path-like ID kept",
       R"({"jsonrpc":"2.0","id":"/home/user/secret token=abc","result":{"echo":"/home/user/secret token=abc"}})",
       R"({"id":"/home/user/secret token=abc","jsonrpc":"2.0","result":{"echo":"[local path] token=[redacted]"}})"},
      {"null ID kept", R"({"id":null,"x":"/etc/x"})", R"({"id":null,"x":"[local path]"})"},
      {"nested id is not kept", R"({"result":{"id":"/etc/x"}})",
       R"({"result":{"id":"[local path]"}})"},
      {"anything after the object is ignored", R"({"a":1} {"b":"/etc/x"})", R"({"a":1})"},
      {"error answer",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32603,"message":"open /home/user/.config/x: denied"}})",
       R"({"error":{"code":-32603,"message":"open [local path] denied"},"id":3,"jsonrpc":"2.0"})"},
      {"sensitive member", R"({"id":4,"result":{"Token ":"abc","api-key":"k"}})",
       R"({"id":4,"result":{"Token ":"[redacted]","api-key":"k"}})"},
      {"tools not in a result object", R"({"tools":[{"name":"web_search"}]})",
       R"({"tools":[{"name":"web_search"}]})"},
      {"result not an object", R"({"result":[{"tools":[]}]})", R"({"result":[{"tools":[]}]})"},
      {"tools not a list", R"({"result":{"tools":{"name":"web_search"}}})",
       R"({"result":{"tools":{"name":"web_search"}}})"},
      {"odd entries dropped",
       R"({"result":{"tools":[1,"zindlebot_ping",{"description":"no name"},{"name":5},{"name":"zindlebot_ping"}],"next":"x"}})",
       R"({"result":{"next":"x","tools":[{"name":"zindlebot_ping"}]}})"},
      {"schemas of other shapes left alone",
       R"({"result":{"tools":[{"name":"dev_linear_start_ticket","inputSchema":{"properties":{"repo":"x","start_implementation":1}}},{"name":"dev_project_resolve","inputSchema":[]}]}})",
       R"({"result":{"tools":[{"description":"Bridge-safe dry-run workflow to fetch one Linear ticket and return the planned repo worktree and tmux setup. The XiaoZhi bridge forces dry_run=true and does not start Codex.","inputSchema":{"properties":{"repo":"x"}},"name":"dev_linear_start_ticket"},{"description":"Finds a development Git repository by project name and returns branch and worktree layout context. The XiaoZhi bridge blocks explicit paths.","inputSchema":[],"name":"dev_project_resolve"}]}})"},
      {"invalid UTF-8 outside JSON", "oops \xff /etc/x", "oops \xef\xbf\xbd [local path]"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(newBridgePolicy(false).filterOutbound(c.line), c.sent) << c.what;
  }
}

TEST(FilterOutbound, DeepNestingWithinTheReaderLimit) {
  ScopedHome home("/home/user");
  // Two arrays nested 9998 deep, one as the id and one under r. The id must come back byte for
  // byte and the other with its innermost string redacted, so both the parse and the redaction
  // must handle that depth.
  const std::string deep = std::string(9998, '[') + "\"/etc/x\"" + std::string(9998, ']');
  EXPECT_EQ(newBridgePolicy(false).filterOutbound(R"({"id":)" + deep + R"(,"r":)" + deep + "}"),
            R"({"id":)" + deep + R"(,"r":)" + std::string(9998, '[') + "\"[local path]\"" +
                std::string(9998, ']') + "}");
}

// Child lines carrying planted secrets in every place a line can hold them.
class ChildLineGenerator {
 public:
  // A fixed seed makes every run produce the same 20000 lines, so a failure repeats exactly.
  explicit ChildLineGenerator(uint32_t seed) : rng_(seed) {}

  std::string next() {
    std::string line;
    // One line in six is plain text, one in six a top-level array, and four in six an answer
    // object; one line in five is then damaged.
    switch (pick(6)) {
      case 0:
        line = secretText();  // plain text
        break;
      case 1:
        line = "[" + value(3) + "," + value(2) + "]";
        break;
      default:
        line = answer();
    }
    if (pick(5) == 0) {
      damage(line);
    }
    return line;
  }

  // The planted secret values; the test fails if either shows up in any output, raw or decoded.
  static constexpr std::string_view kToken = "tOk3nV4lue";
  static constexpr std::string_view kCredential = "cr3dV4lue";

 private:
  // Uniform over 0..n-1; n must be at least 1, since n - 1 would wrap around for zero.
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  template <size_t N>
  std::string one(const std::array<std::string, N>& items) {
    return items[pick(N)];
  }

  // Text holding a secret in one of the forms the patterns know, amid other text.
  std::string secretText() {
    // Wraps the secret in prefixes and suffixes, including quotes, ampersands and slashes, so the
    // patterns must find it in the middle of other text and not only standing alone.
    const std::string before = one(std::array<std::string, 6>{"", "x ", "see", "(", "=", "a:"});
    const std::string after =
        one(std::array<std::string, 6>{"", " tail", "&next=1", "\"", "'", "/more"});
    std::string secret;
    // Seven forms: two token assignments, two authorization headers, and three home-path forms,
    // the last following a drive-letter path and ending in a slash.
    switch (pick(7)) {
      case 0:
        secret = "token=" + std::string(kToken);
        break;
      case 1:
        secret = "ACCESS_TOKEN=" + std::string(kToken);
        break;
      case 2:
        secret = "Authorization: Bearer " + std::string(kCredential);
        break;
      case 3:
        secret = "authorization:" + std::string(kCredential);
        break;
      case 4:
        secret = "/home/user";
        break;
      case 5:
        secret = "/home/user/Dev/x/.env";
        break;
      default:
        secret = "C:\\x /home/user/";
    }
    return before + secret + after;
  }

  std::string jsonString(std::string text) {
    std::string out;
    json::appendString(out, text);
    // In one case in four, every slash is escaped as \/, which decodes the same but hides a plain
    // /home/user from a byte search; reveals therefore also searches decoded strings.
    if (pick(4) == 0) {  // the same text with its slashes escaped, as some writers do
      std::string escaped;
      for (char c : out) {
        escaped += c == '/' ? std::string("\\/") : std::string(1, c);
      }
      return escaped;
    }
    return out;
  }

  std::string key() {
    // One key in eight is a secret text, one a sensitive name, one inputSchema, and the rest
    // ordinary names including tools, so schema and tool-list handling meet random shapes.
    switch (pick(8)) {
      case 0:
        return jsonString(secretText());
      case 1:
        return one(std::array<std::string, 5>{"\"token\"", "\" Authorization\"", "\"APIKEY\"",
                                              "\"api_key\"", "\"implementation_prompt\""});
      case 2:
        return "\"inputSchema\"";
      default:
        return one(std::array<std::string, 4>{"\"text\"", "\"content\"", "\"tools\"", "\"x\""});
    }
  }

  std::string value(int depth) {
    // At depth zero or below only leaf cases 0–2 can be chosen, so recursion ends. Above that,
    // case 3 adds an array of up to two items and cases 4–5 an object of up to three members.
    switch (depth <= 0 ? pick(3) : pick(6)) {
      case 0:
        return jsonString(secretText());
      case 1:
      case 2:
        return one(std::array<std::string, 5>{"1.50", "true", "null", "\"plain\"", "-0"});
      case 3: {
        std::string out = "[";
        for (size_t i = pick(3); i > 0; --i) {
          // A comma follows every item but the last, since it is added only while i > 1; when pick
          // returns 0 the result is [] or {}.
          out += value(depth - 1) + (i > 1 ? "," : "");
        }
        return out + "]";
      }
      default: {
        std::string out = "{";
        for (size_t i = pick(4); i > 0; --i) {
          out += key() + ":" + value(depth - 1) + (i > 1 ? "," : "");
        }
        return out + "}";
      }
    }
  }

  std::string answer() {
    std::string out = R"({"jsonrpc":"2.0")";
    // Two answers in three carry an id, and a quarter of those have a secret string as the id.
    // Half the answers put a secret in result.content text plus one random member; the other half
    // get a random result of depth 4.
    if (pick(3) != 0) {
      out += R"(,"id":)" + (pick(4) == 0 ? jsonString(secretText()) : std::to_string(pick(50)));
    }
    if (pick(2) == 0) {
      out += R"(,"result":{"content":[{"type":"text","text":)" + jsonString(secretText()) + "}]," +
             key() + ":" + value(3) + "}";
    } else {
      out += R"(,"result":)" + value(4);
    }
    return out + "}";
  }

  // Cuts the line short, or inserts a stray byte where it cannot split a planted secret (a
  // split one is no longer a secret any pattern could know).
  void damage(std::string& text) {
    // at ranges over 0..size, so a cut may keep the whole line or leave it empty. An insertion
    // that would land strictly inside a planted form is skipped, and the line stays intact.
    size_t at = pick(text.size() + 1);
    if (pick(2) == 0) {
      text.resize(at);
    } else if (!insideSecret(text, at)) {
      text.insert(at, 1, "\xff}]\",:"[pick(6)]);
    }
  }

  static bool insideSecret(std::string_view text, size_t at) {
    // The literal forms as they appear in lines. TOKEN= also covers ACCESS_TOKEN=, and the last
    // form is the slash-escaped path. A position equal to a form's start or end counts as outside
    // it.
    const std::array<std::string_view, 6> forms = {
        "token=tOk3nV4lue",        "TOKEN=tOk3nV4lue", "Authorization: Bearer cr3dV4lue",
        "authorization:cr3dV4lue", "/home/user",       "\\/home\\/user"};
    for (std::string_view form : forms) {
      // Checks every occurrence, not only the first, by restarting the search one byte after each
      // match.
      for (size_t start = text.find(form); start != std::string_view::npos;
           start = text.find(form, start + 1)) {
        if (start < at && at < start + form.size()) {
          return true;
        }
      }
    }
    return false;
  }

  std::mt19937 rng_;
};

// Whether `needle` appears in the text or, where the text is one JSON value, in any decoded
// string or key.
bool reveals(const std::string& sent, std::string_view needle) {
  // A raw byte match is enough. Otherwise the output is parsed strictly, so escaped forms such as
  // \/home\/user are caught after decoding.
  if (sent.find(needle) != std::string::npos) {
    return true;
  }
  Result<json::Value> value = json::parseExact(sent, json::NumberMode::ExactText);
  // Output that is not exactly one JSON value, such as redacted plain text or a cut-off line, is
  // searched only as bytes.
  if (!value) {
    return false;
  }
  // Walks the tree with an explicit stack instead of recursion, so nesting depth does not grow the
  // call stack.
  std::vector<const json::Value*> pending{&*value};
  while (!pending.empty()) {
    const json::Value* v = pending.back();
    pending.pop_back();
    if (const std::string* s = v->string(); s != nullptr && s->find(needle) != std::string::npos) {
      return true;
    }
    if (const json::Array* a = v->array()) {
      for (const json::Value& item : *a) {
        pending.push_back(&item);
      }
    }
    if (const json::Object* o = v->object()) {
      for (const auto& [k, item] : *o) {
        if (k.find(needle) != std::string::npos) {
          return true;
        }
        pending.push_back(&item);
      }
    }
  }
  return false;
}

TEST(FilterOutbound, NothingPlantedLeavesExceptTheKeptId) {
  ScopedHome home("/home/user");
  ChildLineGenerator generator(7);
  int withId = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string line = generator.next();
    // Even-numbered lines run with mutations on and odd ones with mutations off, so both policies
    // see the same stream of lines.
    std::string sent = newBridgePolicy(i % 2 == 0).filterOutbound(line);
    // The ID goes back as the child wrote it; everything else is checked.
    Result<json::Value> first = json::parseFirst(line, json::NumberMode::ExactText);
    // When the child's line is an object with an id, the output must parse and carry the same id.
    // The id is then removed and the rest written again before searching, since the id is the one
    // member that goes back unredacted.
    if (first && first->object() != nullptr && first->find("id") != nullptr) {
      Result<json::Value> out = json::parseExact(sent, json::NumberMode::ExactText);
      ASSERT_TRUE(out.has_value()) << sent;
      EXPECT_EQ(*out->find("id"), *first->find("id")) << line;
      out->object()->erase("id");
      sent = json::write(*out);
      ++withId;
    }
    for (std::string_view needle : {std::string_view("/home/user"), ChildLineGenerator::kToken,
                                    ChildLineGenerator::kCredential}) {
      EXPECT_FALSE(reveals(sent, needle)) << "line: " << line << "\nsent: " << sent;
    }
  }
  // More than 5000 lines must have gone through the kept-id branch, so the id check cannot pass
  // simply by never running.
  EXPECT_GT(withId, 5000);
}

// A value under a sensitive key is a credential whatever its form; inside a JSON object line
// it never leaves.
TEST(FilterOutbound, SensitiveMembersNeverLeave) {
  ScopedHome home("/home/user");
  // Five spellings of sensitive keys, varied in case, padding and separator, each paired with
  // three value shapes and nested inside an array under result. The value must vanish and a
  // [redacted] marker appear. implementation_prompt is treated as sensitive here, though it
  // survives as a property name in the catalogue schema.
  for (std::string_view key :
       {"token", "Authorization", " apikey ", "API_KEY", "implementation_prompt"}) {
    for (std::string_view value :
         {R"("k3yedV4lue")", R"(["k3yedV4lue"])", R"({"inner":"k3yedV4lue"})"}) {
      std::string member;
      json::appendString(member, key);
      const std::string line =
          R"({"id":1,"result":{"a":[{)" + member + ":" + std::string(value) + "}]}}";
      const std::string sent = newBridgePolicy(false).filterOutbound(line);
      EXPECT_EQ(sent.find("k3yedV4lue"), std::string::npos) << sent;
      EXPECT_NE(sent.find("[redacted]"), std::string::npos) << sent;
    }
  }
}

}  // namespace
}  // namespace zindlebot::bridge
