#pragma once
/// Lexical path handling and the few file operations of the ticket workflow.
///
/// Paths are handled as text: cleaning never resolves symbolic links, so two spellings of
/// one directory through a link stay different.

#include <string>
#include <string_view>

#include "common/error.h"

namespace zindlebot::issuework {

/// Lexical cleaning: repeated separators collapse, "." elements go, an element followed by
/// ".." goes with it ("/.." stays "/"), no trailing separator remains, "" becomes ".".
std::string cleanPath(std::string_view path);

/// `path` joined to the current directory when relative, then cleaned. Fails only when the
/// current directory cannot be read.
Result<std::string> absolutePath(std::string_view path);

/// The path from `root` to `path`, computed lexically on their cleaned forms: "." for the
/// same path, "../x" forms when `path` lies beside `root`. Fails when one is absolute and
/// the other is not, or when `root` would have to climb out of a "..".
Result<std::string> relativePath(std::string_view root, std::string_view path);

/// Cleaned join of two paths ("" parts are skipped).
std::string joinPath(std::string_view a, std::string_view b);

/// Everything before the last element, cleaned: "/a/b" → "/a", "a" → ".", "/" → "/".
std::string parentDir(std::string_view path);

/// The last element after trailing separators are dropped: "/a/b/" → "b", "" → ".",
/// "/" → "/".
std::string baseName(std::string_view path);

/// Trims white space, then replaces a leading "~" (alone, or followed by "/") with $HOME.
/// Anything else, including "~user", comes back trimmed but unchanged, and so does every
/// path while HOME is unset or empty.
std::string expandPath(std::string_view path);

/// True when cleaned `path` is cleaned `root` or lies below it. Never fails: a relative path
/// that cannot be compared with an absolute root is simply not within it.
bool pathWithin(std::string_view path, std::string_view root);

/// Trims and expands `path`, makes it absolute and requires an existing directory there.
/// Errors: "project_path is required" for a blank path, "not a directory: PATH", or the
/// system's text for a path that cannot be inspected.
Result<std::string> cleanExistingDir(std::string_view path);

/// Appends `text` to `path` in one open (append mode, created 0644 when missing, subject to
/// the umask), one write and one close, so concurrent lines from several writers stay whole.
/// An empty text only creates the file. Parent directories are not created.
Status appendFile(const std::string& path, std::string_view text);

/// Creates `path` and its missing parents with permission bits 0755; succeeds when it is
/// already a directory.
Status makeDirs(const std::string& path);

/// Replaces the content of `path` (created 0644 when missing).
Status writeFile(const std::string& path, std::string_view content);

/// The whole content of a file.
Result<std::string> readFile(const std::string& path);

/// True when `path` exists and is a directory (symbolic links followed).
bool isDirectory(const std::string& path);

/// "OP PATH: system error text" for the current errno value `err`.
Error pathError(std::string_view op, std::string_view path, int err);

}  // namespace zindlebot::issuework
