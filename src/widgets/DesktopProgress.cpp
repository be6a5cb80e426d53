// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 the Varnop authors
#include "widgets/DesktopProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>
#include <algorithm>

namespace {

// A session bus is there when its address is given, or at the place the
// user's session manager keeps it. Asked without either, the bus library
// would start a bus of its own for nobody to read.
bool SessionBusExpected() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

}  // namespace

DesktopProgress::DesktopProgress(const QString& appId) : appId_(appId) {
  connected_ = SessionBusExpected() && QDBusConnection::sessionBus().isConnected();
}

void DesktopProgress::ShowPercent(int32_t percent) {
  if (!connected_ || percent == shownPercent_) return;
  shownPercent_ = percent;
  SendEntryUpdate(std::clamp(percent, 0, 100) / 100.0, true);
}

void DesktopProgress::HideProgress() {
  if (!connected_ || shownPercent_ < 0) return;
  shownPercent_ = -1;
  SendEntryUpdate(1.0, false);
}

void DesktopProgress::SendEntryUpdate(double progress, bool visible) {
  // The signal comes from any object of the program; the entry is named by
  // its desktop file.
  QDBusMessage update =
      QDBusMessage::createSignal(QStringLiteral("/io/github/varnop/Varnop"),
                                 QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  QVariantMap properties{{QStringLiteral("progress"), progress}, {QStringLiteral("progress-visible"), visible}};
  update << QStringLiteral("application://%1.desktop").arg(appId_) << properties;
  QDBusConnection::sessionBus().send(update);
}

void DesktopProgress::RunEnded(const QString& summary, const QString& body, uint32_t elapsedMs, bool windowActive) {
  HideProgress();
  if (!connected_ || windowActive || elapsedMs < kNotifyAfterMs) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints{{QStringLiteral("desktop-entry"), appId_}};
  notify << QStringLiteral("Varnop") << 0u << appId_ << summary << body << QStringList() << hints << -1;
  // No answer is awaited: a desktop without a notification server changes nothing.
  QDBusConnection::sessionBus().send(notify);
}
