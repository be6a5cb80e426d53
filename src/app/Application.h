// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// The application object: the event loop with its end mark, the one-pass
// processing behind PumpEvents, the quit request of a closing main window,
// and the one error box.
#include <QLocale>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

#include "Unit1.h"

class QWidget;

class TApplication : public QObject, public TFormHost {
public:
  using LocaleSource = std::function<QLocale()>;

  // Needs the toolkit's QApplication. Reads the number format of localeSource
  // now and again whenever the toolkit announces a locale change. The window
  // keeps the toolkit's style when it is requestedStyle (the user asked for
  // it by name and it is installed); else it has the compact one it was laid
  // out in.
  explicit TApplication(
      LocaleSource localeSource = [] { return QLocale::system(); }, const QString& requestedStyle = QString());
  ~TApplication() override;

  void SetTitle(const QString& title);

  // The window whose closing ends the program: the first one created.
  void SetMainWindow(QWidget& window);
  // Shows the main window and handles events until the end mark is set; the exit code.
  int Run();
  // The end mark: set once a quit request has been taken from the queue.
  bool Terminated() const { return endMark_; }

  void ProcessMessages() override;
  void ShowException(const std::string& message, const std::string& detail = {}) override;
  void ShowNotice(const std::string& text, const std::string& detail) override;
  char DecimalSeparator() const override { return decimalSeparator_; }

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ReadLocale();
  void ShowBox(QMessageBox::Icon icon, const std::string& message, const std::string& detail);
  void PostQuitRequest();
  void TakeQuitRequest();

  LocaleSource localeSource_;
  char decimalSeparator_ = '.';
  QString title_;
  bool endMark_ = false;
  QTimer endingTimer_;
  QPointer<QWidget> mainWindow_;
};

// The decimal separator a locale gives, by the rule of the terminal front end
// too (DecimalSeparatorOf): its decimal point when that is one byte of the
// text being read, "." otherwise.
char DecimalSeparatorOf(const QLocale& locale);
