// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#pragma once
// How far a run is, where desktops show it outside the window: the task bar
// entry's progress (the LauncherEntry signal that KDE Plasma and docks read)
// and a notification when a long run ends while the window is not in front.
// Without a session bus there is nothing to tell, and nothing is tried.
#include <QString>
#include <cstdint>

class DesktopProgress {
public:
  // appId names the desktop entry the task bar shows the progress on.
  explicit DesktopProgress(const QString& appId);

  // Runs shorter than this end without a notification.
  static constexpr uint32_t kNotifyAfterMs = 10000;

  // The run's percent on the task bar entry; sent only when it changes.
  void ShowPercent(int32_t percent);
  // The entry without its progress again.
  void HideProgress();
  // The end of a run of elapsedMs: a notification with summary and body
  // when it was long and the window is not the active one.
  void RunEnded(const QString& summary, const QString& body, uint32_t elapsedMs, bool windowActive);

private:
  void SendEntryUpdate(double progress, bool visible);

  QString appId_;
  bool connected_ = false;
  int32_t shownPercent_ = -1;
};
