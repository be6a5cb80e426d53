// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "widgets/FileDrop.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSysInfo>
#include <QUrl>
#include <QWidget>

FileDrop::FileDrop(QWidget& watched, BoxAt boxAt, Dropped dropped)
    : QObject(&watched), boxAt_(std::move(boxAt)), dropped_(std::move(dropped)) {
  watched.setAcceptDrops(true);
  watched.installEventFilter(this);
}

namespace {

// A file URL may name this machine as its host; any other host's file is
// no file here.
bool OnThisMachine(const QUrl& url) {
  const QString host = url.host();
  return url.isLocalFile() && (host.isEmpty() || host.compare(u"localhost", Qt::CaseInsensitive) == 0 ||
                               host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0);
}

// The file stays where it is: a drop that the file manager read as a move
// could make it remove its own copy.
Qt::DropAction KeepingAction(Qt::DropActions possible) {
  if (possible & Qt::CopyAction) return Qt::CopyAction;
  if (possible & Qt::LinkAction) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

}  // namespace

QString FileDrop::LocalFileOf(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  for (QUrl url : data->urls()) {
    // Qt hands a list's comment lines ("# ...") on as entries without a scheme.
    if (url.scheme().isEmpty()) continue;
    if (!OnThisMachine(url)) return QString();
    url.setHost(QString());
    return url.toLocalFile();
  }
  return QString();
}

QLineEdit* FileDrop::Answer(QDropEvent& event, QString& path) const {
  path = LocalFileOf(event.mimeData());
  QLineEdit* box = path.isEmpty() ? nullptr : boxAt_(event.position().toPoint());
  Qt::DropAction action = KeepingAction(event.possibleActions());
  if (box == nullptr || action == Qt::IgnoreAction) {
    event.setDropAction(Qt::IgnoreAction);
    event.ignore();
    return nullptr;
  }
  event.setDropAction(action);
  event.accept();
  return box;
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return QObject::eventFilter(watched, event);
  QString path;
  QLineEdit* box = Answer(*static_cast<QDropEvent*>(event), path);
  if (type == QEvent::Drop && box != nullptr) {
    box->setText(path);
    if (dropped_) dropped_(*box);
  }
  return true;
}
