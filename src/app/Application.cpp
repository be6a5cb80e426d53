// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "app/Application.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QMessageBox>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>

#include "VarnopConfig.h"
#include "chunks/rules/ChunkRules.h"
#include "widgets/CompactStyle.h"

namespace {

const QEvent::Type kQuitRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

// The renders of the icon that the program carries, at every size it was drawn for.
QIcon BuiltInIcon() {
  QIcon icon;
  QDirIterator renders(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
  while (renders.hasNext()) icon.addFile(renders.next());
  return icon;
}

}  // namespace

char DecimalSeparatorOf(const QLocale& locale) {
  // In the encoding the window reads the chunk-size text in.
  return varnop::DecimalSeparatorOf(locale.decimalPoint().toLocal8Bit().toStdString());
}

TApplication::TApplication(LocaleSource localeSource, const QString& requestedStyle)
    : localeSource_(std::move(localeSource)) {
  ReadLocale();
  // The layout is drawn in pixels: one style everywhere keeps every text in
  // its box, unless the user chose another by name.
  bool requestedShows =
      !requestedStyle.isEmpty() && QApplication::style()->name().compare(requestedStyle, Qt::CaseInsensitive) == 0;
  if (!requestedShows) QApplication::setStyle(new CompactStyle);
  // The id names the installed desktop entry and icon: desktops (Wayland too)
  // match the window to its entry by it, and the icon theme may restyle it.
  QGuiApplication::setDesktopFileName(QStringLiteral(VARNOP_APP_ID));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(VARNOP_APP_ID), BuiltInIcon()));
  // Only the quit request of the main window ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  qApp->installEventFilter(this);
}

TApplication::~TApplication() = default;

void TApplication::SetTitle(const QString& title) {
  title_ = title;
  QGuiApplication::setApplicationDisplayName(title);
}

void TApplication::ReadLocale() { decimalSeparator_ = DecimalSeparatorOf(localeSource_()); }

void TApplication::SetMainWindow(QWidget& window) {
  if (mainWindow_) mainWindow_->removeEventFilter(this);
  mainWindow_ = &window;
  window.installEventFilter(this);
}

int TApplication::Run() {
  if (!mainWindow_) return 0;
  QWidget& mainWindow = *mainWindow_;
  mainWindow.show();
  // The end mark is looked at between two passes only, so a handler that is
  // running when it is set always runs to its end first.
  while (!endMark_) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  endingTimer_.stop();
  mainWindow.hide();
  return 0;
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Qt leaves events posted during a pass, such as the quit request of a
  // Cancel click, to the next pass; this pass takes them too.
  QCoreApplication::sendPostedEvents();
}

void TApplication::ShowException(const std::string& message, const std::string& detail) {
  ShowBox(QMessageBox::Critical, message, detail);
}

void TApplication::ShowNotice(const std::string& text, const std::string& detail) {
  ShowBox(QMessageBox::Information, text, detail);
}

void TApplication::ShowBox(QMessageBox::Icon icon, const std::string& message, const std::string& detail) {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  QWidget* active = QApplication::activeWindow();
  QWidget* owner = mainWindow_ && mainWindow_->isVisible() ? mainWindow_.data() : nullptr;
  QMessageBox box(icon, title_, QString::fromLocal8Bit(message) + u'.', QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  // Qt guesses the informative text's format; given as markup of the plain
  // text, a file name that looks like markup is shown as it stands.
  if (!detail.empty()) box.setInformativeText(Qt::convertFromPlainText(QString::fromLocal8Bit(detail) + u'.'));
  box.setWindowModality(Qt::ApplicationModal);
  // The box waits for the user: the ending wake-ups would only spin meanwhile.
  bool ending = endingTimer_.isActive();
  endingTimer_.stop();
  box.exec();
  if (ending) endingTimer_.start(0);
  if (active != nullptr) active->activateWindow();
}

bool TApplication::event(QEvent* event) {
  if (event->type() != kQuitRequest) return QObject::event(event);
  TakeQuitRequest();
  return true;
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LocaleChange) ReadLocale();
  if (event->type() == QEvent::Close && watched == mainWindow_) {
    // The window stays on screen until the event loop ends.
    event->ignore();
    PostQuitRequest();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void TApplication::PostQuitRequest() { QCoreApplication::postEvent(this, new QEvent(kQuitRequest)); }

void TApplication::TakeQuitRequest() {
  endMark_ = true;
  // A single wake-up could be used up by a nested pass (PumpEvents, a box,
  // the toolkit's own); a zero timer keeps every wait short until the main
  // loop has seen the mark.
  endingTimer_.start(0);
}
