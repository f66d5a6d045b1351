// Where the popup appears and how it slides, for a taskbar on each edge.
#include "core/popup_geometry.h"

#include <gtest/gtest.h>

using namespace popup;

namespace {

constexpr int kW = 200;  // the skin's size
constexpr int kH = 141;

struct EdgeCase {
  const char* name;
  Rect taskbar;
  int screenWidth;
  Edge edge;
};

const EdgeCase kEdgeCases[] = {
    {"bottom", {0, 780, 1280, 800}, 1280, kEdgeBottom},
    {"top", {0, 0, 1280, 30}, 1280, kEdgeTop},
    {"left", {0, 0, 60, 800}, 1280, kEdgeLeft},
    {"right", {1220, 0, 1280, 800}, 1280, kEdgeRight},
    {"bottom, a little off the borders", {-2, 770, 1298, 802}, 1280, kEdgeBottom},
    {"top, a little off the borders", {-19, -19, 1299, 30}, 1280, kEdgeTop},
    {"starts 20 px in from the left: right", {20, 0, 80, 800}, 1280, kEdgeRight},
    {"short of the right border: left", {0, 780, 1260, 800}, 1280, kEdgeLeft},
    {"no taskbar window (all zeros): left", {0, 0, 0, 0}, 1280, kEdgeLeft},
};

TEST(PopupGeometry, FindsTheTaskbarEdge) {
  for (const auto& c : kEdgeCases) EXPECT_EQ(FindEdge(c.taskbar, c.screenWidth), c.edge) << c.name;
}

TEST(PopupGeometry, StepSizesFollowTheDurationsAndTheSize) {
  struct Case {
    Edge edge;
    int width, height, delay;
    Steps expected;
  } cases[] = {
      // 500 ms out in 50 steps, 200 ms back in 20 steps.
      {kEdgeBottom, kW, kH, 10, {10, 2, 10, 7}},
      {kEdgeTop, kW, kH, 10, {10, 2, 10, 7}},
      {kEdgeLeft, kW, kH, 10, {10, 4, 10, 10}},
      {kEdgeRight, kW, kH, 10, {10, 4, 10, 10}},
      {kEdgeBottom, kW, kH, 50, {50, 14, 50, 35}},
      // Fewer pixels than steps: one pixel per step, longer periods.
      {kEdgeBottom, kW, 5, 10, {100, 1, 40, 1}},
      // No skin: nothing to compute, and no division by zero.
      {kEdgeBottom, 0, 0, 10, {}},
      {kEdgeRight, kW, kH, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComputeSteps(c.edge, c.width, c.height, c.delay), c.expected)
        << "edge " << c.edge << " size " << c.width << "x" << c.height << " delay " << c.delay;
}

TEST(PopupGeometry, StartsZeroSizedInTheCornerOnTheTaskbarsInnerEdge) {
  struct Case {
    Edge edge;
    Rect taskbar;
    Placement expected;
  } cases[] = {
      {kEdgeBottom, {0, 1040, 1920, 1080}, {1720, 1040, kW, 0}},
      {kEdgeTop, {0, 0, 1920, 40}, {1720, 40, kW, 0}},
      {kEdgeLeft, {0, 0, 60, 1080}, {60, 1080 - kH, 0, kH}},
      {kEdgeRight, {1860, 0, 1920, 1080}, {1860, 1080 - kH, 0, kH}},
  };
  for (const auto& c : cases) EXPECT_EQ(StartPlacement(c.edge, c.taskbar, kW, kH), c.expected) << c.edge;
}

// The side of the popup that lies on the taskbar, which must not move while
// the popup grows or shrinks.
int EdgeOnTaskbar(Edge edge, const Placement& p) {
  switch (edge) {
    case kEdgeBottom:
      return p.y + p.height;
    case kEdgeTop:
      return p.y;
    case kEdgeLeft:
      return p.x;
    case kEdgeRight:
      return p.x + p.width;
  }
  return 0;
}

TEST(PopupGeometry, SlidesOutToFullSizeAndBackWithoutMovingOffTheTaskbar) {
  struct Case {
    Edge edge;
    Rect taskbar;
    Placement full;
    int growSteps;  // timer ticks until full size
  } cases[] = {
      {kEdgeBottom, {0, 780, 1280, 800}, {1080, 780 - kH, kW, kH}, 71},
      {kEdgeTop, {0, 0, 1280, 30}, {1080, 30, kW, kH}, 71},
      {kEdgeLeft, {0, 0, 60, 800}, {60, 800 - kH, kW, kH}, 51},
      {kEdgeRight, {1220, 0, 1280, 800}, {1220 - kW, 800 - kH, kW, kH}, 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edge);
    const Steps steps = ComputeSteps(c.edge, kW, kH, 10);
    Placement pos = StartPlacement(c.edge, c.taskbar, kW, kH);
    const int anchor = EdgeOnTaskbar(c.edge, pos);
    int ticks = 0;
    bool full = false;
    while (!full && ticks < 1000) {
      full = Grow(c.edge, c.taskbar, kW, kH, steps.showIncrement, pos);
      ++ticks;
      EXPECT_EQ(EdgeOnTaskbar(c.edge, pos), anchor);
    }
    EXPECT_EQ(ticks, c.growSteps);
    EXPECT_EQ(pos, c.full);

    ticks = 0;
    while (Shrink(c.edge, steps.hideIncrement, pos) && ticks < 1000) {
      ++ticks;
      EXPECT_EQ(EdgeOnTaskbar(c.edge, pos), anchor);
      EXPECT_GE(pos.width, 0);
      EXPECT_GE(pos.height, 0);
    }
    EXPECT_EQ(ticks, MovesVertically(c.edge) ? 21 : 20);  // 141 = 20 * 7 + 1
    EXPECT_EQ(MovesVertically(c.edge) ? pos.height : pos.width, 0);
  }
}

TEST(PopupGeometry, ANewTextWhileDisappearingRestoresTheFullSizeInPlace) {
  const Rect taskbar{0, 780, 1280, 800};
  Placement pos{1080, 700, kW, 80};  // part way back into a bottom taskbar
  EXPECT_EQ(FullPlacement(kEdgeBottom, taskbar, kW, kH, pos), (Placement{1080, 780 - kH, kW, kH}));
  const Rect right{1220, 0, 1280, 800};
  pos = Placement{1250, 659, 30, kH};
  EXPECT_EQ(FullPlacement(kEdgeRight, right, kW, kH, pos), (Placement{1020, 659, kW, kH}));
}

TEST(PopupGeometry, CloseBoxIsTheTopRight21PixelSquare) {
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {
      {kW - 21, 0, true},  {kW - 1, 20, true}, {kW - 10, 10, true}, {kW - 22, 0, false},
      {kW - 1, 21, false}, {kW, 0, false},     {kW - 5, -1, false}, {0, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(InCloseBox(c.x, c.y, kW), c.inside) << c.x << "," << c.y;
}

}  // namespace

namespace {

// The popup's 96-DPI numbers on screens of other DPIs: size, close box and
// the steps of a slide out of a bottom taskbar (10 ms a step).
TEST(PopupGeometry, SizesCloseBoxAndStepsFollowTheDpiAndStayExactAt96) {
  struct Case {
    int dpi, width, height, closeBox;
    Steps steps;
  } cases[] = {
      {96, 200, 141, 21, {10, 2, 10, 7}},   {0, 200, 141, 21, {10, 2, 10, 7}},    {120, 250, 176, 26, {10, 3, 10, 8}},
      {144, 300, 212, 32, {10, 4, 10, 10}}, {192, 400, 282, 42, {10, 5, 10, 14}},
  };
  for (const auto& c : cases) {
    const int width = ScaleToDpi(kW, c.dpi), height = ScaleToDpi(kH, c.dpi);
    EXPECT_EQ(width, c.width) << c.dpi;
    EXPECT_EQ(height, c.height) << c.dpi;
    EXPECT_EQ(ScaleToDpi(kCloseBoxSize, c.dpi), c.closeBox) << c.dpi;
    EXPECT_EQ(ComputeSteps(kEdgeBottom, width, height, 10), c.steps) << c.dpi;
  }
  EXPECT_EQ(ScaleToDpi(-141, 144), -212);  // a coordinate left of or above the origin
}

TEST(PopupGeometry, At144DpiTheSlideEndsAt300By212OnTheTaskbarWithA32PixelCloseBox) {
  const Rect taskbar{0, 772, 1280, 800};
  const int width = ScaleToDpi(kW, 144), height = ScaleToDpi(kH, 144);
  Placement pos = StartPlacement(kEdgeBottom, taskbar, width, height);
  const Steps steps = ComputeSteps(kEdgeBottom, width, height, 10);
  while (!Grow(kEdgeBottom, taskbar, width, height, steps.showIncrement, pos)) {
  }
  EXPECT_EQ(pos, (Placement{980, 560, 300, 212}));
  const int box = ScaleToDpi(kCloseBoxSize, 144);
  EXPECT_TRUE(InCloseBox(width - 32, 31, width, box));
  EXPECT_FALSE(InCloseBox(width - 33, 0, width, box));
  EXPECT_FALSE(InCloseBox(width - 1, 32, width, box));
}

// The text block with detail lines: as many lines as fit under the text,
// the whole centred; a text that fills the area keeps it alone.
TEST(PopupGeometry, DetailLinesFitUnderTheTextOrAreLeftOut) {
  struct Case {
    int area, main, line, details;
    TextLayout expected;
  } cases[] = {
      {101, 34, 17, 2, {16, 2}},  // 96 DPI: two text lines and two details
      {101, 51, 17, 2, {8, 2}},   // three text lines
      {101, 85, 17, 2, {8, 0}},   // 16 left over: no room for a line
      {101, 120, 17, 2, {0, 0}},  // a text taller than the area
      {152, 51, 25, 2, {25, 2}},  // 144 DPI
      {101, 34, 17, 0, {33, 0}},  // no details: the text alone, centred
  };
  for (const Case& c : cases) {
    const TextLayout layout = LayOutText(c.area, c.main, c.line, c.details);
    EXPECT_EQ(layout.top, c.expected.top) << c.area << " " << c.main;
    EXPECT_EQ(layout.details, c.expected.details) << c.area << " " << c.main;
  }
}

// A fake font: every UTF-16 unit 10 pixels wide.
int TenEach(std::wstring_view piece) { return static_cast<int>(piece.size()) * 10; }

// Lines break at spaces in both languages, a word is broken only when it is
// wider than the line, and never inside a character.
TEST(PopupGeometry, LinesBreakBetweenWordsAndALongWordWhereItMust) {
  struct Case {
    const wchar_t* text;
    int width;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"[kim@corp.example]\n3 mails have arrived.",
       100,
       {L"[kim@corp.", L"example]", L"3 mails", L"have", L"arrived."}},
      {L"[kim@corp.example]\n3 mails have arrived.", 210, {L"[kim@corp.example]", L"3 mails have arrived."}},
      {L"2\uAC1C\uC758 \uC0C8 \uBA54\uC77C\uC774 \uB3C4\uCC29\uD588\uC2B5\uB2C8\uB2E4.",
       100,
       {L"2\uAC1C\uC758 \uC0C8 \uBA54\uC77C\uC774", L"\uB3C4\uCC29\uD588\uC2B5\uB2C8\uB2E4."}},
      {L"aaaa\xD83D\xDE00"
       L"bbb",
       50,
       {L"aaaa",
        L"\xD83D\xDE00"
        L"bbb"}},
      {L"  spaced   out  ", 60, {L"spaced", L"out"}},
      {L"a\r\n\nb", 60, {L"a", L"", L"b"}},
      {L"", 60, {L""}},
      {L"wide", 5, {L"w", L"i", L"d", L"e"}},  // narrower than a character: one each
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BreakLines(c.text, c.width, TenEach), c.lines) << testing::PrintToString(std::wstring(c.text));
  }
}

// What does not fit ends with an ellipsis after a whole word's character.
TEST(PopupGeometry, TooManyLinesEndTheLastKeptOneWithAnEllipsis) {
  const std::vector<std::wstring> lines = {L"[kim@corp.", L"example]", L"3 mails", L"have", L"arrived."};
  EXPECT_EQ(FitLines(lines, 100, 50, 10, TenEach), lines) << "exactly the height";
  EXPECT_EQ(FitLines(lines, 100, 39, 10, TenEach),
            (std::vector<std::wstring>{L"[kim@corp.", L"example]", L"3 mails\x2026"}));
  EXPECT_EQ(FitLines(lines, 100, 5, 10, TenEach), (std::vector<std::wstring>{L"[kim@corp\x2026"}))
      << "at least one line";
  EXPECT_EQ(FitWithEllipsis(L"Lee Minho - xxxxxxxxxxxx", 100, TenEach), L"Lee Minho\x2026");
  EXPECT_EQ(FitWithEllipsis(L"Lee Minho", 100, TenEach), L"Lee Minho");
  EXPECT_EQ(FitWithEllipsis(L"aaaaaaaa\xD83D\xDE00", 90, TenEach), L"aaaaaaaa\x2026");
}

}  // namespace
