// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QDropEvent;
class QLineEdit;
class QMimeData;
class QWidget;

// Takes a file dragged from a file manager onto a window: its local path goes
// into the path box that the place of the drop names. Only local files are
// taken; a web address or a plain text is refused, so the cursor shows that
// nothing can be dropped there.
class FileDrop : public QObject {
public:
  // The path box a drop at this point of the watched widget goes to, or none.
  using BoxAt = std::function<QLineEdit*(QPoint)>;
  // Runs after a path has been put into its box.
  using Dropped = std::function<void(QLineEdit&)>;

  FileDrop(QWidget& watched, BoxAt boxAt, Dropped dropped = {});

  // The local path of the first file the data names; empty when the first
  // entry is no local file or the data names no file at all.
  static QString LocalFileOf(const QMimeData* data);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The box a drag goes to with its path, or none; accepts or refuses the event.
  QLineEdit* Answer(QDropEvent& event, QString& path) const;

  BoxAt boxAt_;
  Dropped dropped_;
};
