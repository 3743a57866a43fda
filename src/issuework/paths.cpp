/*
 * Lexical path arithmetic plus thin POSIX file wrappers. splitElements and joinElements are the
 * shared core. cleanPath resolves "." and ".." over them, and relativePath, joinPath, parentDir
 * and makeDirs all work on its output. pathWithin rests on relativePath, and cleanExistingDir
 * chains expandPath, absolutePath and stat. System failures that are reported become an Error
 * through pathError, carrying the operation, the path and the errno text.
 */
#include "issuework/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "common/text.h"

namespace zindlebot::issuework {
namespace {

// Empty elements from leading, trailing or repeated slashes are skipped. The loop runs while start
// <= size so the text after the last slash is kept: "//a//b/" gives {"a", "b"}.
std::vector<std::string_view> splitElements(std::string_view path) {
  std::vector<std::string_view> elements;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) elements.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return elements;
}

// An empty list gives "/" when rooted and "" otherwise; cleanPath turns "" into ".".
std::string joinElements(bool rooted, const std::vector<std::string_view>& elements) {
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += '/';
    out += elements[i];
  }
  return out;
}

}  // namespace

std::string cleanPath(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> kept;
  for (std::string_view element : splitElements(path)) {
    if (element == ".") continue;
    // A ".." removes the last kept ordinary element. With nothing to remove, it stays only in a
    // relative path ("a/../.." gives "..") and is dropped from a rooted one, since "/.." is "/".
    if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
      }
      continue;
    }
    kept.push_back(element);
  }
  std::string out = joinElements(rooted, kept);
  return out.empty() ? "." : out;
}

Result<std::string> absolutePath(std::string_view path) {
  if (path.starts_with('/')) return cleanPath(path);
  // getcwd with a null buffer and size 0 allocates the string itself, so it is copied first and
  // then freed.
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return fail(pathError("getwd", ".", errno));
  std::string joined = std::string(cwd) + "/" + std::string(path);
  std::free(cwd);
  return cleanPath(joined);
}

Result<std::string> relativePath(std::string_view root, std::string_view path) {
  const std::string base = cleanPath(root);
  const std::string target = cleanPath(path);
  if (base == target) return std::string(".");
  auto cannot = [&] {
    return fail("Rel: can't make " + std::string(path) + " relative to " + std::string(root));
  };
  if (base.starts_with('/') != target.starts_with('/')) return cannot();
  std::vector<std::string_view> from =
      base == "." ? std::vector<std::string_view>{} : splitElements(base);
  std::vector<std::string_view> to = splitElements(target);
  size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  // Below a ".." in the root, the name of the directory to come back through is unknown. So root
  // ".." with path "a" is refused.
  if (common < from.size() && from[common] == "..") return cannot();
  // Each leftover root element becomes "..", and the leftover target elements follow. For example,
  // "/a/b/c" to "/x" shares nothing and gives "../../../x".
  std::vector<std::string_view> rel(from.size() - common, "..");
  rel.insert(rel.end(), to.begin() + static_cast<std::ptrdiff_t>(common), to.end());
  return joinElements(false, rel);
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? "" : cleanPath(b);
  if (b.empty()) return cleanPath(a);
  return cleanPath(std::string(a) + "/" + std::string(b));
}

std::string parentDir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash stays in the cut so "/a" yields "/" rather than an empty string, which would clean
  // to ".".
  return cleanPath(path.substr(0, slash + 1));
}

std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string expandPath(std::string_view path) {
  std::string_view trimmed = trimSpace(path);
  const char* home = std::getenv("HOME");
  // Without HOME, no tilde form is expanded, so the trimmed text comes back as typed.
  if (home == nullptr || *home == '\0') return std::string(trimmed);
  if (trimmed == "~") return home;
  if (trimmed.starts_with("~/")) return joinPath(home, trimmed.substr(2));
  return std::string(trimmed);
}

bool pathWithin(std::string_view path, std::string_view root) {
  Result<std::string> rel = relativePath(root, path);
  // A failed comparison, such as a relative path against an absolute root, counts as outside.
  if (!rel) return false;
  // "..name" is an ordinary element below the root; only ".." itself climbs out.
  return *rel == "." || (*rel != ".." && !rel->starts_with("../") && !rel->starts_with('/'));
}

Result<std::string> cleanExistingDir(std::string_view path) {
  std::string expanded = expandPath(path);
  if (expanded.empty()) return fail("project_path is required");
  Result<std::string> abs = absolutePath(expanded);
  if (!abs) return abs;
  struct stat info {};
  // stat follows symbolic links, so a link to a directory is accepted and returned under the
  // link's own lexical path.
  if (::stat(abs->c_str(), &info) != 0) return fail(pathError("stat", *abs, errno));
  if (!S_ISDIR(info.st_mode)) return fail("not a directory: " + *abs);
  return abs;
}

namespace {

// write may accept fewer bytes than asked, so the loop continues from where it stopped and retries
// calls interrupted by a signal.
Status writeAll(int fd, const std::string& path, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(pathError("write", path, errno));
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status openAndWrite(const std::string& path, int flags, std::string_view text) {
  int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return fail(pathError("open", path, errno));
  Status written = writeAll(fd, path, text);
  ::close(fd);  // the data is written; a close error would tell nothing more
  return written;
}

}  // namespace

Status appendFile(const std::string& path, std::string_view text) {
  return openAndWrite(path, O_APPEND, text);
}

Status writeFile(const std::string& path, std::string_view content) {
  return openAndWrite(path, O_TRUNC, content);
}

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(pathError("open", path, errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error is built before close so that errno still holds the read failure.
      Error error = pathError("read", path, errno);
      ::close(fd);
      return fail(error);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

// Creates each prefix in turn, so "/a/b" tries "/a" and then "/a/b". An existing prefix is
// accepted only when stat shows a directory; otherwise it fails as ENOTDIR.
Status makeDirs(const std::string& path) {
  const std::string clean = cleanPath(path);
  std::string prefix = clean.starts_with('/') ? "/" : "";
  for (std::string_view element : splitElements(clean)) {
    if (!prefix.empty() && !prefix.ends_with('/')) prefix += '/';
    prefix += element;
    if (::mkdir(prefix.c_str(), 0755) == 0) continue;
    int err = errno;
    if (err != EEXIST) return fail(pathError("mkdir", prefix, err));
    if (!isDirectory(prefix)) return fail(pathError("mkdir", prefix, ENOTDIR));
  }
  return {};
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Error pathError(std::string_view op, std::string_view path, int err) {
  return Error(std::string(op) + " " + std::string(path) + ": " +
               std::error_code(err, std::generic_category()).message());
}

}  // namespace zindlebot::issuework
