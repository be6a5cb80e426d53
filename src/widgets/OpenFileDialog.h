// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <QFileDialog>

// The file-open dialog: no filter, no title, no test that the chosen name
// exists, and placed on its screen centred horizontally with one third of the
// free height above it.
class OpenFileDialog : public QFileDialog {
public:
  explicit OpenFileDialog(QWidget* parent = nullptr);

  // Opens next with fileName in its name field, in the nearest folder of it
  // that exists, so that confirming at once gives fileName back.
  void StartWith(const QString& fileName);

  // Where a window of this size goes on a screen with this geometry.
  static QPoint CentredPosition(const QRect& screen, const QSize& window);
  // CentredPosition, moved onto the screen where the window would reach past
  // an edge: one wider or taller than the screen starts at its left or top
  // edge, so that its title bar and first controls stay within reach.
  static QPoint OnScreenPosition(const QRect& screen, const QSize& window);

  // Stops following changes in the folders it has listed. A dialog that will
  // not show again must not: each file created there would have it read the
  // whole folder again.
  void StopWatchingFolders();

  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Qt gives the list of places a fixed width, and the details columns the
  // widths some earlier run left: in a font larger than that run's, their
  // texts are cut ("Com...", the dates). These make them as wide as their texts.
  void FitPlaces();
  void FitColumns();
  void Centre();
};
