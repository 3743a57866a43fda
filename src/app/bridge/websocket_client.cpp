/*
 * Implements the client behind an opaque Impl that owns the resolver, an optional TLS context and
 * the plain or TLS stream that the URL's scheme selects. A dial parses the URL into a Target,
 * builds the stream, then runs one templated handshake (resolve, connect, TLS, upgrade) while a
 * timer sharing a Deadline closes the socket if the limit passes. Reads and writes go to whichever
 * stream exists and fail with "not connected" when none does; close reaches that stream through
 * its lowest TCP layer.
 */
#include "app/bridge/websocket_client.h"

#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/url/parse.hpp>
#include <exception>
#include <utility>

#include "common/text.h"
#include "common/time_text.h"

namespace zindlebot::bridge {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

// Makes each awaited operation hand back its error code in a tuple instead of throwing, so every
// step can turn a failure into a Status or DialFailure.
constexpr auto useAwaitable = asio::as_tuple(asio::use_awaitable);

using PlainStream = websocket::stream<tcp::socket>;
using TlsStream = websocket::stream<asio::ssl::stream<tcp::socket>>;

/// Where a URL says to connect.
struct Target {
  bool tls = false;
  std::string host;        ///< name or address to resolve, IPv6 without brackets
  std::string port;        ///< given or the scheme's default
  std::string hostHeader;  ///< host and port as the URL writes them
  std::string resource;    ///< path (at least "/") and query
};

Result<Target> targetOf(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    return fail("invalid URL");
  }
  Target target;
  std::string scheme = toLower(std::string(parsed->scheme()));
  if (scheme == "wss") {
    target.tls = true;
  } else if (scheme != "ws") {
    return fail("unsupported URL scheme");
  }
  if (!parsed->has_authority() || parsed->encoded_host().empty()) {
    return fail("URL has no host");
  }
  // A host the URL library throws on is reported as a failure rather than left to propagate out of
  // the dial.
  try {
    target.host = parsed->host_address();
  } catch (const std::exception&) {
    return fail("invalid host in URL");
  }
  target.port = parsed->has_port() ? std::string(parsed->port()) : (target.tls ? "443" : "80");
  target.hostHeader = std::string(parsed->encoded_host_and_port());
  target.resource = std::string(parsed->encoded_path());
  if (target.resource.empty()) {
    target.resource = "/";
  }
  if (parsed->has_query()) {
    target.resource += "?" + std::string(parsed->encoded_query());
  }
  return target;
}

// True for IPv4 and IPv6 literals; such hosts get no server name indication, which carries only
// host names.
bool isAddressLiteral(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

/// "code and reason" of a response as the server sent them.
std::string statusText(const websocket::response_type& response) {
  return std::to_string(response.result_int()) + " " + std::string(response.reason());
}

}  // namespace

struct WebSocketClient::Impl {
  explicit Impl(const asio::any_io_executor& executor) : executor(executor), resolver(executor) {}

  // Null until a dial has built a stream, so close can be called before any dial.
  tcp::socket* socket() {
    if (tls) {
      return &beast::get_lowest_layer(*tls);
    }
    if (plain) {
      return &beast::get_lowest_layer(*plain);
    }
    return nullptr;
  }

  template <class Stream>
  asio::awaitable<std::expected<void, DialFailure>> handshake(Stream& ws, const Target& target);

  asio::any_io_executor executor;
  tcp::resolver resolver;
  std::optional<asio::ssl::context> tlsContext;  // outlives the stream that refers to it
  std::unique_ptr<PlainStream> plain;
  std::unique_ptr<TlsStream> tls;
};

namespace {

/// The dial's time limit, shared with its timer's handler, which may run after the dial has
/// returned.
struct Deadline {
  // dialEnded keeps a late timer handler from closing a connection the dial has already finished;
  // expired tells the dial that its failure came from the limit.
  bool dialEnded = false;
  bool expired = false;
};

template <class Stream>
asio::awaitable<Result<WebSocketMessage>> readFrom(Stream& ws) {
  beast::flat_buffer buffer;
  auto [ec, size] = co_await ws.async_read(buffer, useAwaitable);
  // A close from the peer ends the read as an error naming its code, e.g. "close frame received:
  // code 1000".
  if (ec == websocket::error::closed) {
    co_return fail("close frame received: code " + std::to_string(ws.reason().code));
  }
  if (ec) {
    co_return fail(ec.message());
  }
  co_return WebSocketMessage{ws.got_text() ? 1 : 2, beast::buffers_to_string(buffer.data())};
}

template <class Stream>
asio::awaitable<Status> writeTo(Stream& ws, std::string_view text) {
  auto [ec, size] = co_await ws.async_write(asio::buffer(text.data(), text.size()), useAwaitable);
  if (ec) {
    co_return fail(ec.message());
  }
  co_return Status{};
}

}  // namespace

template <class Stream>
asio::awaitable<std::expected<void, DialFailure>> WebSocketClient::Impl::handshake(
    Stream& ws, const Target& target) {
  // Each failed step becomes "step: reason" with no HTTP status, e.g. "resolve: ..." or "connect:
  // ...".
  auto failure = [](const std::string& step, const error_code& ec) {
    return std::unexpected(DialFailure{Error(step + ": " + ec.message()), std::nullopt});
  };
  auto [resolveError, endpoints] =
      co_await resolver.async_resolve(target.host, target.port, useAwaitable);
  if (resolveError) {
    co_return failure("resolve", resolveError);
  }
  auto [connectError, endpoint] =
      co_await asio::async_connect(beast::get_lowest_layer(ws), endpoints, useAwaitable);
  if (connectError) {
    co_return failure("connect", connectError);
  }
  // Chosen at compile time, so the plain instantiation contains no TLS steps at all.
  if constexpr (std::is_same_v<Stream, TlsStream>) {
    auto& stream = ws.next_layer();
    stream.set_verify_mode(asio::ssl::verify_peer);
    stream.set_verify_callback(asio::ssl::host_name_verification(target.host));
    if (!isAddressLiteral(target.host) &&
        SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str()) != 1) {
      co_return std::unexpected(DialFailure{Error("tls: cannot set server name"), std::nullopt});
    }
    auto [tlsError] = co_await stream.async_handshake(asio::ssl::stream_base::client, useAwaitable);
    if (tlsError) {
      co_return failure("tls handshake", tlsError);
    }
  }
  ws.read_message_max(0);  // no size limit on incoming messages
  // Each outgoing message goes out as a single frame.
  ws.auto_fragment(false);
  websocket::response_type response;
  auto [upgradeError] =
      co_await ws.async_handshake(response, target.hostHeader, target.resource, useAwaitable);
  if (upgradeError) {
    std::optional<std::string> status;
    // These errors come only after a whole response has been read and found wanting.
    if (upgradeError == websocket::condition::handshake_failed) {
      status = statusText(response);
    }
    co_return std::unexpected(
        DialFailure{Error("websocket handshake: " + upgradeError.message()), status});
  }
  // Every later write goes out as a text frame.
  ws.text(true);
  co_return std::expected<void, DialFailure>{};
}

WebSocketClient::WebSocketClient(const asio::any_io_executor& executor)
    : impl_(std::make_unique<Impl>(executor)) {}

WebSocketClient::~WebSocketClient() = default;

asio::awaitable<std::expected<void, DialFailure>> WebSocketClient::dial(
    std::string url, std::chrono::steady_clock::duration limit) {
  Result<Target> target = targetOf(url);
  if (!target) {
    co_return std::unexpected(DialFailure{target.error(), std::nullopt});
  }
  // set_default_verify_paths loads the system's trusted roots through OpenSSL; an exception while
  // building the context or stream becomes a "tls setup: " failure.
  try {
    if (target->tls) {
      asio::ssl::context& context = impl_->tlsContext.emplace(asio::ssl::context::tls_client);
      context.set_default_verify_paths();
      impl_->tls = std::make_unique<TlsStream>(impl_->executor, context);
    } else {
      impl_->plain = std::make_unique<PlainStream>(impl_->executor);
    }
  } catch (const std::exception& e) {
    co_return std::unexpected(
        DialFailure{Error(std::string("tls setup: ") + e.what()), std::nullopt});
  }

  // With a 10-second limit and a resolve that hangs, the handler runs at 10 s, sets expired and
  // calls close, which cancels the resolve; the dial then fails and its error is replaced by the
  // time-limit text.
  auto deadline = std::make_shared<Deadline>();
  asio::steady_timer timer(impl_->executor, limit);
  timer.async_wait([this, deadline](const error_code& ec) {
    if (!ec && !deadline->dialEnded) {
      deadline->expired = true;
      close();
    }
  });
  std::expected<void, DialFailure> result;
  if (target->tls) {
    result = co_await impl_->handshake(*impl_->tls, *target);
  } else {
    result = co_await impl_->handshake(*impl_->plain, *target);
  }
  // Set before cancelling, so a handler already queued with a success code finds the dial ended
  // and leaves the new connection open.
  deadline->dialEnded = true;
  timer.cancel();
  // Only the error text is replaced; a status from an HTTP answer is kept.
  if (!result && deadline->expired) {
    result.error().error = Error("handshake time limit of " + formatDuration(limit) + " exceeded");
  }
  co_return result;
}

asio::awaitable<Result<WebSocketMessage>> WebSocketClient::read() {
  if (impl_->tls) {
    co_return co_await readFrom(*impl_->tls);
  }
  if (impl_->plain) {
    co_return co_await readFrom(*impl_->plain);
  }
  co_return fail("not connected");
}

asio::awaitable<Status> WebSocketClient::writeText(std::string_view text) {
  if (impl_->tls) {
    co_return co_await writeTo(*impl_->tls, text);
  }
  if (impl_->plain) {
    co_return co_await writeTo(*impl_->plain, text);
  }
  co_return fail("not connected");
}

// Cancelling the resolver as well ends a dial still waiting on name resolution; close errors are
// ignored, so repeated calls are harmless.
void WebSocketClient::close() {
  impl_->resolver.cancel();
  if (tcp::socket* socket = impl_->socket()) {
    error_code ignored;
    socket->close(ignored);
  }
}

}  // namespace zindlebot::bridge
