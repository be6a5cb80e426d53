// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "WindowSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QWindow>

// Lets a test drive the real form through Qt's event loop and observe what it does. The fixture
// builds application, host and form on one another, then runs the loop with the test's actions
// queued as zero-delay timers. Clicks, keys and drags go to the native window handle instead of
// the widget, so a window must have one before they are used. While an operation pumps events, the
// host runs the test's hooks around each pass, and a polling timer answers message boxes from
// inside their own modal loops.
void HookedHost::ProcessMessages() {
  ++Pumps;
  if (BeforePump) BeforePump(Pumps);
  application_.ProcessMessages();
  if (AfterPump) AfterPump(Pumps);
}

BoxCloser::BoxCloser(size_t expected) : expected_(expected) {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
  timer_.start();
}

BoxCloser::~BoxCloser() { timer_.stop(); }

// Runs on each timer tick. The box is recorded before OnBox and the click, since both may change
// or close it. inside_ turns away ticks that arrive while either one is processing events, so one
// box is not recorded twice.
void BoxCloser::Look() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible() || inside_) return;
  inside_ = true;
  BoxSeen seen;
  seen.text = box->text();
  seen.title = box->windowTitle();
  seen.informativeText = box->informativeText();
  // Rich text is reduced to what a reader sees, so tests compare words and not markup.
  if (Qt::mightBeRichText(seen.informativeText)) {
    QTextDocument shown;
    shown.setHtml(seen.informativeText);
    seen.informativeText = shown.toPlainText();
  }
  seen.icon = box->icon();
  seen.buttons = box->standardButtons();
  seen.buttonCount = static_cast<int>(box->buttons().size());
  seen.modality = box->windowModality();
  seen.format = box->textFormat();
  Seen.push_back(seen);
  if (OnBox) OnBox(*box);
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  if (ok != nullptr) ClickThroughWindow(ok);
  // Also covers a box that has no OK button, where nothing was clicked.
  if (box->isVisible()) box->done(QMessageBox::Ok);  // never leave a test waiting
  inside_ = false;
  if (Seen.size() >= expected_) timer_.stop();
}

int ContentsWidth(QAbstractButton* button) {
  QStyleOptionButton option;
  // Takes state, rectangle and font metrics from the widget, so the result depends on the button's
  // current size.
  option.initFrom(button);
  option.text = button->text();
  bool check = qobject_cast<QCheckBox*>(button) != nullptr;
  QRect contents = button->style()->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents,
                                                   &option, button);
  return contents.width();
}

void ClickThroughWindow(QWidget* widget) {
  QWidget* window = widget->window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    widget->mapTo(window, widget->rect().center()));
}

void KeyThroughWindow(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(window->windowHandle(), key, modifiers);
}

void TypeThroughWindow(QWidget* window, const QString& text) {
  // toLatin1 gives 0 for a character outside Latin-1, so the text must stay within that set.
  for (QChar c : text) QTest::keyClick(window->windowHandle(), c.toLatin1());
}

void CloseFromFrame(QWidget* window) {
  // QWindow::close() is the window system's close request, as the frame's button sends it.
  QTimer::singleShot(0, window, [window] { window->windowHandle()->close(); });
}

DragAnswer DragThroughWindow(QWidget* window, QPoint at, const QMimeData& data, Qt::DropActions actions) {
  QWindow* handle = window->windowHandle();
  DragAnswer answer;
  QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  QGuiApplication::sendEvent(handle, &enter);
  answer.enterAccepted = enter.isAccepted();
  if (answer.enterAccepted) answer.action = enter.dropAction();
  // Qt offers the move already accepted with what the enter answered.
  QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  // A refused enter leaves the move unaccepted, as Qt constructs it, so moveAccepted is true only
  // if the window accepts the move itself.
  if (answer.enterAccepted && answer.action != Qt::IgnoreAction) {
    move.setDropAction(answer.action);
    move.accept();
  }
  QGuiApplication::sendEvent(handle, &move);
  answer.moveAccepted = move.isAccepted();
  if (answer.moveAccepted) answer.action = move.dropAction();
  QDropEvent drop(at, actions, &data, Qt::NoButton, Qt::NoModifier);
  // Carries the last accepted answer into the drop. After a full refusal that is still
  // IgnoreAction, not the default Qt would pick from the offered actions.
  drop.setDropAction(answer.action);
  QGuiApplication::sendEvent(handle, &drop);
  answer.dropAccepted = drop.isAccepted();
  if (answer.dropAccepted) answer.action = drop.dropAction();
  return answer;
}

// Goes against the order of creation, because the form holds the host and the host holds the
// application. Override cursors are global to QApplication and would otherwise leak into the next
// test.
void WindowTest::TearDown() {
  form_.reset();
  host_.reset();
  app_.reset();
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
}

void WindowTest::Create(std::vector<std::string> commandLine, TApplication::LocaleSource locale, const QString& style) {
  ASSERT_TRUE(folder_.isValid());
  app_ = std::make_unique<TApplication>(std::move(locale), style);
  app_->SetTitle(QStringLiteral("Varnop"));
  host_ = std::make_unique<HookedHost>(*app_);
  // The clock reads now_ at each call, so a test moves time forward by assigning to it.
  form_ = std::make_unique<TForm1>(*host_, std::move(commandLine), [this] { return now_; });
  app_->SetMainWindow(*form_);
}

void WindowTest::ShowAndActivate() {
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
}

// The locals captured by reference outlive their use, as Run returns before they go. Once the
// watchdog has fired, -1 replaces whatever exit code the closed window produced.
int WindowTest::RunLoop(std::function<void()> firstAction, int watchdogMs) {
  bool timedOut = false;
  if (firstAction) QTimer::singleShot(0, form_.get(), std::move(firstAction));
  // The watchdog ends a hung loop the way a user would: close any box, then the window.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    timedOut = true;
    // The modal box goes first, since its nested loop would keep Run from returning.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    form_->close();
  });
  watchdog.start(watchdogMs);
  int code = app_->Run();
  return timedOut ? -1 : code;
}

void WindowTest::Later(std::function<void()> action) { QTimer::singleShot(0, form_.get(), std::move(action)); }

std::string WindowTest::Path(const std::string& name) const {
  return QFile::encodeName(folder_.filePath(QString::fromStdString(name))).toStdString();
}

std::string WindowTest::Pattern(size_t size) {
  std::string bytes(size, '\0');
  // The i / 251 term shifts the sequence so that 256-byte blocks differ: byte 0 is 0, while byte
  // 256 is (1792 + 1) & 0xff = 1.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

void WindowTest::WriteFile(const std::string& name, size_t size) const {
  QFile file(QString::fromStdString(Path(name)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  std::string bytes = Pattern(size);
  ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(size));
}

std::string WindowTest::ReadFile(const std::string& name) const {
  QFile file(QString::fromStdString(Path(name)));
  // A marker instead of an empty string keeps a file that cannot be opened apart from an empty
  // one.
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

bool WindowTest::Exists(const std::string& name) const { return QFileInfo::exists(QString::fromStdString(Path(name))); }
