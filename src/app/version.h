#pragma once

namespace zindlebot::app {

/// The program's name and version, as reported by `version` and by the MCP handshake.
inline constexpr const char* programName = "zindlebot-mcp";
inline constexpr const char* programVersion = "0.2.0";

}  // namespace zindlebot::app
