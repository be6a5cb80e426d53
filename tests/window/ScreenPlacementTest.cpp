// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
//
// The window keeps its place 400,192 where it fits, and is otherwise moved
// just enough to lie wholly inside the free area of its screen. The rule as a
// table of rectangles, and the real window on whatever screen the test runs
// (ctest runs it again on a small screen and at twice the scale).
#include <QScreen>

#include "WindowSupport.h"
#include "widgets/ScreenPlacement.h"

namespace {

struct Placement {
  const char* name;
  QRect frame;      // where the window's frame would be
  QRect available;  // the free area of the screen
  QPoint corner;    // where its outer corner goes
};

std::ostream& operator<<(std::ostream& out, const Placement& p) { return out << p.name; }

class PlacementRuleTest : public ::testing::TestWithParam<Placement> {};

TEST_P(PlacementRuleTest, MovesTheLeastIntoTheFreeArea) {
  EXPECT_EQ(ScreenPlacement::Inside(GetParam().frame, GetParam().available), GetParam().corner);
}

INSTANTIATE_TEST_SUITE_P(
    Window, PlacementRuleTest,
    ::testing::Values(
        Placement{"FitsAndStays", {400, 192, 253, 185}, {0, 0, 1024, 768}, {400, 192}},
        Placement{"ExactlyFitsAndStays", {400, 192, 253, 185}, {0, 0, 653, 377}, {400, 192}},
        Placement{"OnePixelTooFarRight", {400, 192, 253, 185}, {0, 0, 652, 768}, {399, 192}},
        Placement{"TooFarDown", {400, 192, 253, 185}, {0, 0, 1024, 300}, {400, 115}},
        Placement{"TooFarRightAndDown", {400, 192, 502, 364}, {0, 0, 640, 480}, {138, 116}},
        Placement{"PanelAtTheTopPushesDown", {400, 192, 253, 185}, {0, 200, 1024, 568}, {400, 200}},
        Placement{"PanelAtTheLeftPushesRight", {400, 192, 253, 185}, {480, 0, 544, 768}, {480, 192}},
        Placement{"SecondScreenToTheLeft", {-600, 192, 253, 185}, {-1280, 0, 1280, 1024}, {-600, 192}},
        Placement{"OffTheRightOfASecondScreen", {-100, 192, 253, 185}, {-1280, 0, 1280, 1024}, {-253, 192}},
        Placement{"LargerThanTheAreaKeepsItsCaptionOnScreen", {400, 192, 502, 364}, {0, 24, 320, 216}, {0, 24}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowTest, ShownWhollyInsideTheFreeAreaOfItsScreenMovedNoMoreThanNeeded) {
  Create();
  ShowAndActivate();
  const QRect available = form_->screen()->availableGeometry();
  const QRect frame = form_->frameGeometry();
  EXPECT_TRUE(available.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                         << frame.height() << " on " << available.width() << "x" << available.height();
  // Each edge stays at 400,192 unless the window would cross the far edge there.
  const bool fitsAcross = 400 + frame.width() <= available.x() + available.width();
  const bool fitsDown = 192 + frame.height() <= available.y() + available.height();
  // Scaled, Qt rounds the frame's thin edge to whole device pixels: a pixel either way.
  const int rounding = form_->devicePixelRatio() == 1.0 ? 0 : 1;
  EXPECT_NEAR(frame.x(), fitsAcross ? 400 : available.x() + available.width() - frame.width(), rounding);
  EXPECT_NEAR(frame.y(), fitsDown ? 192 : available.y() + available.height() - frame.height(), rounding);
  EXPECT_EQ(form_->size(), QSize(249, 161)) << "placing never resizes";
}

}  // namespace
