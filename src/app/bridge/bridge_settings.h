#pragma once
/// Where the bridge's settings come from: the stored endpoint URL, the endpoint test and the
/// choice of the child command.

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/error.h"

namespace zindlebot::bridge {

/// The endpoint URL kept in the Secret Service, trimmed. An absent entry gives an empty text
/// and no error; any other lookup failure (such as `secret-tool` missing) is passed on.
Result<std::string> loadStoredXiaoZhiURL();

/// The first value that is not empty once white space is removed at both ends, trimmed;
/// an empty text when there is none.
std::string firstNonEmpty(std::initializer_list<std::string_view> values);

/// The path of the running executable, or "zindlebot-mcp" (to be found on PATH) when the
/// system cannot tell.
std::string defaultSelfCommand();

/// Tests an endpoint URL and gives it in canonical form, with a lower-case scheme. It must
/// be an absolute "ws" or "wss" URL whose query holds a non-empty first "token" value. Error
/// texts never contain the URL.
Result<std::string> xiaoZhiEndpoint(std::string_view raw);

}  // namespace zindlebot::bridge
