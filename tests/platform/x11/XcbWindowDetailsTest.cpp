// What the backend tells of a window and of a program's windows, read from
// a real server with a window manager, for windows whose every fact the
// test set itself.
#include "platform/x11/XcbWindowDetails.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/x11/XcbConnection.h"
#include "platform/x11/XcbReply.h"
#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

using testing::TestClient;
using MapState = WindowDetails::MapState;

class XcbWindowDetails : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client_.Ok());
    ASSERT_TRUE(connection_);
  }

  void SetString(xcb_window_t window, xcb_atom_t property, const std::string& bytes) {
    xcb_change_property(client_.get(), XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.data());
  }
  // WM_CLASS, _NET_WM_PID and WM_CLIENT_MACHINE of a program of this
  // machine: this test's own process.
  void SetIdentity(xcb_window_t window, const std::string& instance, const std::string& className) {
    SetString(window, XCB_ATOM_WM_CLASS, instance + '\0' + className + '\0');
    const auto pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(client_.get(), XCB_PROP_MODE_REPLACE, window, client_.Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    SetString(window, XCB_ATOM_WM_CLIENT_MACHINE, host);
  }

  static std::string OwnCommand() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
  }

  TestClient client_;
  std::unique_ptr<XcbConnection> connection_ = XcbConnection::Open();
};

TEST_F(XcbWindowDetails, AnOverrideRedirectWindowWithABorderAndItsChildren) {
  const xcb_window_t window = client_.Create({.x = 30, .y = 50, .width = 120, .height = 70, .borderWidth = 4});
  client_.SetNetWmName(window, "Rapport \xC3\xA9t\xC3\xA9");
  const xcb_window_t shownChild = client_.Create({.width = 10, .height = 10, .parent = window});
  client_.Create({.x = 20, .width = 10, .height = 10, .parent = window});  // never mapped
  client_.Map(shownChild);
  ASSERT_TRUE(client_.MapAndWait(window));

  const WindowDetails d = ReadWindowDetails(*connection_, window);
  EXPECT_TRUE(d.exists);
  EXPECT_EQ(d.window, window);
  EXPECT_EQ(d.title, "Rapport \xC3\xA9t\xC3\xA9");
  // The outer corner, border included; the inside size without it.
  EXPECT_EQ(d.rootX, 30);
  EXPECT_EQ(d.rootY, 50);
  EXPECT_EQ(d.width, 120);
  EXPECT_EQ(d.height, 70);
  EXPECT_EQ(d.borderWidth, 4);
  EXPECT_EQ(d.depth, client_.Screen().root_depth);
  EXPECT_EQ(d.visual, client_.Screen().root_visual);
  EXPECT_EQ(d.visualClass, "TrueColor");
  EXPECT_EQ(d.mapState, MapState::Viewable);
  EXPECT_FALSE(d.inputOnly);
  EXPECT_TRUE(d.overrideRedirect);
  EXPECT_FALSE(d.managed);
  EXPECT_EQ(d.frame, HWND{0});
  EXPECT_EQ(d.parent, client_.Root());
  EXPECT_EQ(d.children, 2);
  // No identity set: none told.
  EXPECT_TRUE(d.identity.instance.empty());
  EXPECT_FALSE(d.identity.pid);
  EXPECT_TRUE(d.command.empty());
}

TEST_F(XcbWindowDetails, AManagedWindowHasItsFrameItsProgramAndItsCommand) {
  const xcb_window_t window = client_.Create({.width = 140, .height = 90, .managed = true});
  SetIdentity(window, "report", "Vitrine-Test");
  ASSERT_TRUE(client_.MapManaged(window));

  const WindowDetails d = ReadWindowDetails(*connection_, window);
  ASSERT_TRUE(d.exists);
  EXPECT_TRUE(d.managed);
  EXPECT_FALSE(d.overrideRedirect);
  EXPECT_EQ(d.identity.instance, "report");
  EXPECT_EQ(d.identity.className, "Vitrine-Test");
  EXPECT_EQ(d.identity.pid, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(d.command, OwnCommand());
  // The frame is the root's child that holds it, however deep.
  ASSERT_NE(d.frame, HWND{0});
  EXPECT_EQ(client_.Parent(d.frame), client_.Root());
  EXPECT_NE(d.parent, client_.Root());
  const auto origin = xcb::Fetch(client_.get(), xcb_translate_coordinates(client_.get(), window, client_.Root(), 0, 0),
                                 xcb_translate_coordinates_reply);
  ASSERT_TRUE(origin);
  EXPECT_EQ(d.rootX, origin->dst_x);
  EXPECT_EQ(d.rootY, origin->dst_y);
}

TEST_F(XcbWindowDetails, MapStatesInputOnlyAndAVanishedWindow) {
  const xcb_window_t hidden = client_.Create({.width = 50, .height = 40});
  const xcb_window_t underHidden = client_.Create({.width = 10, .height = 10, .parent = hidden});
  client_.Map(underHidden);
  xcb_connection_t* c = client_.get();
  const xcb_window_t inputOnly = xcb_generate_id(c);
  xcb_create_window(c, 0, inputOnly, client_.Root(), 0, 0, 30, 20, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                    0, nullptr);
  const xcb_window_t gone = client_.Create({});
  client_.Destroy(gone);
  ASSERT_TRUE(client_.Sync());

  EXPECT_EQ(ReadWindowDetails(*connection_, hidden).mapState, MapState::Unmapped);
  EXPECT_EQ(ReadWindowDetails(*connection_, underHidden).mapState, MapState::Unviewable);
  const WindowDetails input = ReadWindowDetails(*connection_, inputOnly);
  EXPECT_TRUE(input.exists);
  EXPECT_TRUE(input.inputOnly);
  const WindowDetails vanished = ReadWindowDetails(*connection_, gone);
  EXPECT_FALSE(vanished.exists);
  EXPECT_EQ(vanished.window, gone);
  EXPECT_TRUE(vanished.title.empty());
  xcb_destroy_window(c, inputOnly);
  ASSERT_TRUE(client_.Sync());
}

// One batch for many windows, each identity in its window's place; a
// vanished window's is empty.
TEST_F(XcbWindowDetails, IdentitiesOfManyWindowsInTheirOrder) {
  const xcb_window_t named = client_.Create({});
  SetIdentity(named, "first", "First");
  const xcb_window_t bare = client_.Create({});
  const xcb_window_t gone = client_.Create({});
  SetIdentity(gone, "gone", "Gone");
  client_.Destroy(gone);
  const xcb_window_t classOnly = client_.Create({});
  SetString(classOnly, XCB_ATOM_WM_CLASS, std::string("only\0Only", 9));  // no closing NUL
  ASSERT_TRUE(client_.Sync());

  const std::vector<WindowIdentity> ids = ReadWindowIdentities(*connection_, {named, bare, gone, classOnly});
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0].instance, "first");
  EXPECT_EQ(ids[0].className, "First");
  EXPECT_EQ(ids[0].pid, static_cast<std::uint32_t>(getpid()));
  for (const std::size_t empty : {1u, 2u}) {
    SCOPED_TRACE(empty);
    EXPECT_TRUE(ids[empty].instance.empty());
    EXPECT_TRUE(ids[empty].className.empty());
    EXPECT_FALSE(ids[empty].pid);
  }
  EXPECT_EQ(ids[3].instance, "only");
  EXPECT_EQ(ids[3].className, "Only");
  EXPECT_FALSE(ids[3].pid);
  EXPECT_TRUE(ReadWindowIdentities(*connection_, {}).empty());
}

}  // namespace
}  // namespace vitrine
