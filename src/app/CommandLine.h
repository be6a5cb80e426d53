// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The window's command line before any window exists: which parameters are
// the toolkit's, and whether the user asked for help or the version.
#include <string>
#include <vector>

// The program's argv in two parts, each beginning with the program's path.
// The toolkit's options (-style NAME, -platform NAME, -reverse, …) are taken
// only from the front, and "--" ends them; from the first other parameter on
// everything is the window's, so "/s -style" names a file "-style".
struct SplitCommandLine {
  std::vector<std::string> toolkit;
  std::vector<std::string> window;
};
SplitCommandLine SplitToolkitOptions(const std::vector<std::string>& argv);

// The style the toolkit's part chooses (-style NAME or -style=NAME), or empty.
std::string ChosenStyle(const std::vector<std::string>& toolkit);

enum class StartRequest { Window, Help, Version };
// "--help" or "--version" as the window's only parameter; else the window.
StartRequest StartRequestOf(const std::vector<std::string>& window);

std::string HelpText();
std::string VersionText();

// "The display cannot be opened" in one line, with the reason where the
// environment shows it.
std::string NoDisplayText();
