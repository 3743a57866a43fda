/*
 * Fetches the teams with a client built from the stored key and turns them into the tool's text.
 */
#include "app/linear_tools.h"

#include <vector>

#include "common/text.h"
#include "linear/client.h"

namespace zindlebot::app {

Result<std::string> linearListTeams() {
  Result<linear::Client> client = linear::NewFromSecretStore();
  if (!client) return fail(client.error());
  Result<std::vector<linear::Team>> teams = client->ListTeams();
  if (!teams) return fail(teams.error());
  if (teams->empty()) return std::string("No Linear teams found.");
  std::string text = "Linear Teams:\n";
  for (const linear::Team& team : *teams) text += "- " + team.Key + ": " + team.Name + "\n";
  // Trimming drops the line feed the loop left after the last team.
  return std::string(trimSpace(text));
}

}  // namespace zindlebot::app
