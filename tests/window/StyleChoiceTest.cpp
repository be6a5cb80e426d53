// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The window's style: the compact one it was laid out in, unless the user
// asked for an installed style by name (-style, QT_STYLE_OVERRIDE), which Qt
// has already put in place when the application object is made.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "app/Application.h"
#include "widgets/CompactStyle.h"

namespace {

struct StyleCase {
  const char* name;
  const char* toolkitStyle;  // what Qt shows before the application object exists
  const char* requested;     // what the user asked for
  bool compact;
};

std::ostream& operator<<(std::ostream& out, const StyleCase& c) { return out << c.name; }

class StyleChoiceTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(StyleChoiceTest, KeepsTheUsersStyleElseTheCompactOne) {
  const StyleCase& c = GetParam();
  ASSERT_TRUE(QStyleFactory::keys().contains(QString::fromLatin1(c.toolkitStyle), Qt::CaseInsensitive));
  QApplication::setStyle(QString::fromLatin1(c.toolkitStyle));
  TApplication application([] { return QLocale::c(); }, QString::fromLatin1(c.requested));
  EXPECT_EQ(dynamic_cast<CompactStyle*>(QApplication::style()) != nullptr, c.compact)
      << QApplication::style()->name().toStdString();
  if (!c.compact) {
    EXPECT_EQ(QApplication::style()->name().toLower().toStdString(),
              QString::fromLatin1(c.requested).toLower().toStdString());
  }
}

INSTANTIATE_TEST_SUITE_P(Window, StyleChoiceTest,
                         ::testing::Values(StyleCase{"NothingAsked", "Windows", "", true},
                                           StyleCase{"AskedAndShown", "Windows", "Windows", false},
                                           StyleCase{"AskedInOtherCase", "Windows", "windows", false},
                                           // Qt falls back to its default for a style it does not have.
                                           StyleCase{"AskedButNotInstalled", "Fusion", "NoSuchStyle", true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
