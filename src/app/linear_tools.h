#pragma once
/// The Linear tool of the MCP server that is not part of the ticket workflow.

#include <string>

#include "common/error.h"

namespace zindlebot::app {

/// `dev_linear_list_teams`: "Linear Teams:" and one "- KEY: NAME" line per team, in
/// Linear's order, without a final line feed; "No Linear teams found." when there are
/// none. Reads the stored API key on every call; errors of the key lookup and of the Linear
/// call are returned unchanged.
Result<std::string> linearListTeams();

}  // namespace zindlebot::app
