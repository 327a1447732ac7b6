#include "platform/x11/XcbWindowPick.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/x11/XcbReply.h"

namespace vitrine {
namespace {

constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;
// The cursor font's crosshair and its mask.
constexpr std::uint16_t kCrosshairGlyph = 34;
constexpr int kOutlinePx = 3;

class XcbPick final : public WindowPick {
 public:
  XcbPick(XcbConnection& connection, HWND applicationWindow, ListedRule listed)
      : c_(connection.get()), listed_(std::move(listed)) {
    const xcb_screen_t* screen = connection.ScreenOf(applicationWindow);
    if (screen == nullptr) {
      state_ = State::Failed;
      return;
    }
    root_ = screen->root;
    rootWidth_ = screen->width_in_pixels;
    rootHeight_ = screen->height_in_pixels;
    wmState_ = connection.Atom("WM_STATE");
    Start(*screen);
  }
  XcbPick(const XcbPick&) = delete;
  XcbPick& operator=(const XcbPick&) = delete;
  ~XcbPick() override {
    if (state_ == State::Running) Finish(State::Cancelled);
  }

  int Descriptor() const override { return state_ == State::Running ? xcb_get_file_descriptor(c_) : -1; }
  State Current() const override { return state_; }
  const PickedWindow& Result() const override { return result_; }
  HWND Outlined() const override { return outlined_; }
  void Cancel() override {
    if (state_ == State::Running) Finish(State::Cancelled);
  }

  State Process() override {
    while (state_ == State::Running) {
      bool moved = false;
      int x = 0;
      int y = 0;
      bool shift = false;
      while (state_ == State::Running) {
        xcb::Owned<xcb_generic_event_t> event(xcb_poll_for_event(c_));
        if (!event) break;
        switch (event->response_type & 0x7f) {
          case XCB_MOTION_NOTIFY: {
            const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event.get());
            moved = true;
            x = motion->root_x;
            y = motion->root_y;
            shift = (motion->state & XCB_MOD_MASK_SHIFT) != 0;
            break;
          }
          case XCB_BUTTON_PRESS: {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
            if (pressedButton_ == 0) {
              pressedButton_ = press->detail;
              pressShift_ = (press->state & XCB_MOD_MASK_SHIFT) != 0;
              pressX_ = press->root_x;
              pressY_ = press->root_y;
            }
            break;
          }
          case XCB_BUTTON_RELEASE: {
            // Ended at the release, so that no release reaches the window
            // below once the pointer is let go.
            const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(event.get());
            if (release->detail != pressedButton_) break;
            if (pressedButton_ == 1) {
              // A click on the bare root is a pick too, of no window: the
              // caller tells it from a cancel by the empty chain.
              result_ = Resolve(ChainAt(pressX_, pressY_), pressShift_);
              Finish(State::Picked);
            } else if (pressedButton_ == 3) {
              Finish(State::Cancelled);
            }
            pressedButton_ = 0;
            break;
          }
          case XCB_KEY_PRESS: {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            if (std::find(escape_.begin(), escape_.end(), key->detail) != escape_.end()) Finish(State::Cancelled);
            break;
          }
          default:
            break;
        }
      }
      if (state_ == State::Running && xcb_connection_has_error(c_) != 0) Finish(State::Failed);
      if (state_ != State::Running || !moved) break;
      // Following the pointer asks the server; what arrived meanwhile is
      // read on the next turn, as no descriptor wakes anybody for it.
      Track(x, y, shift);
    }
    return state_;
  }

 private:
  void Start(const xcb_screen_t& screen) {
    const xcb_font_t font = xcb_generate_id(c_);
    xcb_open_font(c_, font, 6, "cursor");
    cursor_ = xcb_generate_id(c_);
    xcb_create_glyph_cursor(c_, cursor_, font, font, kCrosshairGlyph, kCrosshairGlyph + 1, 0, 0, 0, 0xffff, 0xffff,
                            0xffff);
    xcb_close_font(c_, font);

    const auto pointer = xcb_grab_pointer(
        c_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor_, XCB_CURRENT_TIME);
    const auto keyboard = xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const auto mapping = xcb_get_keyboard_mapping(c_, setup->min_keycode, count);
    const auto where = xcb_query_pointer(c_, root_);
    auto pointerReply = xcb::Fetch(c_, pointer, xcb_grab_pointer_reply);
    auto keyboardReply = xcb::Fetch(c_, keyboard, xcb_grab_keyboard_reply);
    auto mappingReply = xcb::Fetch(c_, mapping, xcb_get_keyboard_mapping_reply);
    auto whereReply = xcb::Fetch(c_, where, xcb_query_pointer_reply);
    pointerHeld_ = pointerReply && pointerReply->status == XCB_GRAB_STATUS_SUCCESS;
    keyboardHeld_ = keyboardReply && keyboardReply->status == XCB_GRAB_STATUS_SUCCESS;
    if (!pointerHeld_) {
      Finish(State::Failed);
      return;
    }
    if (mappingReply) {
      const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mappingReply.reply.get());
      const int per = mappingReply->keysyms_per_keycode;
      for (int code = 0; per > 0 && code < count; ++code) {
        for (int k = 0; k < per; ++k) {
          if (keysyms[code * per + k] == kEscapeKeysym) {
            escape_.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + code));
          }
        }
      }
    }
    MakeOutline(screen);
    if (whereReply) Track(whereReply->root_x, whereReply->root_y, (whereReply->mask & XCB_MOD_MASK_SHIFT) != 0);
  }

  // Four thin override-redirect bars that the pointer goes through (an
  // empty input shape), so that they are never what is picked; without the
  // shape extension there is no outline.
  void MakeOutline(const xcb_screen_t& screen) {
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c_, &xcb_shape_id);
    if (shape == nullptr || shape->present == 0) return;
    const std::uint32_t colour = screen.root_depth >= 24 ? 0xE02020u : screen.white_pixel;
    for (xcb_window_t& bar : bars_) {
      bar = xcb_generate_id(c_);
      const std::uint32_t values[] = {colour, 1};
      xcb_create_window(c_, XCB_COPY_FROM_PARENT, bar, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
      xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, bar, 0, 0, 0, nullptr);
    }
  }

  bool IsBar(xcb_window_t window) const {
    return window != 0 && std::find(bars_.begin(), bars_.end(), window) != bars_.end();
  }

  // The root's child under the point, its child under the point, and so on
  // down: one round trip a level.
  std::vector<HWND> ChainAt(int rootX, int rootY) {
    std::vector<HWND> chain;
    xcb_window_t window = root_;
    for (;;) {
      auto reply = xcb::Fetch(c_,
                              xcb_translate_coordinates(c_, root_, window, static_cast<std::int16_t>(rootX),
                                                        static_cast<std::int16_t>(rootY)),
                              xcb_translate_coordinates_reply);
      if (!reply || reply->child == XCB_WINDOW_NONE || IsBar(reply->child)) break;
      window = reply->child;
      chain.push_back(window);
    }
    return chain;
  }

  // The client window a root child holds (the ICCCM's search, a level at a
  // time); the child itself when it carries WM_STATE; 0 when it holds none.
  HWND ClientOf(HWND top) {
    if (const auto it = clients_.find(top); it != clients_.end()) return it->second;
    HWND client = 0;
    std::vector<xcb_window_t> level{top};
    while (!level.empty() && client == 0 && wmState_ != 0) {
      std::vector<xcb_get_property_cookie_t> states;
      std::vector<xcb_query_tree_cookie_t> trees;
      for (xcb_window_t w : level) {
        states.push_back(xcb_get_property(c_, 0, w, wmState_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
        trees.push_back(xcb_query_tree(c_, w));
      }
      std::vector<xcb_window_t> next;
      for (std::size_t i = 0; i < level.size(); ++i) {
        auto state = xcb::Fetch(c_, states[i], xcb_get_property_reply);
        auto tree = xcb::Fetch(c_, trees[i], xcb_query_tree_reply);
        if (client == 0 && state && state->type != XCB_NONE) client = level[i];
        if (tree) {
          const xcb_window_t* children = xcb_query_tree_children(tree.reply.get());
          next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.reply.get()));
        }
      }
      level = std::move(next);
    }
    clients_.emplace(top, client);
    return client;
  }

  // The chain as the tree sees it: a frame's windows give way to the client.
  PickedWindow Resolve(std::vector<HWND> chain, bool topLevel) {
    PickedWindow picked;
    picked.topLevel = topLevel;
    if (!chain.empty()) {
      const HWND client = ClientOf(chain.front());
      if (client != 0 && client != chain.front()) {
        const auto at = std::find(chain.begin(), chain.end(), client);
        if (at == chain.end()) {
          chain = {client};
        } else {
          chain.erase(chain.begin(), at);
        }
      }
    }
    if (topLevel && chain.size() > 1) chain.erase(chain.begin() + 1, chain.end());
    picked.chain = std::move(chain);
    return picked;
  }

  // Outlines what a click here would pick.
  void Track(int rootX, int rootY, bool topLevel) {
    const PickedWindow picked = Resolve(ChainAt(rootX, rootY), topLevel);
    HWND target = 0;
    for (auto it = picked.chain.rbegin(); it != picked.chain.rend() && target == 0; ++it) {
      if (!listed_ || listed_(*it)) target = *it;
    }
    if (target == 0 && !picked.chain.empty()) target = picked.chain.back();
    if (target != outlined_) Outline(target);
  }

  void Outline(HWND window) {
    outlined_ = window;
    if (bars_[0] == 0) return;
    std::array<std::array<int, 4>, 4> places{};  // x, y, width, height on the root
    bool shown = false;
    if (window != 0) {
      const auto geometryCookie = xcb_get_geometry(c_, window);
      const auto originCookie = xcb_translate_coordinates(c_, window, root_, 0, 0);
      auto geometry = xcb::Fetch(c_, geometryCookie, xcb_get_geometry_reply);
      auto origin = xcb::Fetch(c_, originCookie, xcb_translate_coordinates_reply);
      if (geometry && origin) {
        const int border = geometry->border_width;
        // The outer rectangle, kept on the screen so its edges show.
        const int left = std::max(0, origin->dst_x - border);
        const int top = std::max(0, origin->dst_y - border);
        const int right = std::min(rootWidth_, origin->dst_x + geometry->width + border);
        const int bottom = std::min(rootHeight_, origin->dst_y + geometry->height + border);
        const int w = std::max(1, right - left);
        const int h = std::max(1, bottom - top);
        const int t = std::min({kOutlinePx, w, h});
        places = {{{left, top, w, t}, {left, bottom - t, w, t}, {left, top, t, h}, {right - t, top, t, h}}};
        shown = right > left && bottom > top;
      }
    }
    for (std::size_t i = 0; i < bars_.size(); ++i) {
      if (!shown) {
        xcb_unmap_window(c_, bars_[i]);
        continue;
      }
      const std::uint32_t values[] = {static_cast<std::uint32_t>(places[i][0]),
                                      static_cast<std::uint32_t>(places[i][1]),
                                      static_cast<std::uint32_t>(std::max(1, places[i][2])),
                                      static_cast<std::uint32_t>(std::max(1, places[i][3])), XCB_STACK_MODE_ABOVE};
      xcb_configure_window(c_, bars_[i],
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                               XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                           values);
      xcb_map_window(c_, bars_[i]);
    }
    xcb_flush(c_);
  }

  void Finish(State state) {
    state_ = state;
    if (pointerHeld_) xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    if (keyboardHeld_) xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    pointerHeld_ = keyboardHeld_ = false;
    for (xcb_window_t& bar : bars_) {
      if (bar != 0) xcb_destroy_window(c_, bar);
      bar = 0;
    }
    if (cursor_ != 0) xcb_free_cursor(c_, cursor_);
    cursor_ = 0;
    // The server has let go of everything once this returns.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }

  xcb_connection_t* c_;
  ListedRule listed_;
  State state_ = State::Running;
  xcb_window_t root_ = 0;
  int rootWidth_ = 0;
  int rootHeight_ = 0;
  std::uint32_t wmState_ = 0;
  xcb_cursor_t cursor_ = 0;
  std::array<xcb_window_t, 4> bars_{};
  bool pointerHeld_ = false;
  bool keyboardHeld_ = false;
  std::vector<xcb_keycode_t> escape_;
  std::unordered_map<HWND, HWND> clients_;
  HWND outlined_ = 0;
  int pressedButton_ = 0;
  bool pressShift_ = false;
  int pressX_ = 0;
  int pressY_ = 0;
  PickedWindow result_;
};

}  // namespace

std::unique_ptr<WindowPick> BeginXcbPick(XcbConnection& connection, HWND applicationWindow, ListedRule listed) {
  return std::make_unique<XcbPick>(connection, applicationWindow, std::move(listed));
}

}  // namespace vitrine
