// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "VarnopConfig.h"

namespace {

// The options of QGuiApplication, QApplication and the xcb platform that
// take the next parameter as their value.
constexpr std::array<std::string_view, 12> kOptionsWithValue = {
    "-style",         "-stylesheet", "-platform",        "-platformpluginpath",
    "-platformtheme", "-plugin",     "-qwindowgeometry", "-qwindowicon",
    "-qwindowtitle",  "-display",    "-geometry",        "-session"};
constexpr std::array<std::string_view, 5> kFlags = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};

// Qt takes "--style" as "-style" too.
std::string_view SingleDashed(std::string_view option) {
  if (option.starts_with("--") && option.size() > 2) option.remove_prefix(1);
  return option;
}

bool IsOneOf(std::string_view option, auto options) {
  return std::find(options.begin(), options.end(), option) != options.end();
}

// The option's name: "-style" of "-style=Fusion" and of "--style".
std::string_view OptionName(std::string_view parameter) {
  return SingleDashed(parameter.substr(0, parameter.find('=')));
}

}  // namespace

SplitCommandLine SplitToolkitOptions(const std::vector<std::string>& argv) {
  SplitCommandLine split;
  std::string program = argv.empty() ? std::string("varnop") : argv.front();
  split.toolkit.push_back(program);
  split.window.push_back(program);
  size_t i = 1;
  for (; i < argv.size(); ++i) {
    std::string_view parameter = argv[i];
    if (parameter == "--") {
      ++i;
      break;
    }
    std::string_view name = OptionName(parameter);
    bool joinedValue = parameter.find('=') != std::string_view::npos;
    if (IsOneOf(name, kOptionsWithValue) && (joinedValue || i + 1 < argv.size())) {
      split.toolkit.push_back(argv[i]);
      if (!joinedValue) split.toolkit.push_back(argv[++i]);
    } else if (!joinedValue && IsOneOf(name, kFlags)) {
      split.toolkit.push_back(argv[i]);
    } else {
      break;
    }
  }
  split.window.insert(split.window.end(), argv.begin() + static_cast<std::ptrdiff_t>(std::min(i, argv.size())),
                      argv.end());
  return split;
}

std::string ChosenStyle(const std::vector<std::string>& toolkit) {
  std::string chosen;
  // The last choice wins, as Qt reads them.
  for (size_t i = 1; i < toolkit.size(); ++i) {
    if (OptionName(toolkit[i]) != "-style") continue;
    size_t equals = toolkit[i].find('=');
    if (equals != std::string::npos)
      chosen = toolkit[i].substr(equals + 1);
    else if (i + 1 < toolkit.size())
      chosen = toolkit[++i];
  }
  return chosen;
}

StartRequest StartRequestOf(const std::vector<std::string>& window) {
  if (window.size() != 2) return StartRequest::Window;
  if (window[1] == "--help") return StartRequest::Help;
  if (window[1] == "--version") return StartRequest::Version;
  return StartRequest::Window;
}

std::string HelpText() {
  return "Usage: varnop [FILE]\n"
         "       varnop /s FILE\n"
         "       varnop /u CHUNK\n"
         "Slice a file into numbered chunks and join them back, in a window.\n"
         "\n"
         "  FILE       open the window with FILE on the Slice tab, or on the Unslice\n"
         "             tab when its name ends in a chunk number (movie.avi.000)\n"
         "  /s FILE    open the window with FILE on the Slice tab\n"
         "  /u CHUNK   open the window with CHUNK on the Unslice tab\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "Nothing starts until Slice or Unslice is pressed. The parameters after /s\n"
         "or /u are joined by single blanks into one name, kept exactly as given.\n"
         "Qt's own options, such as -style NAME, go before them.\n"
         "From a terminal or a script, use varnop-cli.\n";
}

std::string VersionText() {
  return "varnop " VARNOP_VERSION
         "\n"
         "Copyright (C) 2026 the Varnop authors.\n"
         "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string NoDisplayText() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool none = (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
  if (none) return "varnop: cannot open the window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n";
  return "varnop: cannot open the window: the display cannot be reached\n";
}
