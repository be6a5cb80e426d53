#include "OpenFileDialog.h"

#include <QDir>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>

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

void OpenFileDialog::done(int result) {
  // Enter in the name field closes the dialog but not the list of completions
  // that typing opened; left open, it would swallow the next click.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    if (edit->completer() != nullptr) edit->completer()->popup()->hide();
  }
  QFileDialog::done(result);
}

void OpenFileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  if (event->spontaneous()) return;
  QScreen* shownOn = screen();
  if (shownOn == nullptr) return;
  move(CentredPosition(shownOn->geometry(), frameGeometry().size()));
}
