// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// Runs the window tests headless, in the C locale, with the toolkit's own
// files kept out of the user's home.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("LC_ALL", "C", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The file dialog writes its history into the user's configuration folder.
  QTemporaryDir home;
  setenv("XDG_CONFIG_HOME", qPrintable(home.path() + "/config"), 1);
  setenv("XDG_RUNTIME_DIR", qPrintable(home.path()), 1);
  QApplication toolkit(argc, argv);
  return RUN_ALL_TESTS();
}
