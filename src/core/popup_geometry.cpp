// Geometry of the taskbar popup; see popup_geometry.h.
#include "core/popup_geometry.h"

#include <algorithm>
#include <cstdlib>

#include "core/text.h"

namespace popup {

// Works out where a popup beside the taskbar stands, how it slides in and out, and how its text is
// broken to fit. FindEdge tells the taskbar's side, and the other placement functions take that
// edge. StartPlacement gives the popup no thickness, Grow is called until it returns true and
// Shrink until it returns false, with the increments from ComputeSteps. For the text, BreakLines
// wraps to a width and FitLines drops what exceeds the height, both measuring through the caller's
// function. Nothing is kept between calls; the position lives in the caller's Placement.
Edge FindEdge(const Rect& taskbar, int screenWidth) {
  const bool atLeft = std::abs(taskbar.left) < kEdgeTolerance;
  if (atLeft && std::abs(taskbar.right - screenWidth) < kEdgeTolerance)
    return std::abs(taskbar.top) < kEdgeTolerance ? kEdgeTop : kEdgeBottom;
  return atLeft ? kEdgeLeft : kEdgeRight;
}

int ScaleToDpi(int value, int dpi) {
  // An unknown DPI leaves the value unscaled.
  if (dpi <= 0) dpi = kBaseDpi;
  const long long scaled = static_cast<long long>(value) * dpi;
  // Half up for either sign, as the skins are drawn.
  return static_cast<int>(scaled >= 0 ? (scaled + kBaseDpi / 2) / kBaseDpi : -((-scaled + kBaseDpi / 2) / kBaseDpi));
}

bool MovesVertically(Edge edge) { return edge == kEdgeTop || edge == kEdgeBottom; }

Steps ComputeSteps(Edge edge, int width, int height, int stepDelay) {
  const int size = MovesVertically(edge) ? height : width;
  if (size <= 0 || stepDelay <= 0) return {};
  Steps s;
  // Capping the steps at the size keeps the increment at 1 pixel or more. If the duration were
  // 500, a delay of 10 and a size of 116 would give 50 steps, a period of 10 and an increment of
  // 2; the division rounds down, so the popup needs more than 50 steps to open.
  const int showSteps = std::max(1, std::min(kShowDuration / stepDelay, size));
  s.showPeriod = kShowDuration / showSteps;
  s.showIncrement = size / showSteps;
  const int hideSteps = std::max(1, std::min(kHideDuration / stepDelay, size));
  s.hidePeriod = kHideDuration / hideSteps;
  s.hideIncrement = size / hideSteps;
  return s;
}

Placement StartPlacement(Edge edge, const Rect& tb, int width, int height) {
  switch (edge) {
    case kEdgeBottom:
      // The popup starts flat against the taskbar's inner side, aligned to its right end: with the
      // taskbar's top at 1040 and right at 1920, a popup 240 wide starts at x 1680, y 1040.
      return {tb.right - width, tb.top, width, 0};
    case kEdgeTop:
      return {tb.right - width, tb.bottom, width, 0};
    case kEdgeLeft:
      return {tb.right, tb.bottom - height, 0, height};
    case kEdgeRight:
      return {tb.left, tb.bottom - height, 0, height};
  }
  return {};
}

Placement FullPlacement(Edge edge, const Rect& tb, int width, int height, const Placement& current) {
  Placement p = current;
  switch (edge) {
    case kEdgeBottom:
      p.height = height;
      p.y = tb.top - height;
      break;
    case kEdgeTop:
      p.height = height;
      p.y = tb.bottom;
      break;
    case kEdgeLeft:
      p.width = width;
      p.x = tb.right;
      break;
    case kEdgeRight:
      p.width = width;
      p.x = tb.left - width;
      break;
  }
  return p;
}

bool Grow(Edge edge, const Rect& tb, int width, int height, int increment, Placement& pos) {
  const int full = MovesVertically(edge) ? height : width;
  const int grown = (MovesVertically(edge) ? pos.height : pos.width) + increment;
  // Landing exactly on the full size does not end the growth: from 114 with increment 2 and full
  // size 116, this call gives 116 and false, and the next snaps to FullPlacement and returns true.
  if (grown > full) {
    pos = FullPlacement(edge, tb, width, height, pos);
    return true;
  }
  switch (edge) {
    case kEdgeBottom:
      // Moving up by as much as it grows keeps the lower side on the taskbar; the right edge does
      // the same with x.
      pos.y -= increment;
      pos.height = grown;
      break;
    case kEdgeTop:
      pos.height = grown;
      break;
    case kEdgeLeft:
      pos.width = grown;
      break;
    case kEdgeRight:
      pos.x -= increment;
      pos.width = grown;
      break;
  }
  return false;
}

bool Shrink(Edge edge, int increment, Placement& pos) {
  const int size = MovesVertically(edge) ? pos.height : pos.width;
  // The call that reaches 0 still returns true; only the one after it reports the end.
  if (size <= 0) return false;
  // The last step stops at 0 rather than going negative.
  const int step = std::min(increment, size);
  switch (edge) {
    case kEdgeBottom:
      pos.y += step;
      pos.height -= step;
      break;
    case kEdgeTop:
      pos.height -= step;
      break;
    case kEdgeLeft:
      pos.width -= step;
      break;
    case kEdgeRight:
      pos.x += step;
      pos.width -= step;
      break;
  }
  return true;
}

bool InCloseBox(int x, int y, int width, int size) { return x >= width - size && x < width && y >= 0 && y < size; }

TextLayout LayOutText(int areaHeight, int mainHeight, int lineHeight, int details) {
  TextLayout layout;
  if (lineHeight > 0 && details > 0 && mainHeight < areaHeight) {
    // Only whole detail lines count: an area of 100 with a main text of 40 and lines of 16 has
    // room for 3 of 5 details, and the block of 88 then starts at 6.
    layout.details = std::min(details, (areaHeight - mainHeight) / lineHeight);
  }
  layout.top = std::max(0, (areaHeight - mainHeight - layout.details * lineHeight) / 2);
  return layout;
}

namespace {

// The longest start of text (at least one whole character, unless even that
// is too wide and allowEmpty) whose width fits.
size_t FittingStart(std::wstring_view text, int width, const Measure& measure, bool allowEmpty) {
  size_t low = 0, high = text.size();
  while (low < high) {
    // Rounding up makes low advance when only two lengths are left; rounding down would repeat the
    // same mid forever. The search relies on a longer start never measuring narrower.
    const size_t mid = (low + high + 1) / 2;
    if (measure(text.substr(0, mid)) <= width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  size_t n = text::SafeCut(text, low);
  if (n == 0 && !allowEmpty && !text.empty()) {
    // BreakParagraph removes what is returned here from the rest, so an empty start would keep it
    // looping.
    n = 1;
    while (n < text.size() && text::SafeCut(text, n) == 0) ++n;
  }
  return n;
}

std::wstring_view TrimSpaces(std::wstring_view s) {
  while (!s.empty() && s.back() == L' ') s.remove_suffix(1);
  while (!s.empty() && s.front() == L' ') s.remove_prefix(1);
  return s;
}

void BreakParagraph(std::wstring_view rest, int width, const Measure& measure, std::vector<std::wstring>& lines) {
  rest = TrimSpaces(rest);
  // A blank paragraph still takes a line, which keeps empty lines in the text.
  if (rest.empty()) {
    lines.emplace_back();
    return;
  }
  while (!rest.empty()) {
    if (measure(rest) <= width) {
      lines.emplace_back(rest);
      return;
    }
    // The last space whose start fits.
    size_t cut = std::wstring_view::npos;
    for (size_t space = rest.find(L' '); space != std::wstring_view::npos; space = rest.find(L' ', space + 1)) {
      if (measure(TrimSpaces(rest.substr(0, space))) > width) break;
      cut = space;
    }
    if (cut == std::wstring_view::npos || TrimSpaces(rest.substr(0, cut)).empty()) {
      // One word wider than the line.
      cut = FittingStart(rest, width, measure, false);
    }
    lines.emplace_back(TrimSpaces(rest.substr(0, cut)));
    rest = TrimSpaces(rest.substr(cut));
  }
}

}  // namespace

std::vector<std::wstring> BreakLines(std::wstring_view text, int width, const Measure& measure) {
  std::vector<std::wstring> lines;
  for (;;) {
    const size_t end = text.find(L'\n');
    std::wstring_view paragraph = text.substr(0, end);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.remove_suffix(1);
    BreakParagraph(paragraph, width, measure, lines);
    if (end == std::wstring_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

namespace {

constexpr wchar_t kEllipsis[] = L"\x2026";

// The longest start of line that fits with "…" after it, and the "…".
std::wstring CutWithEllipsis(std::wstring_view line, int width, const Measure& measure) {
  // Where not even the "…" fits, the result is the "…" alone.
  const int room = width - measure(kEllipsis);
  std::wstring_view start = line.substr(0, room > 0 ? FittingStart(line, room, measure, true) : 0);
  while (!start.empty() && start.back() == L' ') start.remove_suffix(1);
  return std::wstring(start) + kEllipsis;
}

}  // namespace

std::wstring FitWithEllipsis(std::wstring_view line, int width, const Measure& measure) {
  return measure(line) <= width ? std::wstring(line) : CutWithEllipsis(line, width, measure);
}

std::vector<std::wstring> FitLines(std::vector<std::wstring> lines, int width, int areaHeight, int lineHeight,
                                   const Measure& measure) {
  const size_t room = lineHeight > 0 ? std::max<size_t>(1, static_cast<size_t>(areaHeight / lineHeight)) : 1;
  if (lines.size() > room) {
    lines.resize(room);
    // The last kept line gets its "…" even when it fits by itself, to show that lines after it
    // were dropped.
    lines.back() = CutWithEllipsis(lines.back() + L" ", width, measure);
  }
  return lines;
}

}  // namespace popup
