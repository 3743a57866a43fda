/*
 * Runs a Python HTTP server as a child Session, configured through a responses.json file in a
 * private temporary directory; it records what it receives in a requests.jsonl file beside it.
 * start() writes the configuration, launches the server and reads its first output line as the
 * port number. url() builds on that port and scheme, and requests() parses the log again on every
 * call. Both start() and requests() depend on the directory, so requests() must not be called
 * before start().
 */
#include "support/fake_linear.h"

#include <strings.h>

#include <exception>
#include <fstream>
#include <sstream>

#include "common/json.h"

namespace zindlebot::testing {
namespace {

// Headers become an array of [name, value] pairs, not an object, so order and repeated names
// survive.
json::Value headersJSON(const FakeLinear::Headers& headers) {
  json::Array list;
  for (const auto& [name, value] : headers) list.push_back(json::Array{name, value});
  return list;
}

json::Value responseJSON(const FakeLinear::Response& r) {
  json::Object o{{"status", r.status}, {"reason", r.reason},
                 {"body", r.body},     {"headers", headersJSON(r.headers)},
                 {"gzip", r.gzip},     {"delay", r.delaySeconds}};
  // declared_length is written only when set; an unset length leaves the member out.
  if (r.declaredLength) o["declared_length"] = static_cast<double>(*r.declaredLength);
  return o;
}

// Returns "" when the member is absent or not a string.
std::string stringMember(const json::Value& v, std::string_view key) {
  const json::Value* member = v.find(key);
  return member != nullptr && member->string() != nullptr ? *member->string() : std::string();
}

}  // namespace

// strcasecmp makes "authorization" match "Authorization", and the first matching header wins.
std::optional<std::string> FakeLinear::Request::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return std::nullopt;
}

// The server goes first, since its Session kills and reaps the child. Only then is the directory
// holding its configuration and log removed.
FakeLinear::~FakeLinear() {
  server_.reset();
  dir_.reset();
}

Status FakeLinear::start(const std::map<std::string, Response>& routes,
                         const TestCertificates* tls) {
  // Exceptions from TempDir, spawning or std::stoi all come back as a failed Status instead of
  // escaping.
  try {
    dir_ = std::make_unique<TempDir>();
    json::Object config;
    for (const auto& [path, response] : routes) config[path] = responseJSON(response);
    std::ofstream(dir_->path() + "/responses.json") << json::write(config);
    std::vector<std::string> argv{
        "python3",
        std::string(ZINDLEBOT_SOURCE_DIR) + "/tests/fixtures/linear/fake_linear_server.py",
        "--responses",
        dir_->path() + "/responses.json",
        "--request-log",
        dir_->path() + "/requests.jsonl"};
    if (tls != nullptr) {
      // The certificate and key paths are appended, and the scheme switches to https so url()
      // matches.
      argv.insert(argv.end(), {"--tls", tls->serverCertificate(), tls->serverKey()});
      scheme_ = "https";
    }
    server_ = std::make_unique<Session>(argv);
    // The server reads nothing from standard input, so that input is closed at once.
    server_->closeInput();
    // The first output line must be the port, for example "43117" gives port_ 43117. If no line
    // arrives within 20 seconds, the server's standard error goes into the failure. A line that
    // std::stoi cannot parse ends in the catch below.
    std::optional<std::string> line = server_->readLine(std::chrono::seconds(20));
    if (!line) return fail("fake Linear server did not start: " + server_->errorOutput());
    port_ = std::stoi(*line);
    return {};
  } catch (const std::exception& e) {
    return fail(std::string("start fake Linear server: ") + e.what());
  }
}

std::string FakeLinear::url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

// The whole log is read again on each call, so the result holds every request so far. Lines that
// do not parse as one JSON value, and header entries that are not two strings, are skipped.
std::vector<FakeLinear::Request> FakeLinear::requests() const {
  std::vector<Request> requests;
  std::ifstream log(dir_->path() + "/requests.jsonl");
  std::string line;
  while (std::getline(log, line)) {
    Result<json::Value> entry = json::parseExact(line, json::NumberMode::ExactText);
    if (!entry) continue;
    Request request{stringMember(*entry, "method"),
                    stringMember(*entry, "path"),
                    {},
                    stringMember(*entry, "body")};
    if (const json::Value* headers = entry->find("headers"); headers && headers->array()) {
      for (const json::Value& pair : *headers->array()) {
        const json::Array* kv = pair.array();
        if (kv != nullptr && kv->size() == 2 && (*kv)[0].string() && (*kv)[1].string()) {
          request.headers.emplace_back(*(*kv)[0].string(), *(*kv)[1].string());
        }
      }
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace zindlebot::testing
