#pragma once
/// The `bridge` subcommand: relays JSON-RPC between the XiaoZhi voice assistant's WebSocket
/// endpoint and a child MCP server, through the bridge policy.

#include <string>
#include <vector>

namespace zindlebot::bridge {

/// Runs the subcommand with the arguments after "bridge". Returns only after SIGINT or
/// SIGTERM has stopped it (the caller then exits with status 0). A start error, or an error
/// that ends the reconnect loop, is logged as one line and ends the process with status 1;
/// flag errors and help end it as every subcommand's do (status 2 or 0).
void runBridge(const std::vector<std::string>& args);

}  // namespace zindlebot::bridge
