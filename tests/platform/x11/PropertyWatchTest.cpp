// The reading and watching of a window's properties on a real server: long
// values come in pieces up to the bound, whole and in order; a burst of
// changes is told as each property once, read afresh; a window that went
// leaves nothing to read and nothing that fails.
#include "platform/x11/XcbWindowProperties.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "tests/support/TestClient.h"

namespace vitrine {
namespace {

class PropertyWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client_.Ok());
    window_ = client_.Create(testing::TestClient::WindowSpec{});
  }

  void Set(const char* name, const std::string& bytes) {
    xcb_change_property(client_.get(), XCB_PROP_MODE_REPLACE, window_, client_.Atom(name), XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.data());
  }

  static const WindowProperty* Find(const WindowPropertyList& list, const std::string& name) {
    for (const WindowProperty& p : list.properties) {
      if (p.nameText == name) return &p;
    }
    return nullptr;
  }

  // Every change the watch tells of, until it has told of `last` and has
  // nothing more; waits on its descriptor, boundedly.
  static std::vector<PropertyChange> ChangesUntil(PropertyWatch& watch, const std::string& last) {
    std::vector<PropertyChange> all;
    bool seen = false;
    for (;;) {
      std::vector<PropertyChange> changes = watch.Drain();
      for (const PropertyChange& c : changes) seen = seen || c.property.nameText == last;
      all.insert(all.end(), changes.begin(), changes.end());
      if (!changes.empty()) continue;
      if (seen) return all;
      pollfd fd{watch.Descriptor(), POLLIN, 0};
      if (poll(&fd, 1, 10000) <= 0) {
        ADD_FAILURE() << "the watch never told of " << last;
        return all;
      }
    }
  }

  testing::TestClient client_;
  xcb_window_t window_ = 0;
};

TEST_F(PropertyWatchTest, LongValuesAreReadInPiecesUpToTheBound) {
  std::string whole(600 * 1024, '\0');
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>('a' + i % 23);
  std::string beyond(3 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < beyond.size(); ++i) beyond[i] = static_cast<char>('A' + i % 19);
  Set("VITRINE_TEST_WHOLE", whole);
  Set("VITRINE_TEST_BEYOND", beyond);
  ASSERT_TRUE(client_.Sync());

  const std::unique_ptr<PropertyWatch> watch = WatchXcbProperties("", window_, 0);
  ASSERT_TRUE(watch);
  const std::vector<WindowPropertyList> lists = watch->ReadAll();
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_TRUE(lists[0].exists);
  const WindowProperty* read = Find(lists[0], "VITRINE_TEST_WHOLE");
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->Cut());
  EXPECT_TRUE(read->bytes == whole);
  const WindowProperty* cut = Find(lists[0], "VITRINE_TEST_BEYOND");
  ASSERT_NE(cut, nullptr);
  EXPECT_TRUE(cut->Cut());
  EXPECT_EQ(cut->fullBytes, beyond.size());
  EXPECT_EQ(cut->bytes.size(), kPropertyBoundBytes);
  EXPECT_TRUE(cut->bytes == beyond.substr(0, kPropertyBoundBytes));
}

TEST_F(PropertyWatchTest, ABurstIsEachPropertyReadAfresh) {
  Set("VITRINE_TEST_GOES", "x");
  ASSERT_TRUE(client_.Sync());
  const std::unique_ptr<PropertyWatch> watch = WatchXcbProperties("", window_, 0);
  ASSERT_TRUE(watch);
  ASSERT_NE(Find(watch->ReadAll()[0], "VITRINE_TEST_GOES"), nullptr);

  for (int i = 0; i <= 200; ++i) Set("VITRINE_TEST_BURST", std::to_string(i));
  xcb_delete_property(client_.get(), window_, client_.Atom("VITRINE_TEST_GOES"));
  Set("VITRINE_TEST_LAST", "end");
  ASSERT_TRUE(client_.Sync());

  int burst = 0;
  bool gone = false;
  for (const PropertyChange& c : ChangesUntil(*watch, "VITRINE_TEST_LAST")) {
    EXPECT_EQ(c.window, window_);
    if (c.property.nameText == "VITRINE_TEST_BURST") {
      ++burst;
      // All was done before the first notice was read.
      EXPECT_EQ(c.property.bytes, "200");
      EXPECT_FALSE(c.deleted);
    }
    if (c.property.nameText == "VITRINE_TEST_GOES") gone = c.deleted;
  }
  // Once for each time the watch heard of it, never once a notice.
  EXPECT_GE(burst, 1);
  EXPECT_LT(burst, 20);
  EXPECT_TRUE(gone);
}

TEST_F(PropertyWatchTest, AWindowThatWentLeavesNothing) {
  const std::unique_ptr<PropertyWatch> watch = WatchXcbProperties("", window_, 0);
  ASSERT_TRUE(watch);
  client_.Destroy(window_);
  const std::vector<WindowPropertyList> lists = watch->ReadAll();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_FALSE(lists[0].exists);
  EXPECT_TRUE(lists[0].properties.empty());
  EXPECT_TRUE(watch->Drain().empty());
  EXPECT_GE(watch->Descriptor(), 0);
}

}  // namespace
}  // namespace vitrine
