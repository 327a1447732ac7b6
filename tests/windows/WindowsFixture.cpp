#include "tests/windows/WindowsFixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCursor>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "inventory/MyRecordObj.h"
#include "platform/qt/Application.h"
#include "platform/qt/TreeView.h"
#include "platform/x11/X11Desktop.h"
#include "tests/support/QtWindows.h"

extern char** environ;

namespace vitrine::testing {

namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

std::vector<std::uint32_t> Property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr), &std::free);
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

}  // namespace

bool Xdo(std::vector<std::string> args) {
  std::vector<std::string> strings{"xdotool"};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QPoint OnScreen(const QWidget& widget, QPoint local) { return widget.mapToGlobal(local); }

bool PointerTo(QPoint screen) {
  // xdotool's --sync waits for the pointer to move, which it does not when
  // it is there already.
  if (QCursor::pos() == screen) return true;
  return Xdo({"mousemove", "--sync", std::to_string(screen.x()), std::to_string(screen.y())});
}

void WindowsFixture::SetUp() {
  desktop_ = OpenX11Desktop().desktop;
  ASSERT_TRUE(desktop_);
  form_ = std::make_unique<TChooseForm>(*desktop_);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  ASSERT_TRUE(ActivateMain());
}

void WindowsFixture::TearDown() {
  form_.reset();
  Application().OnActivate = {};
  Application().OnDeactivate = {};
}

std::vector<std::uint32_t> WindowsFixture::Property(xcb_window_t window, const std::string& name, xcb_atom_t type) {
  return Property32(client_.get(), window, client_.Atom(name), type);
}

std::string WindowsFixture::TextProperty(xcb_window_t window, const std::string& name) {
  xcb_connection_t* c = client_.get();
  Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, client_.Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                             nullptr),
      &std::free);
  if (!reply || reply->format != 8) return {};
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return {bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

xcb_window_t WindowsFixture::MainWindow() const { return static_cast<xcb_window_t>(form_->winId()); }

bool WindowsFixture::ActivateMain() {
  if (!testing::Activate(*form_, client_)) return false;
  return QTest::qWaitFor([&] { return Application().Active() && ActiveWindow() == MainWindow(); }, kFocusBoundMs);
}

bool WindowsFixture::ActivateOther(xcb_window_t window) {
  client_.RequestActivation(window);
  return QTest::qWaitFor([&] { return !Application().Active() && ActiveWindow() == window; }, kFocusBoundMs);
}

xcb_window_t WindowsFixture::Shown(const Bitmap32& picture, bool managed) {
  const xcb_window_t window = client_.Create(TestClient::WindowSpec{
      .x = 40, .y = 700, .width = picture.Width(), .height = picture.Height(), .managed = managed});
  const std::string title = "vitrine-windows-test " + std::to_string(getpid()) + " " + std::to_string(window);
  xcb_change_property(client_.get(), XCB_PROP_MODE_REPLACE, window, client_.Atom("_NET_WM_NAME"),
                      client_.Atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()), title.data());
  const bool shown = managed ? client_.MapManaged(window) : client_.MapAndWait(window);
  EXPECT_TRUE(shown);
  client_.Draw(window, picture);
  return window;
}

void WindowsFixture::Select(xcb_window_t window) {
  TreeView* tree = form_->TreeView1;
  form_->RefreshClick();
  for (TreeNodes::NodeId n = 0; tree->Items().Valid(n); ++n) {
    if (static_cast<const MyRecordObj*>(tree->Items().Data(n))->Handle == window) {
      tree->SetSelected(n);
      ASSERT_EQ(form_->SelectedHandle, window);
      return;
    }
  }
  FAIL() << "window " << window << " not listed";
}

xcb_window_t WindowsFixture::ActiveWindow() {
  const auto values =
      Property32(client_.get(), client_.Screen().root, client_.Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
  return values.empty() ? 0 : values[0];
}

xcb_window_t WindowsFixture::InputFocus() {
  Owned<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(client_.get(), xcb_get_input_focus(client_.get()), nullptr), &std::free);
  return reply ? reply->focus : 0;
}

std::vector<xcb_atom_t> WindowsFixture::NetWmState(xcb_window_t window) {
  return Property32(client_.get(), window, client_.Atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
}

bool WindowsFixture::Above(xcb_window_t window) {
  const auto states = NetWmState(window);
  return std::find(states.begin(), states.end(), client_.Atom("_NET_WM_STATE_ABOVE")) != states.end();
}

std::vector<xcb_window_t> WindowsFixture::Stacking() {
  return Property32(client_.get(), client_.Screen().root, client_.Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
}

bool WindowsFixture::StackedAbove(xcb_window_t upper, xcb_window_t lower) {
  const auto order = Stacking();
  const auto u = std::find(order.begin(), order.end(), upper);
  const auto l = std::find(order.begin(), order.end(), lower);
  return u != order.end() && l != order.end() && u > l;
}

bool WindowsFixture::InputHint(xcb_window_t window) {
  const auto hints = Property32(client_.get(), window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
  // Without the input flag the window manager assumes input.
  return hints.size() < 2 || (hints[0] & 1u) == 0 || hints[1] != 0;
}

bool WindowsFixture::OffersTakeFocus(xcb_window_t window) {
  const auto protocols = Property32(client_.get(), window, client_.Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM);
  return std::find(protocols.begin(), protocols.end(), client_.Atom("WM_TAKE_FOCUS")) != protocols.end();
}

QPoint WindowsFixture::ServerPosition(xcb_window_t window) {
  Owned<xcb_translate_coordinates_reply_t> reply(
      xcb_translate_coordinates_reply(
          client_.get(), xcb_translate_coordinates(client_.get(), window, client_.Screen().root, 0, 0), nullptr),
      &std::free);
  return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
}

}  // namespace vitrine::testing
