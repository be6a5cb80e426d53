// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "widgets/OpenFileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTreeView>
#include <algorithm>

OpenFileDialog::OpenFileDialog(QWidget* parent) : QFileDialog(parent) {
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::AnyFile);
  // A platform's own dialog could not be placed, nor be asked for a plain name field.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setWindowTitle(QString());
  // Start where the program was started, with no list of earlier folders,
  // whatever Qt remembers of other runs.
  setDirectory(QDir::currentPath());
  setHistory(QStringList());
  // The columns follow each folder as it is read.
  if (auto* model = findChild<QFileSystemModel*>())
    connect(model, &QFileSystemModel::directoryLoaded, this, [this] { FitColumns(); });
}

void OpenFileDialog::StartWith(const QString& fileName) {
  // Qt keeps its folder when asked for one that is missing, and then reads
  // the name against the wrong folder.
  QDir folder = QFileInfo(fileName).absoluteDir();
  while (!folder.exists() && folder.cdUp()) {
  }
  setDirectory(folder);
  selectFile(fileName);
}

void OpenFileDialog::StopWatchingFolders() {
  for (QFileSystemModel* model : findChildren<QFileSystemModel*>())
    model->setOption(QFileSystemModel::DontWatchForChanges, true);
}

QPoint OpenFileDialog::CentredPosition(const QRect& screen, const QSize& window) {
  // Integer divisions: the remainder pixel goes below and to the right.
  int left = (screen.width() - window.width()) / 2;
  int top = (screen.height() - window.height()) / 3;
  return screen.topLeft() + QPoint(left, top);
}

QPoint OpenFileDialog::OnScreenPosition(const QRect& screen, const QSize& window) {
  QPoint at = CentredPosition(screen, window);
  int x = std::max(screen.left(), std::min(at.x(), screen.left() + screen.width() - window.width()));
  int y = std::max(screen.top(), std::min(at.y(), screen.top() + screen.height() - window.height()));
  return {x, y};
}

void OpenFileDialog::done(int result) {
  // Enter in the name field closes the dialog but not the list of completions
  // that typing opened; left open, it would swallow the next click.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    if (edit->completer() != nullptr) edit->completer()->popup()->hide();
  }
  QFileDialog::done(result);
}

void OpenFileDialog::FitPlaces() {
  auto* places = findChild<QListView*>(QStringLiteral("sidebar"));
  auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
  if (places == nullptr || splitter == nullptr || splitter->count() < 2) return;
  int wanted = places->sizeHintForColumn(0) + 2 * places->frameWidth();
  QList<int> sizes = splitter->sizes();
  if (sizes[0] >= wanted) return;
  sizes[1] -= wanted - sizes[0];
  sizes[0] = wanted;
  splitter->setSizes(sizes);
}

void OpenFileDialog::FitColumns() {
  auto* details = findChild<QTreeView*>(QStringLiteral("treeView"));
  if (details == nullptr) return;
  QHeaderView* header = details->header();
  // Size, type and date as wide as their texts; the name takes the rest.
  int others = 0;
  for (int column = 1; column < header->count(); ++column) {
    details->resizeColumnToContents(column);
    others += header->sectionSize(column);
  }
  // Names up to some forty characters are shown whole; longer ones may be cut.
  const int names = std::min(static_cast<QAbstractItemView*>(details)->sizeHintForColumn(0),
                             40 * details->fontMetrics().averageCharWidth());
  const int nameAtLeast = std::max(header->sectionSizeHint(0), names);
  header->resizeSection(0, std::max(nameAtLeast, details->viewport()->width() - others));
  // Too narrow for all that in a large font: wider, as far as the screen allows.
  const int missing = header->length() - details->viewport()->width();
  const QScreen* shownOn = screen();
  if (missing <= 0 || shownOn == nullptr) return;
  resize(std::min(width() + missing, shownOn->availableGeometry().width()), height());
  if (isVisible()) Centre();
}

void OpenFileDialog::Centre() {
  QScreen* shownOn = screen();
  if (shownOn != nullptr) move(OnScreenPosition(shownOn->geometry(), frameGeometry().size()));
}

void OpenFileDialog::resizeEvent(QResizeEvent* event) {
  QFileDialog::resizeEvent(event);
  FitColumns();
}

void OpenFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  if (event->spontaneous()) return;
  FitPlaces();
  FitColumns();
  Centre();
}
