// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// Fixtures of the window tests: a real window on a real application object,
// real files in a fresh folder, real input through the window system, and a
// watcher that reads and closes every error box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "app/Application.h"

// Readable test output for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '{';
  for (const QString& text : list) *out << " \"" << text.toStdString() << '"';
  *out << " }";
}

// Forwards to the real application; lets a test act right before a pass of
// PumpEvents (numbered from 1), that is between two chunks of an operation.
class HookedHost : public TFormHost {
public:
  explicit HookedHost(TApplication& application) : application_(application) {}

  std::function<void(int pass)> BeforePump;
  std::function<void(int pass)> AfterPump;
  int Pumps = 0;

  void ProcessMessages() override;
  void ShowException(const std::string& message, const std::string& detail = {}) override {
    application_.ShowException(message, detail);
  }
  void ShowNotice(const std::string& text, const std::string& detail) override {
    application_.ShowNotice(text, detail);
  }
  char DecimalSeparator() const override { return application_.DecimalSeparator(); }

private:
  TApplication& application_;
};

// What an error box showed, read while it was on screen.
struct BoxSeen {
  QString text, title;
  QString informativeText;  // as shown: plain text
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  int buttonCount = 0;
  Qt::WindowModality modality = Qt::NonModal;
  Qt::TextFormat format = Qt::AutoText;
};

// Watches for error boxes while it lives: records each, runs OnBox while it
// shows, then presses its OK button as a user would. It stops watching after
// `expected` boxes, so that its timer no longer wakes the event loop.
class BoxCloser {
public:
  explicit BoxCloser(size_t expected = 1);
  ~BoxCloser();
  std::function<void(QMessageBox&)> OnBox;
  std::vector<BoxSeen> Seen;

private:
  void Look();
  size_t expected_;
  QTimer timer_;
  bool inside_ = false;
};

// The width a button's style leaves for its text: a push button's inside its
// frame, a check box's beside its box.
int ContentsWidth(QAbstractButton* button);

// Input as the window system delivers it, so that modal blocking applies.
void ClickThroughWindow(QWidget* widget);
void KeyThroughWindow(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void TypeThroughWindow(QWidget* window, const QString& text);
// The close button of the window's frame: queued, as the window system sends it.
void CloseFromFrame(QWidget* window);

// What a window answered to a drag, as the dragging program learns it.
struct DragAnswer {
  bool enterAccepted = false;
  bool moveAccepted = false;
  bool dropAccepted = false;
  Qt::DropAction action = Qt::IgnoreAction;  // the action of the last accepted event
};
// A drag from another program over the window and a drop at `at` (in the
// window's coordinates), event by event as Qt's drag and drop delivers them
// to the window; the window finds the widget under the pointer itself. The
// drop is sent even when the drag was refused, as a careless source might.
DragAnswer DragThroughWindow(QWidget* window, QPoint at, const QMimeData& data,
                             Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);

class WindowTest : public ::testing::Test {
protected:
  void TearDown() override;

  // style: the style the user asked for by name, as the program gets it.
  void Create(
      std::vector<std::string> commandLine = {"varnop"},
      TApplication::LocaleSource locale = [] { return QLocale::c(); }, const QString& style = QString());
  void ShowAndActivate();
  // Runs the event loop with firstAction as its first event; the exit code,
  // or -1 when the loop had not ended after the watchdog's time.
  int RunLoop(std::function<void()> firstAction = {}, int watchdogMs = 20000);
  // Queues an action as the next event of the running loop.
  void Later(std::function<void()> action);

  std::string Path(const std::string& name) const;
  void WriteFile(const std::string& name, size_t size) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The bytes that WriteFile puts at each position: no chunk looks like another.
  static std::string Pattern(size_t size);

  QTemporaryDir folder_;
  varnop::Tick now_ = 0;
  std::unique_ptr<TApplication> app_;
  std::unique_ptr<HookedHost> host_;
  std::unique_ptr<TForm1> form_;
};
