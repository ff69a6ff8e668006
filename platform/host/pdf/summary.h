#pragma once
// The comment summary of the menu item "CreateNotesFile".
#include <cstdint>
#include <string>
#include <vector>

namespace hostpdf {

// The summary's lines before wrapping: the heading, then one line per markup
// comment (every subtype but Popup, Link and Widget) or "No comments".
std::vector<std::string> summaryLines(uint32_t pddoc, const std::string& title);

// A new document without a file (modified, needing a full save) of US-Letter
// pages in Helvetica listing the comments of the view's document; it opens as
// the new front view "Summary of <title>". Answers that view.
uint32_t summarizeComments(uint32_t avdoc);

// The text in WinAnsi ('?' for what it cannot hold) broken into lines no
// wider than width points at the size given.
std::vector<std::string> wrapWinAnsi(const std::string& utf8, double size, double width);

} // namespace hostpdf
