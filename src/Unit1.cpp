// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFontInfo>
#include <QIcon>
#include <QLineEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "VarnopConfig.h"
#include "chunks/operations/Slice.h"
#include "chunks/operations/Unslice.h"
#include "chunks/rules/ChunkRules.h"
#include "chunks/rules/ErrorText.h"
#include "chunks/rules/Errors.h"
#include "widgets/AutoSizeLabel.h"
#include "widgets/CompactStyle.h"
#include "widgets/DesktopProgress.h"
#include "widgets/FileDrop.h"
#include "widgets/FramePacer.h"
#include "widgets/OpenFileDialog.h"
#include "widgets/PushButton.h"
#include "widgets/ScreenPlacement.h"

namespace {

// The layout was drawn for a font whose line is 13 pixels high. The condensed
// face has that line at 11 pixels and keeps every text inside its box.
constexpr const char* kFontFamily = "DejaVu Sans Condensed";
constexpr int kFontPixels = 11;

// The compact layout serves every everyday desktop font: Qt's 9 points, KDE's
// 10 and GNOME's 11, at 96 pixels per inch. A larger one grows the window's
// font with it, at three quarters of the desktop font's pixels, so that the
// two meet at 11 points; the whole layout then grows by as much as its font.
// (More pixels per inch, as QT_FONT_DPI gives them, Qt scales by itself.)
int WindowFontPixels(const QFont& desktopFont) {
  int desktopPixels = QFontInfo(desktopFont).pixelSize();
  return std::max(kFontPixels, (desktopPixels * 3 + 2) / 4);
}

// A place of the compact layout at `scale`: each edge scaled and rounded by
// itself, so that neighbours never overlap where they did not.
int ScaledEdge(int edge, double scale) { return static_cast<int>(std::lround(edge * scale)); }
QPoint Scaled(QPoint at, double scale) { return {ScaledEdge(at.x(), scale), ScaledEdge(at.y(), scale)}; }
QRect Scaled(const QRect& place, double scale) {
  QPoint from = Scaled(place.topLeft(), scale);
  QPoint to = Scaled(place.topLeft() + QPoint(place.width(), place.height()), scale);
  return {from, QSize(to.x() - from.x(), to.y() - from.y())};
}

// The busy cursor for as long as it lives, also when an error ends the run.
class BusyCursor {
public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

QString Shown(const std::string& text) { return QString::fromLocal8Bit(text); }

// Parameters 2 to N joined by single blanks. Nothing is trimmed: a Linux
// name may begin or end with blanks, and a trimmed one names another file.
std::string JoinedPath(const std::vector<std::string>& commandLine) {
  std::string joined;
  for (size_t i = 2; i < commandLine.size(); ++i) joined += (i > 2 ? " " : "") + commandLine[i];
  return joined;
}

// A chunk's name by the chunk-name grammar ("movie.avi.000"; ".000" alone names no series).
bool IsChunkName(const std::string& path) { return varnop::SplitChunkPath(path).has_value(); }

template <class Widget, class... Args>
Widget* Place(QWidget* parent, const char* name, QRect geometry, Args&&... args) {
  auto* widget = new Widget(std::forward<Args>(args)..., parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(geometry);
  return widget;
}

AutoSizeLabel* PlaceLabel(QWidget* parent, const char* name, QPoint at, const QString& caption) {
  auto* label = Place<AutoSizeLabel>(parent, name, QRect(at, QSize(0, 0)));
  label->SetCaption(caption);
  return label;
}

QLineEdit* PlaceEdit(QWidget* parent, const char* name, QRect geometry, const QString& text) {
  auto* edit = Place<QLineEdit>(parent, name, geometry);
  edit->setText(text);
  return edit;
}

// Qt's bar repaints itself at once for a new position, and with it every
// change still waiting to be painted: half a state. Held for the call, it is
// painted with the rest of the page instead.
void SetBarPosition(QProgressBar& bar, int position) {
  bar.setUpdatesEnabled(false);
  bar.setValue(position);
  bar.setUpdatesEnabled(true);
}

QWidget* AddPage(QStackedWidget* notebook, const QString& caption) {
  auto* page = new QWidget;
  page->setWindowTitle(caption);
  notebook->addWidget(page);
  return page;
}

// The program's own chunk size, written as the user's number format writes
// it, so that pressing "Slice" at once always works.
QString InitialChunkSize(char decimalSeparator) {
  return QString::fromLocal8Bit(varnop::InitialChunkSizeText(decimalSeparator));
}

void Name(QWidget* widget, const QString& name, const QString& description = QString()) {
  widget->setAccessibleName(name);
  widget->setAccessibleDescription(description);
}

// What a screen reader says for each control. The labels are tied to no box
// (a buddy would turn their "&" into a mnemonic), and "..." says nothing, so
// the boxes and buttons get their names here; nothing drawn changes.
void NameForScreenReaders(TForm1& form) {
  Name(form.SliceFile, QStringLiteral("File to slice"));
  Name(form.Button1, QStringLiteral("Browse for the file to slice"));
  Name(form.Edit2, QStringLiteral("Chunk size in megabytes"),
       QStringLiteral("The size of each chunk file, in megabytes"));
  Name(form.Button4, QStringLiteral("Slice"), QStringLiteral("Cut the file into chunk files"));
  Name(form.CheckBox1, QStringLiteral("Delete Source File"),
       QStringLiteral("Delete the file to slice once its chunks are written"));
  Name(form.UnsliceFile, QStringLiteral("File to unslice"),
       QStringLiteral("The first chunk of the series, ending in .000"));
  Name(form.Button2, QStringLiteral("Browse for the file to unslice"));
  Name(form.Button5, QStringLiteral("Unslice"), QStringLiteral("Join the chunk files back into one file"));
  Name(form.CheckBox2, QStringLiteral("Delete Source Files"),
       QStringLiteral("Delete the chunk files once they are joined"));
  Name(form.ProgressBar, QStringLiteral("Progress"));
}

// The path box of the tab a drop lands on: the tab under the pointer when it
// is over the tabs themselves, else the tab shown. The running operation has
// the window to itself: nothing is taken while the "Progress" page shows.
QLineEdit* PathBoxOfDrop(const TForm1& form, QPoint at) {
  if (form.MainPages->currentWidget() != form.OptionsPage()) return nullptr;
  QTabBar* tabs = form.PageControl1->tabBar();
  int tab = form.PageControl1->currentIndex();
  if (form.childAt(at) == tabs) {
    int under = tabs->tabAt(tabs->mapFrom(&form, at));
    if (under >= 0) tab = under;
  }
  return tab == 0 ? form.SliceFile : form.UnsliceFile;
}

void TakeFileDrops(TForm1& form) {
  // The edit boxes would paste a dropped file's address as text; refused
  // there, the drop goes on to the window, which takes the path instead.
  for (QLineEdit* box : {form.SliceFile, form.Edit2, form.UnsliceFile}) box->setAcceptDrops(false);
  new FileDrop(
      form, [&form](QPoint at) { return PathBoxOfDrop(form, at); },
      [&form](QLineEdit& box) {
        form.PageControl1->setCurrentWidget(&box == form.SliceFile ? form.TabSheet1 : form.TabSheet2);
      });
}

}  // namespace

TForm1::TForm1(TFormHost& host, std::vector<std::string> commandLine, varnop::TickSource tick)
    : host_(host), commandLine_(std::move(commandLine)), tick_(std::move(tick)), progress_(tick_) {
  BuildWindow();
  BuildSliceTab();
  BuildUnsliceTab();
  BuildProgressPage();
  BuildTabOrder();
  GrowWithTheFont();
  FitToUsersStyle();
  ConnectHandlers();
  NameForScreenReaders(*this);
  TakeFileDrops(*this);
  Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

QWidget* TForm1::OptionsPage() const { return MainPages->widget(0); }
QWidget* TForm1::ProgressPage() const { return MainPages->widget(1); }

void TForm1::BuildWindow() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Varnop"));
  setWindowIcon(QApplication::windowIcon());
  // A caption bar with the system menu and close button only; the fixed size
  // makes the frame refuse to be dragged.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(249, 161);
  move(400, 192);
  new ScreenPlacement(*this);
  QFont font(QString::fromLatin1(kFontFamily));
  font.setPixelSize(WindowFontPixels(QApplication::font()));
  setFont(font);

  OpenDialog = new OpenFileDialog(this);
  OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
  MainPages = Place<QStackedWidget>(this, "MainPages", QRect(8, 8, 233, 145));
  QWidget* options = AddPage(MainPages, QStringLiteral("Options"));
  AddPage(MainPages, QStringLiteral("Progress"));
  PageControl1 = Place<QTabWidget>(options, "PageControl1", QRect(0, 0, 233, 145));
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  PageControl1->addTab(TabSheet1, QStringLiteral("Slice"));
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Unslice"));
}

void TForm1::BuildSliceTab() {
  QWidget* tab = TabSheet1;
  Label3 = PlaceLabel(tab, "Label3", QPoint(8, 8), QStringLiteral("File to slice:"));
  Label2 = PlaceLabel(tab, "Label2", QPoint(136, 56), QStringLiteral("Chunk size (MB) :"));
  SliceFile = PlaceEdit(tab, "SliceFile", QRect(8, 24, 177, 21), QString());
  Button1 = Place<PushButton>(tab, "Button1", QRect(192, 24, 21, 21), QStringLiteral("..."));
  initialChunkSize_ = InitialChunkSize(host_.DecimalSeparator());
  Edit2 = PlaceEdit(tab, "Edit2", QRect(136, 72, 81, 21), initialChunkSize_);
  Button4 = Place<PushButton>(tab, "Button4", QRect(8, 88, 75, 25), QStringLiteral("Slice"));
  CheckBox1 = Place<QCheckBox>(tab, "CheckBox1", QRect(8, 56, 113, 25), QStringLiteral("Delete Source File"));
}

void TForm1::BuildUnsliceTab() {
  QWidget* tab = TabSheet2;
  Label4 = PlaceLabel(tab, "Label4", QPoint(8, 8), QStringLiteral("File to unslice:"));
  UnsliceFile = PlaceEdit(tab, "UnsliceFile", QRect(8, 24, 177, 21), QString());
  Button2 = Place<PushButton>(tab, "Button2", QRect(192, 24, 21, 21), QStringLiteral("..."));
  Button5 = Place<PushButton>(tab, "Button5", QRect(8, 88, 75, 25), QStringLiteral("Unslice"));
  CheckBox2 = Place<QCheckBox>(tab, "CheckBox2", QRect(8, 56, 113, 25), QStringLiteral("Delete Source Files"));
}

void TForm1::BuildProgressPage() {
  QWidget* page = ProgressPage();
  // StartProgress gives the four lines their texts before the page is first seen.
  StatusLabel1 = PlaceLabel(page, "StatusLabel1", QPoint(1, 8), QString());
  StatusLabel2 = PlaceLabel(page, "StatusLabel2", QPoint(1, 32), QString());
  StatusLabel3 = PlaceLabel(page, "StatusLabel3", QPoint(1, 96), QString());
  StatusLabel4 = PlaceLabel(page, "StatusLabel4", QPoint(1, 120), QString());
  ProgressBar = Place<QProgressBar>(page, "ProgressBar", QRect(1, 56, 231, 25));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  ProgressBar->setFocusPolicy(Qt::NoFocus);
  Button3 = Place<PushButton>(page, "Button3", QRect(157, 119, 75, 25), QStringLiteral("Cancel"));
  pacer_ = std::make_unique<FramePacer>(*page, tick_);
  desktop_ = std::make_unique<DesktopProgress>(QStringLiteral(VARNOP_APP_ID));
}

void TForm1::GrowWithTheFont() {
  // Every place was drawn for the compact font; labels have taken the size
  // of their texts in the window's font already, so only their places move.
  double scale = static_cast<double>(QFontInfo(font()).pixelSize()) / kFontPixels;
  if (scale <= 1) return;
  setFixedSize(Scaled(rect(), scale).size());
  for (QWidget* container : {static_cast<QWidget*>(MainPages), static_cast<QWidget*>(PageControl1)})
    container->setGeometry(Scaled(container->geometry(), scale));
  for (QWidget* page : {TabSheet1, TabSheet2, ProgressPage()})
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (dynamic_cast<AutoSizeLabel*>(control) != nullptr)
        control->move(Scaled(control->pos(), scale));
      else
        control->setGeometry(Scaled(control->geometry(), scale));
    }
}

void TForm1::FitToUsersStyle() {
  // The layout's pixels are the compact style's. Another style the user chose
  // may draw taller tabs and wider boxes: the window grows by what the tabs
  // take more, and each check box to its text, so that nothing is cut off.
  if (dynamic_cast<const CompactStyle*>(style()) != nullptr) return;
  // Measured as the tab control will place its pages once shown.
  ensurePolished();
  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(PageControl1);
  frame.shape = PageControl1->tabBar()->shape();
  frame.tabBarSize = PageControl1->tabBar()->sizeHint();
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, PageControl1);
  QRect page = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &frame, PageControl1);
  int lowest = 0;
  for (QWidget* tab : {TabSheet1, TabSheet2})
    for (QWidget* control : tab->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      lowest = std::max(lowest, control->geometry().bottom() + 1);
  // The compact layout leaves this much below its lowest control.
  constexpr int kMargin = 6;
  int more = std::max(0, lowest + kMargin - page.height());
  for (QCheckBox* box : {CheckBox1, CheckBox2})
    box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
  if (more == 0) return;
  setFixedSize(width(), height() + more);
  MainPages->resize(MainPages->width(), MainPages->height() + more);
  PageControl1->resize(PageControl1->width(), PageControl1->height() + more);
  // The "Progress" page's lower lines and button keep their distance to its bottom.
  for (QWidget* control :
       {static_cast<QWidget*>(StatusLabel3), static_cast<QWidget*>(StatusLabel4), static_cast<QWidget*>(Button3)})
    control->move(control->x(), control->y() + more);
}

void TForm1::BuildTabOrder() {
  // One chain through both tabs and the "Progress" page: Qt skips what is
  // hidden, so each visible part cycles on its own. The check boxes come last
  // on their tabs although they stand above the run buttons.
  const QList<QWidget*> chain = {PageControl1, SliceFile, Button1, Edit2,     Button4, CheckBox1,
                                 UnsliceFile,  Button2,   Button5, CheckBox2, Button3};
  for (qsizetype i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
  PageControl1->setFocus();
}

void TForm1::ConnectHandlers() {
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { ActiveButton2Click(); });
  connect(Button5, &QPushButton::clicked, this, [this] { ActiveButton3Click(); });
  // Enter in a box of a tab does what that tab's button does.
  for (QLineEdit* box : {SliceFile, Edit2}) connect(box, &QLineEdit::returnPressed, Button4, &QPushButton::click);
  connect(UnsliceFile, &QLineEdit::returnPressed, Button5, &QPushButton::click);
  // Escape on the "Progress" page is its one button: Cancel, or OK once finished.
  // A shortcut of the page counts only while the page shows.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), ProgressPage(), [this] { Button3->click(); });
  escape->setContext(Qt::WindowShortcut);
}

template <class Handler>
void TForm1::Guarded(Handler handler) {
  try {
    handler();
  } catch (const varnop::Error& error) {
    ShowError(error.Message(), DetailWithHint(error));
  } catch (const std::bad_alloc&) {
    ShowError(varnop::kOutOfMemoryMessage);
  } catch (const std::exception& error) {
    ShowError(error.what());
  }
  // A run's last state, such as "Finished", is painted as soon as it returns.
  pacer_->Release();
  ShowNotices();
}

void TForm1::ShowNotices() {
  if (notices_.empty()) return;
  // One notice is shown as an error is: its reason beneath it. Of several,
  // each line names its notice's reason after the notice's own words.
  std::string text, detail;
  for (const varnop::NoticeText& notice : notices_) {
    text += (text.empty() ? "" : ".\n") + notice.text;
    if (notice.reason.empty()) continue;
    detail += (detail.empty() ? "" : ".\n") + (notices_.size() == 1 ? notice.reason : notice.Line());
  }
  notices_.clear();
  host_.ShowNotice(text, detail);
}

// The file and the reason, then what to do where the terminal would say it too.
std::string TForm1::DetailWithHint(const varnop::Error& error) const {
  std::string detail = varnop::ErrorDetail(error);
  bool slicing = PageControl1->currentWidget() == TabSheet1;
  std::string hint = varnop::ErrorHint(error, chunkSize_, slicing ? "a chunk size of 4095 MB" : "");
  if (hint.empty()) return detail;
  hint[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(hint[0])));
  return detail.empty() ? hint : detail + ". " + hint;
}

void TForm1::ShowError(const std::string& message, const std::string& detail) {
  // The box waits for the user: what the run set last must show behind it.
  pacer_->Release();
  host_.ShowException(message, detail);
}

void TForm1::ActiveButton2Click() {
  Guarded([this] { Reported([this] { RunSliceOfOptions(); }); });
}

void TForm1::ActiveButton3Click() {
  Guarded([this] { Reported([this] { RunUnsliceOfOptions(); }); });
}

template <class Run>
void TForm1::Reported(Run run) {
  try {
    run();
  } catch (const varnop::Error& error) {
    EndOfRun(varnop::Described(error) + ".");
    throw;
  } catch (const std::bad_alloc&) {
    EndOfRun(std::string(varnop::kOutOfMemoryMessage) + ".");
    throw;
  } catch (const std::exception& error) {
    EndOfRun(std::string(error.what()) + ".");
    throw;
  }
  EndOfRun(progress_.Done() ? "Finished" : "");
}

void TForm1::EndOfRun(const std::string& outcome) {
  // Nothing to tell of a run that never reached its page, or that the user
  // stopped: the program ends with it.
  if (MainPages->currentWidget() != ProgressPage()) return;
  if (FCancelled || outcome.empty()) {
    desktop_->HideProgress();
    return;
  }
  auto elapsed = static_cast<varnop::Tick>(tick_() - StartTick);
  desktop_->RunEnded(Shown(progress_.Title()), Shown(outcome), elapsed, isActiveWindow());
}

void TForm1::RunSliceOfOptions() {
  // A bad size is refused before the cursor or the page changes.
  int64_t chunkSize = varnop::ChunkSizeFromText(Edit2->text().toLocal8Bit().toStdString(), host_.DecimalSeparator());
  chunkSize_ = chunkSize;
  BusyCursor busy;
  varnop::RunSlice({.sourcePath = PathOf(*SliceFile), .chunkSize = chunkSize, .deleteSource = CheckBox1->isChecked()},
                   *this);
}

void TForm1::RunUnsliceOfOptions() {
  BusyCursor busy;
  varnop::RunUnslice({.chunkPath = PathOf(*UnsliceFile), .deleteChunks = CheckBox2->isChecked()}, *this);
}

void TForm1::Button1Click() {
  Guarded([this] { Browse(*SliceFile); });
}

void TForm1::Button2Click() {
  Guarded([this] { Browse(*UnsliceFile); });
}

void TForm1::Browse(QLineEdit& target) {
  // Both browse buttons share the dialog, so each starts where the last one ended.
  if (!OpenDialogFileName.isEmpty()) OpenDialog->StartWith(OpenDialogFileName);
  if (OpenDialog->exec() != QDialog::Accepted) return;
  const QStringList chosen = OpenDialog->selectedFiles();
  if (chosen.isEmpty()) return;
  OpenDialogFileName = chosen.first();
  target.setText(OpenDialogFileName);
}

void TForm1::FormCreate() {
  FCancelled = false;
  MainPages->setCurrentIndex(0);
  ApplyCommandLine();
}

void TForm1::ApplyCommandLine() {
  // "/s" or "/u" and the path in the parameters after it, or a file alone, as
  // a file manager's Open With hands it over: its name chooses the tab.
  if (commandLine_.size() < 2) return;
  const std::string& first = commandLine_[1];
  bool sliceSwitch = first == "/s", unsliceSwitch = first == "/u";
  if (sliceSwitch || unsliceSwitch) {
    if (commandLine_.size() < 3) return;
    commandLinePath_ = JoinedPath(commandLine_);
  } else if (commandLine_.size() == 2 && !first.empty()) {
    commandLinePath_ = first;
    unsliceSwitch = IsChunkName(first);
  } else {
    return;
  }
  QString path = QFile::decodeName(QByteArray::fromStdString(commandLinePath_));
  QLineEdit* box = unsliceSwitch ? UnsliceFile : SliceFile;
  box->setText(path);
  PageControl1->setCurrentWidget(unsliceSwitch ? TabSheet2 : TabSheet1);
}

std::string TForm1::PathOf(const QLineEdit& edit) const {
  // Paths travel as the file system's bytes; only the window shows them as text.
  // A name from the command line that is no valid text would not survive the
  // round trip through the box, so its bytes go on as given while the box shows it.
  if (!commandLinePath_.empty() && edit.text() == QFile::decodeName(QByteArray::fromStdString(commandLinePath_)))
    return commandLinePath_;
  return QFile::encodeName(edit.text()).toStdString();
}

void TForm1::Button3Click() {
  // The application turns the close into a quit request; the window stays
  // on screen until the event loop ends.
  close();
  FCancelled = true;
}

void TForm1::StartProgress(const std::string& title) {
  pacer_->Restart();
  progress_.StartProgress(title);
  StatusLabel1->SetCaption(Shown(progress_.Title()));
  StartTick = progress_.StartTick();
  lastPump_ = StartTick;
  DrawProgress();
  QWidget* focused = focusWidget();
  bool focusOnOptions = focused != nullptr && OptionsPage()->isAncestorOf(focused);
  MainPages->setCurrentIndex(1);
  if (focusOnOptions) Button3->setFocus();
  // Nothing shows the "Options" page again, so neither its dialog; the chunks
  // written into the folder it lists must not cost it a reading each.
  OpenDialog->StopWatchingFolders();
}

void TForm1::SetProgress(const std::string& text, int32_t percent) {
  progress_.SetProgress(text, percent);
  DrawProgress();
}

void TForm1::BytesCopied(int64_t done, int64_t total) {
  progress_.BytesCopied(done, total);
  if (static_cast<varnop::Tick>(tick_() - lastPump_) < kPumpInsideChunkMs) return;
  DrawProgress();
  PumpEvents();
}

void TForm1::DrawProgress() {
  Percent = progress_.Percent();
  StatusLabel2->SetCaption(Shown(progress_.StepText()));
  StatusLabel3->SetCaption(Shown(progress_.PercentText()));
  // Qt's bar keeps its last position when given one above its range.
  SetBarPosition(*ProgressBar, Percent);
  StatusLabel4->SetCaption(Shown(progress_.TimeText()));
  if (progress_.Done()) Button3->setText(QStringLiteral("OK"));
  if (!progress_.Done()) desktop_->ShowPercent(Percent);
}

void TForm1::PumpEvents() {
  lastPump_ = tick_();
  // Every pass takes every waiting event; a pass paints only when a frame is
  // due, so that a run of small chunks is not held up by the screen.
  pacer_->BeforePass();
  host_.ProcessMessages();
  pacer_->AfterPass();
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) RewriteInitialChunkSize();
}

void TForm1::RewriteInitialChunkSize() {
  // Only the program's own text follows the locale: once the user has edited
  // the box, what is there is theirs.
  if (Edit2->isModified() || Edit2->text() != initialChunkSize_) return;
  initialChunkSize_ = InitialChunkSize(host_.DecimalSeparator());
  Edit2->setText(initialChunkSize_);
}
