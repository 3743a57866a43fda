#pragma once
/// The JSON-RPC records under the names the bridge's code uses: the bridge reads and writes
/// exactly the records the server does.

#include "common/jsonrpc.h"

namespace zindlebot::bridge {

using jsonrpc::decodeRequest;
using jsonrpc::decodeResponse;
using jsonrpc::decodeToolCallParams;
using jsonrpc::encodeRequest;
using jsonrpc::encodeResponse;
using jsonrpc::encodeToolCallParams;
using jsonrpc::request;
using jsonrpc::response;
using jsonrpc::rpcError;
using jsonrpc::toolCallParams;

}  // namespace zindlebot::bridge
