#pragma once
/// Asking the user for one line on standard input, such as a pasted secret.

#include <string>
#include <string_view>

#include "common/error.h"

namespace zindlebot::app {

/// Writes `label` to standard error (no line feed) and reads standard input up to and
/// including the next line feed, and not one byte further, so a later prompt of the same
/// run gets the next line. Returns the line with white space removed at both ends.
///
/// When standard input is a terminal, what is typed or pasted is not echoed, so a secret
/// never stays on screen or in scroll-back; the terminal's settings come back on every way
/// out, including SIGINT, SIGTERM, SIGHUP, SIGQUIT and job-control stops.
///
/// Fails with "EOF" when the input ends before a line feed (what was read is dropped), or
/// with the read error.
Result<std::string> prompt(std::string_view label);

}  // namespace zindlebot::app
