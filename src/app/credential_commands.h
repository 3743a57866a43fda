#pragma once
/// The commands that put the program's two credentials into the Secret Service: `setup`,
/// `xiaozhi-store-url` and `linear-store-api-key`. Prompts go to standard error,
/// confirmations to standard output; any failure ends the process with the error's text on
/// standard error and exit status 1.

#include <string>
#include <vector>

namespace zindlebot::app {

/// `setup [--force]`: for the XiaoZhi URL, then the Linear API key, says it is already
/// stored (an entry that looks up without error, even an empty one) or prompts for it and
/// stores it. `--force` prompts for both regardless.
void setup(const std::vector<std::string>& args);

/// `xiaozhi-store-url [--url URL]`: stores the URL, trimmed; prompts when the flag is empty.
void xiaoZhiStoreURL(const std::vector<std::string>& args);

/// `linear-store-api-key [--key KEY]`: stores the key, trimmed; prompts when the flag is
/// empty.
void linearStoreAPIKey(const std::vector<std::string>& args);

}  // namespace zindlebot::app
