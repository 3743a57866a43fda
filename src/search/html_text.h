#pragma once
/// Plain text from HTML, the way the search reads pages and result fragments.

#include <string>
#include <string_view>

namespace zindlebot::search {

/// One line of text from an HTML fragment: every tag becomes a space, character references
/// are decoded, runs of ASCII white space (tab, LF, FF, CR, space) become one space, and
/// Unicode white space is trimmed at both ends (so a no-break space survives inside).
std::string cleanupHTML(std::string_view fragment);

/// `cleanupHTML` of a whole page after its script and style elements, each from its opening
/// tag to the first closing tag after it, are replaced by a space.
std::string pageText(std::string_view html);

}  // namespace zindlebot::search
