#pragma once
/// Program entry: chooses the MCP server, the bridge or a command-line task.

namespace zindlebot::app {

/// Runs one mode chosen from the arguments and from the kind of standard input; returns the
/// process's exit status (tasks that fail end the process themselves with status 1, flag
/// errors with 2).
int Main(int argc, char** argv);

/// True when `fd`'s status can be read and it is a character device (a terminal, or
/// /dev/null); false for pipes, regular files, sockets and unreadable descriptors.
bool isTerminal(int fd);

/// Prints the usage text to standard error.
void usage();

}  // namespace zindlebot::app
