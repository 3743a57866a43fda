// The official MCP client SDK talks to our server over stdio: the handshake, the catalogue
// and a tool call must all work for a client we did not write.
import { test } from "node:test";
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const binary = process.env.ZINDLEBOT_BINARY;

test("the SDK client initializes, lists the six tools and calls the greeting", async () => {
  assert.ok(binary, "ZINDLEBOT_BINARY must name the program under test");
  const transport = new StdioClientTransport({ command: binary, args: ["serve"], stderr: "pipe" });
  const client = new Client({ name: "interop-test", version: "1.0.0" });
  await client.connect(transport);
  try {
    assert.deepEqual(client.getServerVersion(), { name: "zindlebot-mcp", version: "0.2.0" });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });

    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), [
      "zindlebot_ping",
      "web_search",
      "dev_linear_start_ticket",
      "dev_linear_list_teams",
      "dev_project_resolve",
      "dev_linear_finish_ticket",
    ]);
    assert.deepEqual(tools[1].inputSchema.required, ["query"]);

    const greeting = await client.callTool({ name: "zindlebot_ping", arguments: { name: "Ana" } });
    assert.deepEqual(greeting.content, [
      { type: "text", text: "Hello Ana, this comes from Tavres' Zu MCP." },
    ]);

    await assert.rejects(client.callTool({ name: "no_such_tool", arguments: {} }), /Unknown tool: no_such_tool/);
    await client.ping();
  } finally {
    await client.close();
  }
});
