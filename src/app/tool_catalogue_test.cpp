/*
 * Checks the catalogue's shape: the number and order of tools, each schema's property names in the
 * object's iteration order, and whether "required" is present and what it lists. It also compares
 * the exact written text of three entries, which fixes key order, spacing and the full description
 * strings.
 */
#include "app/tool_catalogue.h"

#include "gtest/gtest.h"

namespace zindlebot::app {
namespace {

TEST(ToolCatalogue, SixToolsInOrderWithTheirSchemas) {
  // find and array() are dereferenced without checks; a missing key would crash the test rather
  // than fail it, so the shape of the catalogue is assumed here.
  const json::Array& tools = *toolCatalogue().find("tools")->array();
  struct Expected {
    const char* name;
    std::vector<std::string> properties;  // in key order
    std::vector<std::string> required;    // empty: no "required" key at all
  };
  const Expected expected[] = {
      {"zindlebot_ping", {"name"}, {}},
      {"web_search",
       {"follow_links", "max_pages", "max_results", "query", "same_host_only", "url"},
       {"query"}},
      {"dev_linear_start_ticket",
       {"dry_run", "implementation_prompt", "number", "repo", "start_implementation", "team"},
       {"team", "number"}},
      {"dev_linear_list_teams", {}, {}},
      {"dev_project_resolve", {"query"}, {"query"}},
      {"dev_linear_finish_ticket", {"issue_key", "message", "worktree_path"}, {"issue_key"}},
  };
  // ASSERT rather than EXPECT because the loop below reads expected[i] for each index of tools; a
  // catalogue longer than the table would otherwise read past its end.
  ASSERT_EQ(tools.size(), std::size(expected));
  for (size_t i = 0; i < tools.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(*tools[i].find("name")->string(), expected[i].name);
    const json::Value* schema = tools[i].find("inputSchema");
    EXPECT_EQ(*schema->find("type")->string(), "object");
    std::vector<std::string> properties;
    // Properties are collected in iteration order, which is sorted by key. That is why the
    // expected lists are alphabetical rather than in the order buildCatalogue inserts them.
    for (const auto& [key, value] : *schema->find("properties")->object()) {
      properties.push_back(key);
      EXPECT_NE(value.find("type"), nullptr);
      EXPECT_NE(value.find("description"), nullptr);
    }
    EXPECT_EQ(properties, expected[i].properties);
    const json::Value* required = schema->find("required");
    if (expected[i].required.empty()) {
      // A tool with no required arguments must have no "required" key; an empty array would fail
      // this check.
      EXPECT_EQ(required, nullptr);
    } else {
      std::vector<std::string> names;
      for (const json::Value& name : *required->array()) names.push_back(*name.string());
      EXPECT_EQ(names, expected[i].required);
    }
  }
}

TEST(ToolCatalogue, WrittenEntriesAreExact) {
  const json::Array& tools = *toolCatalogue().find("tools")->array();
  // The writer emits no whitespace and sorts keys, so "description", "inputSchema" and "name"
  // appear in that order whatever order they were built in.
  EXPECT_EQ(
      json::write(tools[0]),
      R"({"description":"Returns a short greeting to verify that the ZindleBot MCP server is reachable.","inputSchema":{"properties":{"name":{"description":"Name to greet","type":"string"}},"type":"object"},"name":"zindlebot_ping"})");
  EXPECT_EQ(
      json::write(tools[3]),
      R"({"description":"Lists Linear teams for development workflow routing using the Linear API key stored in Secret Service.","inputSchema":{"properties":{},"type":"object"},"name":"dev_linear_list_teams"})");
  EXPECT_EQ(
      json::write(tools[5]),
      R"({"description":"Records a completion message for a Linear development ticket and returns a speakable notification string.","inputSchema":{"properties":{"issue_key":{"description":"Linear issue key, e.g. LUMA-123","type":"string"},"message":{"description":"Completion message","type":"string"},"worktree_path":{"description":"Optional worktree path for reports/CONVO_FEED.log","type":"string"}},"required":["issue_key"],"type":"object"},"name":"dev_linear_finish_ticket"})");
}

}  // namespace
}  // namespace zindlebot::app
