#pragma once
/// Names of the server's tools that the bridge policy treats specially.

#include <string_view>

namespace zindlebot::bridge {

inline constexpr std::string_view kPing = "zindlebot_ping";
inline constexpr std::string_view kListTeams = "dev_linear_list_teams";
inline constexpr std::string_view kResolveProject = "dev_project_resolve";
inline constexpr std::string_view kStartTicket = "dev_linear_start_ticket";
inline constexpr std::string_view kFinishTicket = "dev_linear_finish_ticket";

}  // namespace zindlebot::bridge
