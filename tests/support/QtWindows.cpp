#include "tests/support/QtWindows.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include "platform/x11/XcbReply.h"
#include "tests/support/TestClient.h"

namespace vitrine::testing {

void SyncQt() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr) << "Qt is not running on X11";
  xcb_connection_t* c = x11->connection();
  xcb::Owned<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool Activate(QWidget& window, TestClient& client) {
  client.RequestActivation(static_cast<xcb_window_t>(window.winId()));
  const bool active = QTest::qWaitForWindowActive(&window, kFocusBoundMs);
  EXPECT_TRUE(active) << "the window manager did not give " << window.objectName().toStdString() << " the focus";
  return active;
}

void SettleDesktop() {
  SyncQt();
  TestClient client;
  // Without a window manager there are no frames to wait for.
  if (client.Ok() && client.HasWindowManager()) client.SyncWithWindowManager();
}

}  // namespace vitrine::testing
