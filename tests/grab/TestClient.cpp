#include "tests/grab/TestClient.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vitrine::testing {

namespace {

using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

constexpr std::uint32_t kIconicState = 3;
constexpr std::uint32_t kNormalState = 1;
constexpr auto kServerBound = std::chrono::seconds(20);

}  // namespace

Bitmap32 Pattern(int width, int height, int seed, std::uint8_t alpha) {
  Bitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.SetPixel(x, y,
                       Color32(static_cast<std::uint8_t>(x * 7 + seed), static_cast<std::uint8_t>(y * 5 + 3 * seed),
                               static_cast<std::uint8_t>((x ^ y) + 11 * seed), alpha));
    }
  }
  return picture;
}

Bitmap32 As565(const Bitmap32& picture) {
  auto widen = [](std::uint32_t value, int bits) {
    const std::uint32_t max = (1u << bits) - 1;
    return static_cast<std::uint8_t>(((value >> (8 - bits)) * 255 + max / 2) / max);
  };
  Bitmap32 shown(picture.Width(), picture.Height());
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint32_t p = picture.Pixel(x, y);
      shown.SetPixel(x, y, Color32(widen((p >> 16) & 0xFF, 5), widen((p >> 8) & 0xFF, 6), widen(p & 0xFF, 5)));
    }
  }
  return shown;
}

TestClient::TestClient() : c_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(c_) != 0) {
    ADD_FAILURE() << "no X server on DISPLAY";
    return;
  }
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  for (auto depth = xcb_screen_allowed_depths_iterator(screen_); depth.rem > 0; xcb_depth_next(&depth)) {
    if (depth.data->depth != 32) continue;
    for (auto v = xcb_depth_visuals_iterator(depth.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
        argbVisual_ = v.data->visual_id;
        break;
      }
    }
  }
  if (argbVisual_ != 0) {
    argbColormap_ = xcb_generate_id(c_);
    xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, argbColormap_, screen_->root, argbVisual_);
  }
}

TestClient::~TestClient() {
  for (const xcb_window_t w : windows_) xcb_destroy_window(c_, w);
  xcb_disconnect(c_);
}

xcb_atom_t TestClient::Atom(const std::string& name) {
  auto* reply =
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

xcb_window_t TestClient::Create(const WindowSpec& shape) {
  const xcb_window_t window = xcb_generate_id(c_);
  const xcb_window_t parent = shape.parent != XCB_WINDOW_NONE ? shape.parent : screen_->root;
  const std::uint32_t events =
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Magenta where nothing was drawn, so a picture read from the wrong place
  // shows.
  const std::uint32_t background = 0xFFFF00FF;
  if (shape.argb) {
    const std::uint32_t values[] = {background, 0, shape.overrideRedirect ? 1u : 0u, events, argbColormap_};
    xcb_create_window(
        c_, 32, window, parent, static_cast<std::int16_t>(shape.x), static_cast<std::int16_t>(shape.y),
        static_cast<std::uint16_t>(shape.width), static_cast<std::uint16_t>(shape.height), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, argbVisual_,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
        values);
  } else {
    const std::uint32_t values[] = {background, shape.overrideRedirect ? 1u : 0u, events};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, parent, static_cast<std::int16_t>(shape.x),
                      static_cast<std::int16_t>(shape.y), static_cast<std::uint16_t>(shape.width),
                      static_cast<std::uint16_t>(shape.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  }
  windows_.push_back(window);
  return window;
}

void TestClient::WaitFor(const std::function<bool(const xcb_generic_event_t&)>& match, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + kServerBound;
  xcb_flush(c_);
  for (;;) {
    while (Event event{xcb_poll_for_event(c_), &std::free}) {
      if (match(*event)) return;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(c_) != 0) {
      ADD_FAILURE() << "the server did not report " << what;
      return;
    }
    pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

void TestClient::MapAndWait(xcb_window_t window) {
  xcb_map_window(c_, window);
  WaitFor(
      [window](const xcb_generic_event_t& e) {
        return (e.response_type & 0x7F) == XCB_EXPOSE &&
               reinterpret_cast<const xcb_expose_event_t&>(e).window == window;
      },
      "Expose");
}

std::int64_t TestClient::WmState(xcb_window_t window) {
  const xcb_atom_t wmState = Atom("WM_STATE");
  auto* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, wmState, wmState, 0, 2), nullptr);
  std::int64_t state = -1;
  if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    std::uint32_t value;
    std::memcpy(&value, xcb_get_property_value(reply), 4);
    state = value;
  }
  std::free(reply);
  return state;
}

void TestClient::MapManagedAndWait(xcb_window_t window) {
  const xcb_atom_t wmState = Atom("WM_STATE");
  xcb_map_window(c_, window);
  WaitFor(
      [&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return p.window == window && p.atom == wmState && WmState(window) == kNormalState;
      },
      "WM_STATE Normal");
}

void TestClient::IconifyAndWait(xcb_window_t window) {
  const xcb_atom_t wmState = Atom("WM_STATE");
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = Atom("WM_CHANGE_STATE");
  message.data.data32[0] = kIconicState;
  xcb_send_event(c_, 0, screen_->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  WaitFor(
      [&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        return p.window == window && p.atom == wmState && WmState(window) == kIconicState;
      },
      "WM_STATE Iconic");
}

void TestClient::UnmapAndWait(xcb_window_t window) {
  xcb_unmap_window(c_, window);
  WaitFor(
      [window](const xcb_generic_event_t& e) {
        return (e.response_type & 0x7F) == XCB_UNMAP_NOTIFY &&
               reinterpret_cast<const xcb_unmap_notify_event_t&>(e).window == window;
      },
      "UnmapNotify");
}

void TestClient::Destroy(xcb_window_t window) {
  xcb_destroy_window(c_, window);
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  Sync();
}

void TestClient::Draw(xcb_window_t window, const Bitmap32& picture) {
  auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
  ASSERT_NE(geometry, nullptr);
  const std::uint8_t depth = geometry->depth;
  std::free(geometry);
  const xcb_gcontext_t gc = xcb_generate_id(c_);
  xcb_create_gc(c_, gc, window, 0, nullptr);
  // Rows as the server lays them out for the window's depth.
  const std::size_t bytesPerPixel = depth == 16 ? 2 : 4;
  const std::size_t rowBytes = (static_cast<std::size_t>(picture.Width()) * bytesPerPixel + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(picture.Height()));
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* row = rows.data() + rowBytes * static_cast<std::size_t>(y);
    if (bytesPerPixel == 4) {
      std::memcpy(row, picture.ScanLine(y), static_cast<std::size_t>(picture.Width()) * 4);
      continue;
    }
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint32_t p = picture.Pixel(x, y);
      const auto value = static_cast<std::uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
      row[2 * x] = static_cast<std::uint8_t>(value & 0xFF);
      row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
    }
  }
  // Bands that fit in one request.
  const std::size_t limit = std::size_t{xcb_get_maximum_request_length(c_)} * 4 - 64;
  const int rowsPerBand = std::max(1, static_cast<int>(limit / rowBytes));
  for (int top = 0; top < picture.Height(); top += rowsPerBand) {
    const int count = std::min(rowsPerBand, picture.Height() - top);
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(picture.Width()),
                  static_cast<std::uint16_t>(count), 0, static_cast<std::int16_t>(top), 0, depth,
                  static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(count)),
                  rows.data() + rowBytes * static_cast<std::size_t>(top));
  }
  xcb_free_gc(c_, gc);
  Sync();
}

xcb_window_t TestClient::Parent(xcb_window_t window) {
  auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
  const xcb_window_t parent = tree != nullptr ? tree->parent : xcb_window_t{XCB_WINDOW_NONE};
  std::free(tree);
  return parent;
}

void TestClient::Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

}  // namespace vitrine::testing
