// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Which parameters the toolkit gets and which the window keeps: Qt's options
// only in front, never a parameter meant for the window.
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {

using Parameters = std::vector<std::string>;

// The three lists leave out the program's path, which the test puts in front of each.
struct SplitCase {
  const char* name;
  Parameters argv;  // after the program's path
  Parameters toolkit, window;
  // Empty where no style is chosen.
  const char* style;
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.name; }

class ToolkitOptionsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ToolkitOptionsTest, TakesOnlyTheFrontOptions) {
  const SplitCase& c = GetParam();
  Parameters argv = {"varnop"};
  argv.insert(argv.end(), c.argv.begin(), c.argv.end());
  SplitCommandLine split = SplitToolkitOptions(argv);
  // Both halves are expected to begin with the program's path, so each can serve as a full
  // argument list.
  Parameters toolkit = {"varnop"}, window = {"varnop"};
  toolkit.insert(toolkit.end(), c.toolkit.begin(), c.toolkit.end());
  window.insert(window.end(), c.window.begin(), c.window.end());
  EXPECT_EQ(split.toolkit, toolkit);
  EXPECT_EQ(split.window, window);
  // Read from the toolkit's half alone: a -style behind the switch or a file name is a path and
  // chooses nothing.
  EXPECT_EQ(ChosenStyle(split.toolkit), c.style);
}

// Splitting stops at the first parameter that is no complete toolkit option, and the rest goes to
// the window in its order. With "-reverse -- -style" the toolkit gets -reverse, the "--" lands in
// neither half, and -style is left as a file. An option that lacks its value, or a flag that is
// given one, counts as no option. When -style is repeated both stay in the toolkit's half, and the
// last one names the style.
INSTANTIATE_TEST_SUITE_P(
    Window, ToolkitOptionsTest,
    ::testing::Values(
        SplitCase{
            "StyleBeforeTheSwitch", {"-style", "Breeze", "/s", "FILE"}, {"-style", "Breeze"}, {"/s", "FILE"}, "Breeze"},
        SplitCase{"StyleWithEquals", {"-style=kvantum", "/u", "a.000"}, {"-style=kvantum"}, {"/u", "a.000"}, "kvantum"},
        SplitCase{"DoubleDashStyle", {"--style", "Adwaita", "FILE"}, {"--style", "Adwaita"}, {"FILE"}, "Adwaita"},
        SplitCase{"LastStyleWins", {"-style", "A", "-style=B", "FILE"}, {"-style", "A", "-style=B"}, {"FILE"}, "B"},
        SplitCase{"SeveralOptions",
                  {"-reverse", "-platform", "xcb", "/s", "F"},
                  {"-reverse", "-platform", "xcb"},
                  {"/s", "F"},
                  ""},
        SplitCase{"OptionsAfterTheSwitchArePath", {"/s", "-style", "Breeze"}, {}, {"/s", "-style", "Breeze"}, ""},
        SplitCase{"OptionAfterAFileIsPath", {"FILE", "-reverse"}, {}, {"FILE", "-reverse"}, ""},
        SplitCase{"DoubleDashEndsOptions", {"-reverse", "--", "-style"}, {"-reverse"}, {"-style"}, ""},
        SplitCase{"StyleWithoutValueIsAFile", {"-style"}, {}, {"-style"}, ""},
        SplitCase{"UnknownDashParameterIsTheWindows", {"-s", "FILE"}, {}, {"-s", "FILE"}, ""},
        SplitCase{"FlagWithValueIsNoFlag", {"-reverse=yes"}, {}, {"-reverse=yes"}, ""},
        SplitCase{"HelpStaysTheWindows", {"--help"}, {}, {"--help"}, ""}, SplitCase{"Nothing", {}, {}, {}, ""}),
    [](const auto& row) { return std::string(row.param.name); });

// Unlike the lists of SplitCase, window here includes the program's path, as it is passed on
// unchanged.
struct RequestCase {
  const char* name;
  Parameters window;
  StartRequest request;
};

std::ostream& operator<<(std::ostream& out, const RequestCase& c) { return out << c.name; }

class StartRequestTest : public ::testing::TestWithParam<RequestCase> {};

// The input has the form of the window's half of a split, where --help is still present because
// the toolkit does not take it.
TEST_P(StartRequestTest, HelpAndVersionOnlyAlone) { EXPECT_EQ(StartRequestOf(GetParam().window), GetParam().request); }

// A request counts only as the sole parameter after the program's path: behind /s, --help is a
// file to slice. There is no short form, so -h opens the window like any other file name.
INSTANTIATE_TEST_SUITE_P(Window, StartRequestTest,
                         ::testing::Values(RequestCase{"Help", {"varnop", "--help"}, StartRequest::Help},
                                           RequestCase{"Version", {"varnop", "--version"}, StartRequest::Version},
                                           RequestCase{"HelpAsAPath", {"varnop", "/s", "--help"}, StartRequest::Window},
                                           RequestCase{"ShortHelpIsAFile", {"varnop", "-h"}, StartRequest::Window},
                                           RequestCase{"Nothing", {"varnop"}, StartRequest::Window}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
