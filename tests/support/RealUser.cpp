#include "tests/support/RealUser.h"

#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vitrine::testing {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

RealUser::RealUser() : connection_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(connection_) != 0) {
    ADD_FAILURE() << "no X server on DISPLAY";
    return;
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  const Reply<xcb_test_get_version_reply_t> version(
      xcb_test_get_version_reply(connection_, xcb_test_get_version(connection_, 2, 2), nullptr), &std::free);
  if (!version) {
    ADD_FAILURE() << "the X server has no XTEST";
    return;
  }
  ok_ = true;
}

RealUser::~RealUser() { xcb_disconnect(connection_); }

void RealUser::MoveTo(xcb_window_t window, int x, int y) {
  const Reply<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(
          connection_,
          xcb_translate_coordinates(connection_, window, root_, static_cast<std::int16_t>(x),
                                    static_cast<std::int16_t>(y)),
          nullptr),
      &std::free);
  ASSERT_TRUE(at) << "window " << window << " is gone";
  xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, at->dst_x, at->dst_y, 0);
  Sync();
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

void RealUser::Click(xcb_window_t window, int x, int y, int button) {
  MoveTo(window, x, y);
  Press(button);
  Release(button);
}

Bitmap32 RealUser::Pixels(xcb_window_t window) {
  const Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
  if (!geometry) {
    ADD_FAILURE() << "window " << window << " is gone";
    return {};
  }
  xcb_generic_error_t* error = nullptr;
  const Reply<xcb_get_image_reply_t> image(
      xcb_get_image_reply(
          connection_,
          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
          &error),
      &std::free);
  std::free(error);
  if (!image || geometry->depth < 24) {
    ADD_FAILURE() << "cannot read window " << window << " (depth " << int{geometry->depth} << ")";
    return {};
  }
  // Depth 24 and 32 come as 32 bits a pixel, blue, green, red, pad.
  Bitmap32 pixels(geometry->width, geometry->height);
  const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
  for (int y = 0; y < pixels.Height(); ++y) {
    for (int x = 0; x < pixels.Width(); ++x) {
      pixels.SetPixel(x, y,
                      0xFF000000u | (data[static_cast<std::size_t>(y) * geometry->width + static_cast<std::size_t>(x)] &
                                     0x00FFFFFFu));
    }
  }
  return pixels;
}

void RealUser::Sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

}  // namespace vitrine::testing
