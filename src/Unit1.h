// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The main window: its layout, the "Progress" page it reports on, and the
// handlers of its buttons.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chunks/rules/Errors.h"
#include "chunks/rules/ProgressSink.h"
#include "progress/TimeEstimate.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QTabWidget;
class AutoSizeLabel;
class DesktopProgress;
class FramePacer;
class OpenFileDialog;
class PushButton;

// What the window needs from the application it runs in.
class TFormHost {
public:
  virtual ~TFormHost() = default;
  // Handles every event waiting in the queue, then returns; never waits.
  virtual void ProcessMessages() = 0;
  // The one error box: the message followed by "."; detail, when not empty,
  // beneath it (the file and the system's reason).
  virtual void ShowException(const std::string& message, const std::string& detail = {}) = 0;
  // The one information box of a run's notices, shown as the error box is:
  // the text followed by ".", detail beneath it.
  virtual void ShowNotice(const std::string& text, const std::string& detail) = 0;
  // The decimal separator of the user's number format.
  virtual char DecimalSeparator() const = 0;
};

class TForm1 : public QWidget, public varnop::ProgressSink {
public:
  // commandLine is the program's argv, untouched by the toolkit. FormCreate
  // runs before the constructor returns, so before the window is first shown.
  TForm1(TFormHost& host, std::vector<std::string> commandLine, varnop::TickSource tick = varnop::SystemTick);
  ~TForm1() override;

  // Components, in the order the window declares them.
  OpenFileDialog* OpenDialog = nullptr;
  QStackedWidget* MainPages = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;
  AutoSizeLabel* Label3 = nullptr;
  AutoSizeLabel* Label2 = nullptr;
  QLineEdit* SliceFile = nullptr;
  PushButton* Button1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QWidget* TabSheet2 = nullptr;
  AutoSizeLabel* Label4 = nullptr;
  QLineEdit* UnsliceFile = nullptr;
  PushButton* Button2 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  AutoSizeLabel* StatusLabel1 = nullptr;
  AutoSizeLabel* StatusLabel2 = nullptr;
  AutoSizeLabel* StatusLabel3 = nullptr;
  AutoSizeLabel* StatusLabel4 = nullptr;
  PushButton* Button3 = nullptr;
  PushButton* Button4 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  PushButton* Button5 = nullptr;
  QCheckBox* CheckBox2 = nullptr;

  // The tick count of the last StartProgress and the percent of the last SetProgress.
  varnop::Tick StartTick = 0;
  int32_t Percent = 0;
  // Set by Cancel; read by the running operation after each PumpEvents.
  bool FCancelled = false;

  // Handlers.
  void ActiveButton2Click();
  void ActiveButton3Click();
  void Button1Click();
  void Button2Click();
  void FormCreate();
  void Button3Click();

  // What the running operation reports to and asks of the window.
  void StartProgress(const std::string& title) override;
  void SetProgress(const std::string& text, int32_t percent) override;
  void PumpEvents() override;
  bool Cancelled() const override { return FCancelled; }
  // Kept for the end of the run, when one box tells them all.
  void Notice(const varnop::NoticeText& notice) override { notices_.push_back(notice); }
  // Inside a long chunk: the page moves with the bytes, and the window takes
  // its events a few times a second, so that Cancel acts in the chunk's middle.
  void BytesCopied(int64_t done, int64_t total) override;
  // The fewest milliseconds between two passes from inside a chunk: well
  // above 5 passes a second, and no cost to a run of small chunks.
  static constexpr varnop::Tick kPumpInsideChunkMs = 50;

  // The file last chosen in OpenDialog; the next browse starts with it.
  QString OpenDialogFileName;

  // The two pages of MainPages, known by their captions.
  QWidget* OptionsPage() const;
  QWidget* ProgressPage() const;

protected:
  void changeEvent(QEvent* event) override;

private:
  void BuildWindow();
  void BuildSliceTab();
  void BuildUnsliceTab();
  void BuildProgressPage();
  void BuildTabOrder();
  void GrowWithTheFont();
  void FitToUsersStyle();
  void ConnectHandlers();
  void ApplyCommandLine();
  std::string PathOf(const QLineEdit& edit) const;
  void Browse(QLineEdit& target);
  void RunSliceOfOptions();
  void RunUnsliceOfOptions();
  void RewriteInitialChunkSize();
  // Runs a handler; an error leaving it goes to the error box.
  template <class Handler>
  void Guarded(Handler handler);
  void ShowError(const std::string& message, const std::string& detail = {});
  std::string DetailWithHint(const varnop::Error& error) const;
  // Puts the progress state on the page, and on the task bar entry.
  void DrawProgress();
  // Runs an operation and tells the desktop how it ended; errors go on.
  template <class Run>
  void Reported(Run run);
  void EndOfRun(const std::string& outcome);
  void ShowNotices();

  TFormHost& host_;
  std::vector<std::string> commandLine_;
  std::string commandLinePath_;  // the path the command line gave, as its bytes
  QString initialChunkSize_;     // the chunk-size text the program wrote last
  varnop::TickSource tick_;
  varnop::ProgressState progress_;
  varnop::Tick lastPump_ = 0;
  // Paints the "Progress" page at most once a frame while a run reports to it.
  std::unique_ptr<FramePacer> pacer_;
  std::unique_ptr<DesktopProgress> desktop_;
  std::vector<varnop::NoticeText> notices_;
  std::optional<int64_t> chunkSize_;  // the slice's, once its text was read
};
