#include "tests/support/MainWindowFixture.h"

#include <unistd.h>

#include <QCursor>
#include <QTest>
#include <QWidget>
#include <cstdlib>

#include "inventory/MyRecordObj.h"
#include "platform/qt/Application.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/EventWait.h"
#include "tests/support/QtWindows.h"
#include "tests/support/StartedProgram.h"

namespace vitrine::testing {

namespace {}  // namespace

void MainWindowFixture::SetUp() {
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  ASSERT_TRUE(ActivateMain());
}

void MainWindowFixture::TearDown() {
  form_.reset();
  Application().OnActivate = {};
  Application().OnDeactivate = {};
}

void MainWindowFixture::ShowMainWindow(std::unique_ptr<Clipboard> clipboard, WithheldRoles withheld) {
  ASSERT_TRUE(client_.Ok()) << "no X server on DISPLAY";
  desktop_ = OpenX11Desktop(nullptr, std::move(clipboard)).desktop;
  ASSERT_TRUE(desktop_);
  if (withheld.pictures || withheld.hints || withheld.picking || withheld.watching) {
    desktop_ = std::make_unique<WithholdingDesktop>(std::move(desktop_), withheld);
  }
  form_ = std::make_unique<TChooseForm>(*desktop_);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
}

bool MainWindowFixture::ActivateMain() {
  if (!Activate(*form_, client_)) return false;
  // Qt has heard of the focus; the program's own activation comes with the
  // same events.
  if (!QTest::qWaitFor([&] { return Application().Active(); }, kFocusBoundMs)) return false;
  return WaitUntilActive(MainWindow());
}

bool MainWindowFixture::WaitUntilActive(xcb_window_t window) {
  // The window manager says which window is active on the root, once it
  // has handled the focus change; a focus the program set itself reaches
  // it as an event of its own, which may come after a round trip.
  xcb_connection_t* watch = xcb_connect(nullptr, nullptr);
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(watch, client_.Root(), XCB_CW_EVENT_MASK, &events);
  xcb::Owned<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(watch, xcb_get_input_focus(watch), nullptr));
  const xcb_atom_t active = client_.Atom("_NET_ACTIVE_WINDOW");
  bool is = WindowManagerCaughtUp() && ActiveWindow() == window;
  if (!is) {
    is = WaitForEvent(
        watch,
        [&](const xcb_generic_event_t& e) {
          return (e.response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                 reinterpret_cast<const xcb_property_notify_event_t&>(e).atom == active && ActiveWindow() == window;
        },
        "the window manager's word that the window is active");
  }
  xcb_disconnect(watch);
  return is;
}

bool MainWindowFixture::WindowManagerCaughtUp() {
  SyncQt();
  return client_.SyncWithWindowManager();
}

xcb_window_t MainWindowFixture::Shown(const Bitmap32& picture, bool managed, QPoint at, bool argb) {
  const xcb_window_t window = client_.Create(TestClient::WindowSpec{.x = at.x(),
                                                                    .y = at.y(),
                                                                    .width = picture.Width(),
                                                                    .height = picture.Height(),
                                                                    .managed = managed,
                                                                    .argb = argb});
  client_.SetNetWmName(window, "vitrine-test " + std::to_string(getpid()) + " " + std::to_string(window));
  EXPECT_TRUE(managed ? client_.MapManaged(window) : client_.MapAndWait(window));
  client_.Draw(window, picture);
  return window;
}

TreeNodes::NodeId MainWindowFixture::NodeOf(HWND window) {
  const TreeNodes& items = form_->TreeView1->Items();
  for (TreeNodes::NodeId n = 0; items.Valid(n); ++n) {
    if (static_cast<const MyRecordObj*>(items.Data(n))->Handle == window) return n;
  }
  return TreeNodes::kNone;
}

void MainWindowFixture::Select(xcb_window_t window) {
  form_->RefreshClick();
  const TreeNodes::NodeId node = NodeOf(window);
  ASSERT_NE(node, TreeNodes::kNone) << "window " << window << " not listed";
  form_->TreeView1->SetSelected(node);
  ASSERT_EQ(form_->SelectedHandle, window);
}

xcb_window_t MainWindowFixture::MainWindow() const { return static_cast<xcb_window_t>(form_->winId()); }

std::vector<std::uint32_t> MainWindowFixture::Property(xcb_window_t window, const std::string& name, xcb_atom_t type) {
  xcb_connection_t* c = client_.get();
  const xcb::Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, client_.Atom(name), type, 0, 1024), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_window_t MainWindowFixture::ActiveWindow() {
  const auto values = Property(client_.Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
  return values.empty() ? 0 : values[0];
}

QPoint MainWindowFixture::ServerPosition(xcb_window_t window) {
  xcb_connection_t* c = client_.get();
  const xcb::Owned<xcb_translate_coordinates_reply_t> reply(
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, client_.Root(), 0, 0), nullptr));
  return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
}

bool MainWindowFixture::PlaceKnown(const QWidget& widget) {
  const QWidget& window = *widget.window();
  const auto id = static_cast<xcb_window_t>(window.winId());
  const QPoint server = WindowManagerCaughtUp() ? ServerPosition(id) : QPoint(-1, -1);
  const bool known = QTest::qWaitFor([&] { return window.mapToGlobal(QPoint(0, 0)) == server; }, kPlaceBoundMs);
  EXPECT_TRUE(known) << "Qt never had the place the server has for " << window.objectName().toStdString();
  return known;
}

QPoint MainWindowFixture::OnScreen(const QWidget& widget, QPoint local) {
  PlaceKnown(widget);
  return widget.mapToGlobal(local);
}

bool MainWindowFixture::PointerTo(QPoint screen) {
  // xdotool's --sync waits for the pointer to move, which it does not when
  // it is there already.
  if (QCursor::pos() == screen) return true;
  return Xdo({"mousemove", "--sync", std::to_string(screen.x()), std::to_string(screen.y())});
}

bool MainWindowFixture::ClickAt(QPoint screen, int button) {
  return PointerTo(screen) && Xdo({"click", std::to_string(button)});
}

bool MainWindowFixture::ClickOn(const QWidget& widget, QPoint local) { return ClickAt(OnScreen(widget, local)); }

bool MainWindowFixture::ClickOn(const QWidget& widget) { return ClickOn(widget, widget.rect().center()); }

bool MainWindowFixture::Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunToEnd(std::move(argv));
}

}  // namespace vitrine::testing
