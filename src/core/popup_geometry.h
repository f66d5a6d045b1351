// Where the popup sits and how it moves: the taskbar edge from the taskbar's
// rectangle, the start and full placements next to it, the step sizes of the
// slide and the close-box test. Pure functions, no window involved.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace popup {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The popup's rectangle in screen coordinates as position and size.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};

// Numbered as the shell's ABE_LEFT, ABE_TOP, ABE_RIGHT, ABE_BOTTOM.
enum Edge { kEdgeLeft = 0, kEdgeTop = 1, kEdgeRight = 2, kEdgeBottom = 3 };

constexpr int kShowDuration = 500;  // ms to slide out
constexpr int kHideDuration = 200;  // ms to slide back
constexpr int kEdgeTolerance = 20;  // a taskbar coordinate this near the screen border lies on it
constexpr int kCloseBoxSize = 21;   // at 96 DPI
constexpr int kBaseDpi = 96;        // the DPI the popup's sizes are given for

// A length given at 96 DPI on a screen of dpi, rounded half up (so 96-DPI
// lengths stay exact and 141 is 212 at 144 DPI). A dpi of 0 or less is 96.
int ScaleToDpi(int value, int dpi);

struct Steps {
  int showPeriod = 0, showIncrement = 0;
  int hidePeriod = 0, hideIncrement = 0;
  bool operator==(const Steps&) const = default;
};

// A taskbar spanning the screen's width is at the top or bottom; otherwise it
// is left when it starts at the screen's left border, else right. An all-zero
// rectangle (no taskbar) gives left.
Edge FindEdge(const Rect& taskbar, int screenWidth);

bool MovesVertically(Edge edge);

// Periods and increments for a popup of skin size width x height and a step
// delay in ms. Sizes or a delay of 0 or less give all zeros (nothing to show).
Steps ComputeSteps(Edge edge, int width, int height, int stepDelay);

// The zero-sized placement the slide starts from: in the corner at the right
// (or bottom) end of the taskbar, on its inner edge.
Placement StartPlacement(Edge edge, const Rect& taskbar, int width, int height);

// The placement once fully out, keeping the coordinate along the taskbar of
// current.
Placement FullPlacement(Edge edge, const Rect& taskbar, int width, int height, const Placement& current);

// One step of growing by increment, keeping the edge on the taskbar in place.
// Returns true when the full size is reached (pos is then the full placement).
bool Grow(Edge edge, const Rect& taskbar, int width, int height, int increment, Placement& pos);

// One step of shrinking by increment. Returns false, changing nothing, when
// the size along the movement is already 0 (the slide is over). The size
// never goes below 0.
bool Shrink(Edge edge, int increment, Placement& pos);

// The close box: (width - size, 0) included to (width, size) excluded,
// client coordinates of a popup of width width.
bool InCloseBox(int x, int y, int width, int size = kCloseBoxSize);

// The text block in an area areaHeight high: the main text (mainHeight) and
// under it as many of details single lines (lineHeight each) as fit, the
// whole centred. A main text taller than the area leaves no room for lines.
struct TextLayout {
  int top = 0;  // of the main text, from the area's top
  int details = 0;
};
TextLayout LayOutText(int areaHeight, int mainHeight, int lineHeight, int details);

// The width of a piece of text as drawn.
using Measure = std::function<int(std::wstring_view)>;

// The text's lines for a width: its own line breaks, and breaks at spaces
// (in Korean too, between words, never inside one); only a word wider than
// the line is broken, after the last whole character that fits.
std::vector<std::wstring> BreakLines(std::wstring_view text, int width, const Measure& measure);

// line as it fits the width: whole, or its longest start that fits with "…"
// after it (cut after a whole character, trailing spaces dropped).
std::wstring FitWithEllipsis(std::wstring_view line, int width, const Measure& measure);

// The lines a text area of areaHeight shows: at most as many as fit (at
// least one), the last one kept ending with "…" when lines were left out.
std::vector<std::wstring> FitLines(std::vector<std::wstring> lines, int width, int areaHeight, int lineHeight,
                                   const Measure& measure);

}  // namespace popup
