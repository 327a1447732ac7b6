#include "tests/support/QtWindows.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "platform/x11/XcbReply.h"
#include "tests/support/TestClient.h"

namespace vitrine::testing {

void SyncQt() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr) << "Qt is not running on X11";
  xcb_connection_t* c = x11->connection();
  xcb::Owned<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

namespace {

// Sees Qt's events before Qt handles them, for one property of one window.
class PropertyNoticeSeen final : public QAbstractNativeEventFilter {
 public:
  PropertyNoticeSeen(xcb_window_t window, xcb_atom_t property) : window_(window), property_(property) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notice = static_cast<const xcb_property_notify_event_t*>(message);
    if (notice->window == window_ && notice->atom == property_) seen = true;
    return false;
  }
  bool seen = false;

 private:
  xcb_window_t window_;
  xcb_atom_t property_;
};

}  // namespace

void CatchUpQtTime(QWidget& window) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr) << "Qt is not running on X11";
  xcb_connection_t* c = x11->connection();
  const char name[] = "VITRINE_TEST_CLOCK";
  const xcb::Owned<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  ASSERT_TRUE(atom);
  const auto id = static_cast<xcb_window_t>(window.winId());
  PropertyNoticeSeen filter(id, atom->atom);
  qApp->installNativeEventFilter(&filter);
  // Appending nothing changes no value and still sends the notice.
  xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom->atom, XCB_ATOM_INTEGER, 32, 0, nullptr);
  xcb_flush(c);
  const bool seen = QTest::qWaitFor([&filter] { return filter.seen; }, kPlaceBoundMs);
  qApp->removeNativeEventFilter(&filter);
  EXPECT_TRUE(seen) << "Qt never heard of its window's property change";
}

bool Activate(QWidget& window, TestClient& client) {
  // The window manager first handles what Qt has done (a modal box just
  // closed): asked meanwhile, it would hand the focus to that box instead.
  SyncQt();
  if (client.HasWindowManager()) client.SyncWithWindowManager();
  const auto id = static_cast<xcb_window_t>(window.winId());
  client.RequestActivation(id);
  bool active = QTest::qWaitForWindowActive(&window, kFocusBoundMs / 4);
  if (!active) {
    // The window manager may have given the window the focus while Qt still
    // counted a modal box that was closing, and Qt then drops that notice;
    // asked again, the window manager does nothing, the focus being there.
    // The focus goes to the root and is asked for once more, so that Qt
    // hears of it.
    xcb_connection_t* c = client.get();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, client.Screen().root, XCB_CURRENT_TIME);
    EXPECT_TRUE(client.Sync());
    client.RequestActivation(id);
    active = QTest::qWaitForWindowActive(&window, kFocusBoundMs);
  }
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
