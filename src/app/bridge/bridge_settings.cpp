/*
 * Gathers the bridge's startup settings: the endpoint URL kept in the secret store, the first
 * non-blank of several candidate values, the path of the running program, and a check that turns a
 * raw endpoint text into a canonical URL. The functions share no state, and xiaoZhiEndpoint relies
 * on the file-local firstQueryValue to find the token.
 */
#include "app/bridge/bridge_settings.h"

#include <limits.h>
#include <unistd.h>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <exception>

#include "common/text.h"
#include "secretstore/secretstore.h"

namespace zindlebot::bridge {

Result<std::string> loadStoredXiaoZhiURL() {
  Result<std::string> stored = secretstore::Lookup(secretstore::XiaoZhiURLEntry().attributes);
  // Only a not-found lookup becomes an empty success, so callers can fall back to other sources;
  // every other failure is returned as it is.
  if (!stored && stored.error().is(secretstore::ErrNotFound)) {
    return std::string();
  }
  return stored;
}

std::string firstNonEmpty(std::initializer_list<std::string_view> values) {
  for (std::string_view value : values) {
    std::string_view trimmed = trimSpace(value);
    if (!trimmed.empty()) {
      return std::string(trimmed);
    }
  }
  return std::string();
}

std::string defaultSelfCommand() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  // readlink adds no terminating zero, so the returned length is used as is; a result that fills
  // the whole buffer may have been cut short and is treated like a failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) {
    return "zindlebot-mcp";
  }
  return std::string(path, static_cast<size_t>(n));
}

namespace {

/// The first value of the form-encoded query parameter `name` ("+" read as a blank), or an
/// empty text.
std::string firstQueryValue(const boost::urls::url_view_base& url, std::string_view name) {
  boost::urls::encoding_opts form;
  form.space_as_plus = true;
  // The loop stops at the first matching key, so a later duplicate "token" never counts.
  for (auto param : url.params(form)) {
    if (param.key == name) {
      return param.value;
    }
  }
  return std::string();
}

}  // namespace

Result<std::string> xiaoZhiEndpoint(std::string_view raw) {
  if (raw.empty()) {
    return fail("missing XiaoZhi MCP URL; run zindlebot-mcp xiaozhi-store-url or pass --ws");
  }
  // A reference parser also accepts relative texts such as "/relative?token=abc"; these have no
  // scheme and fail the scheme test below.
  auto parsed = boost::urls::parse_uri_reference(raw);
  if (!parsed) {
    // The parser's message names what is wrong without quoting the input.
    return fail("invalid XiaoZhi MCP URL: " + parsed.error().message());
  }
  try {
    boost::urls::url url(*parsed);
    url.normalize_scheme();
    if (url.scheme() != "ws" && url.scheme() != "wss") {
      return fail("XiaoZhi MCP URL must start with ws:// or wss://");
    }
    if (firstQueryValue(url, "token").empty()) {
      return fail("XiaoZhi MCP URL must be the full Android app URL including token");
    }
    return std::string(url.buffer());
  } catch (const std::exception&) {
    return fail("invalid XiaoZhi MCP URL");
  }
}

}  // namespace zindlebot::bridge
