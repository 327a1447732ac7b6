// A window that shows a known picture and redraws it whenever it is
// exposed, as programs do, for the benchmarks of whole-process grabs.
// Usage: picture_window WIDTH HEIGHT X Y PPM_OUT [cover|below]
// Writes the picture as PPM to PPM_OUT, prints "window <id>" once the
// window is shown (with "cover", a second, plain window over its middle;
// with "below", mapped under every other window, at once, as it may show
// nothing to draw), and ends when its standard input closes.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "bench/ScreenshotPicture.h"

namespace {

void Draw(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc, const vitrine::Bitmap32& picture) {
  // Bands that fit a request.
  const std::uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
  const int rowsPerBand = std::max(1, static_cast<int>(maxBytes / (static_cast<std::uint32_t>(picture.Width()) * 4)));
  for (int y = 0; y < picture.Height(); y += rowsPerBand) {
    const int rows = std::min(rowsPerBand, picture.Height() - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<std::uint16_t>(picture.Width()),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, 24,
                  static_cast<std::uint32_t>(picture.Width() * rows * 4),
                  reinterpret_cast<const std::uint8_t*>(picture.ScanLine(y)));
  }
  xcb_flush(c);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const auto x = static_cast<std::int16_t>(std::atoi(argv[3]));
  const auto y = static_cast<std::int16_t>(std::atoi(argv[4]));
  const bool cover = argc > 6 && std::string_view(argv[6]) == "cover";
  const bool below = argc > 6 && std::string_view(argv[6]) == "below";
  const vitrine::Bitmap32 picture = vitrine::bench::ScreenshotPicture(width, height);
  {
    std::ofstream out(argv[5], std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (std::size_t i = 0; i < picture.PixelCount(); ++i) {
      const std::uint32_t p = picture.Bits()[i];
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (screen->root_depth != 24) return 1;
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {1, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, 24, window, screen->root, x, y, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);
  if (below) {
    const std::uint32_t stack[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, stack);
  }
  xcb_map_window(c, window);
  xcb_flush(c);
  bool shown = false;
  if (below) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    shown = true;
    std::printf("window %u\n", window);
    std::fflush(stdout);
  }
  pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7F) == XCB_EXPOSE && reinterpret_cast<xcb_expose_event_t*>(event)->count == 0) {
        Draw(c, window, gc, picture);
        if (!shown) {
          shown = true;
          if (cover) {
            const xcb_window_t over = xcb_generate_id(c);
            const std::uint32_t overValues[] = {screen->white_pixel, 1};
            xcb_create_window(c, 24, over, screen->root, static_cast<std::int16_t>(x + width / 4),
                              static_cast<std::int16_t>(y + height / 4), static_cast<std::uint16_t>(width / 2),
                              static_cast<std::uint16_t>(height / 2), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, overValues);
            xcb_map_window(c, over);
          }
          std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
          std::printf("window %u\n", window);
          std::fflush(stdout);
        }
      }
      std::free(event);
    }
    if (xcb_connection_has_error(c) != 0) return 1;
    if (poll(fds, 2, -1) < 0) return 1;
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return 0;
    }
  }
}
