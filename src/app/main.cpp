// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The program's entry: start-up, the event loop, and the exit code.
#include <QApplication>
#include <string>
#include <vector>

#include "app/Application.h"
#include "Unit1.h"
#include "chunks/ProcessSetup.h"

int main(int argc, char** argv) {
  varnop::SetUpProcess();
  // The window reads the command line as given: Qt must not take options out of it.
  std::vector<std::string> commandLine(argv, argv + argc);
  char programName[] = "varnop";
  char* toolkitArgv[] = {argc > 0 ? argv[0] : programName, nullptr};
  int toolkitArgc = 1;
  QApplication toolkit(toolkitArgc, toolkitArgv);

  TApplication Application;
  Application.SetTitle(QStringLiteral("Varnop"));
  TForm1 Form1(Application, commandLine);
  Application.SetMainWindow(Form1);
  return Application.Run();
}
