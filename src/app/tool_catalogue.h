#pragma once
/// The fixed catalogue of the six tools, as "tools/list" answers it.

#include "common/json.h"

namespace zindlebot::app {

/// The "tools/list" result: {"tools":[...]} with the six tools in their fixed order. The
/// schemas only describe the arguments; each tool checks its own.
const json::Value& toolCatalogue();

}  // namespace zindlebot::app
