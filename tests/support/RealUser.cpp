#include "tests/support/RealUser.h"

#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/x11/XcbReply.h"

namespace vitrine::testing {

namespace {

// How long the window manager may hold the pointer.
constexpr auto kPointerBound = std::chrono::seconds(20);

}  // namespace

RealUser::RealUser() : connection_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(connection_) != 0) {
    ADD_FAILURE() << "no X server on DISPLAY";
    return;
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const xcb::Owned<xcb_test_get_version_reply_t> version(
      xcb_test_get_version_reply(connection_, xcb_test_get_version(connection_, 2, 2), nullptr));
  if (!version) {
    ADD_FAILURE() << "the X server has no XTEST";
    return;
  }
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  minKeycode_ = setup->min_keycode;
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  const xcb::Owned<xcb_get_keyboard_mapping_reply_t> map(
      xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, minKeycode_, count), nullptr));
  if (map) {
    keysymsPerKeycode_ = map->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.get()));
  }
  ok_ = true;
}

RealUser::~RealUser() { xcb_disconnect(connection_); }

void RealUser::MoveTo(xcb_window_t window, int x, int y) {
  const xcb::Owned<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
      connection_,
      xcb_translate_coordinates(connection_, window, root_, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
      nullptr));
  ASSERT_TRUE(at) << "window " << window << " is gone";
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, at->dst_x, at->dst_y, 0);
  // Asked of the server, one round trip at a time.
  const auto deadline = std::chrono::steady_clock::now() + kPointerBound;
  for (;;) {
    const xcb::Owned<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
    if (pointer && pointer->root_x == at->dst_x && pointer->root_y == at->dst_y) return;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the pointer never reached " << at->dst_x << "," << at->dst_y;
      return;
    }
  }
}

void RealUser::Press(int button) {
  xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME, root_, 0, 0,
                      0);
  Sync();
}

void RealUser::Release(int button) {
  xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME, root_, 0, 0,
                      0);
  Sync();
}

xcb_keycode_t RealUser::Keycode(xcb_keysym_t keysym) const {
  for (std::size_t i = 0; i < keysyms_.size(); ++i) {
    if (keysyms_[i] == keysym) {
      return static_cast<xcb_keycode_t>(minKeycode_ + i / static_cast<std::size_t>(keysymsPerKeycode_));
    }
  }
  ADD_FAILURE() << "no key gives keysym " << keysym;
  return 0;
}

void RealUser::KeyDown(xcb_keysym_t keysym) {
  xcb_test_fake_input(connection_, XCB_KEY_PRESS, Keycode(keysym), XCB_CURRENT_TIME, root_, 0, 0, 0);
  Sync();
}

void RealUser::KeyUp(xcb_keysym_t keysym) {
  xcb_test_fake_input(connection_, XCB_KEY_RELEASE, Keycode(keysym), XCB_CURRENT_TIME, root_, 0, 0, 0);
  Sync();
}

void RealUser::Tap(xcb_keysym_t keysym) {
  KeyDown(keysym);
  KeyUp(keysym);
}

bool RealUser::LetGo() {
  if (!ok_) return false;
  const xcb::Owned<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
  if (pointer) {
    for (int button = 1; button <= 5; ++button) {
      if ((pointer->mask & (XCB_BUTTON_MASK_1 << (button - 1))) != 0) Release(button);
    }
  }
  const xcb::Owned<xcb_query_keymap_reply_t> keymap(
      xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
  if (keymap) {
    for (int code = 8; code < 256; ++code) {
      if ((keymap->keys[code / 8] & (1u << (code % 8))) != 0) {
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, static_cast<std::uint8_t>(code), XCB_CURRENT_TIME, root_, 0,
                            0, 0);
      }
    }
    Sync();
  }
  // A client that holds the keyboard grabbed (the window manager's menu)
  // keeps everyone else from taking it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const xcb::Owned<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    if (grab && grab->status == XCB_GRAB_STATUS_SUCCESS) {
      xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
      Sync();
      return true;
    }
    Tap(0xff1b);  // Escape
  }
  return false;
}

void RealUser::Click(xcb_window_t window, int x, int y, int button) {
  MoveTo(window, x, y);
  Press(button);
  Release(button);
}

Bitmap32 RealUser::Pixels(xcb_window_t window) {
  const xcb::Owned<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  if (!geometry) {
    ADD_FAILURE() << "window " << window << " is gone";
    return {};
  }
  const auto image = xcb::Fetch(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
      xcb_get_image_reply);
  if (!image || geometry->depth < 24) {
    ADD_FAILURE() << "cannot read window " << window << " (depth " << int{geometry->depth} << ")";
    return {};
  }
  // Depth 24 and 32 come as 32 bits a pixel, blue, green, red, pad.
  Bitmap32 pixels(geometry->width, geometry->height);
  const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.reply.get()));
  for (int y = 0; y < pixels.Height(); ++y) {
    for (int x = 0; x < pixels.Width(); ++x) {
      pixels.SetPixel(x, y,
                      0xFF000000u | (data[static_cast<std::size_t>(y) * geometry->width + static_cast<std::size_t>(x)] &
                                     0x00FFFFFFu));
    }
  }
  return pixels;
}

void RealUser::Sync() {
  xcb::Owned<xcb_get_input_focus_reply_t>(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

}  // namespace vitrine::testing
