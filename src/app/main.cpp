// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
// The program's entry: start-up, the event loop, and the exit code.
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "chunks/files/ProcessSetup.h"

namespace {

// Help and version go to stdout; a lost write there is a failure too.
int PrintText(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fputs("varnop: Stream write error.\n", stderr);
    return 1;
  }
  return 0;
}

// The toolkit's own argc and argv over strings that outlive it.
class ToolkitArguments {
public:
  explicit ToolkitArguments(std::vector<std::string> parameters) : parameters_(std::move(parameters)) {
    for (std::string& parameter : parameters_) pointers_.push_back(parameter.data());
    pointers_.push_back(nullptr);
    count_ = static_cast<int>(parameters_.size());
  }
  int& Count() { return count_; }
  char** Values() { return pointers_.data(); }

private:
  std::vector<std::string> parameters_;
  std::vector<char*> pointers_;
  int count_ = 0;
};

// While the toolkit connects to the display, its messages wait here: when no
// display can be had, Qt explains it in several lines and aborts; the user
// gets one line and exit status 1 instead. Once connected, the messages go
// on as Qt would have written them.
class DisplayConnection {
public:
  DisplayConnection() { previous_ = qInstallMessageHandler(&Hold); }
  ~DisplayConnection() {
    qInstallMessageHandler(previous_);
    for (const Held& message : held_) qt_message_output(message.type, QMessageLogContext(), message.text);
    held_.clear();
  }

private:
  struct Held {
    QtMsgType type;
    QString text;
  };
  static void Hold(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
      held_.push_back({type, text});
      return;
    }
    std::fputs(NoDisplayText().c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  static inline std::vector<Held> held_;
  QtMessageHandler previous_ = nullptr;
};

// The style the user asked for: Qt's option, else the desktop's variable.
QString RequestedStyle(const std::vector<std::string>& toolkit) {
  std::string chosen = ChosenStyle(toolkit);
  if (!chosen.empty()) return QString::fromLocal8Bit(chosen);
  return qEnvironmentVariable("QT_STYLE_OVERRIDE");
}

}  // namespace

int main(int argc, char** argv) {
  varnop::SetUpProcess();
  SplitCommandLine commandLine = SplitToolkitOptions(std::vector<std::string>(argv, argv + argc));
  switch (StartRequestOf(commandLine.window)) {
    case StartRequest::Help: return PrintText(HelpText());
    case StartRequest::Version: return PrintText(VersionText());
    case StartRequest::Window: break;
  }
  ToolkitArguments toolkitArguments(commandLine.toolkit);
  std::unique_ptr<QApplication> toolkit;
  {
    DisplayConnection connecting;
    toolkit = std::make_unique<QApplication>(toolkitArguments.Count(), toolkitArguments.Values());
  }

  TApplication Application([] { return QLocale::system(); }, RequestedStyle(commandLine.toolkit));
  Application.SetTitle(QStringLiteral("Varnop"));
  // The window reads its own part of the command line, untouched by the toolkit.
  TForm1 Form1(Application, commandLine.window);
  Application.SetMainWindow(Form1);
  return Application.Run();
}
