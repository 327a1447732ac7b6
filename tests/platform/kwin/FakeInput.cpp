#include "tests/platform/kwin/FakeInput.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

#include "fake-input-client-protocol.h"

namespace vitrine::testing {
namespace {

constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT of linux/input-event-codes.h

struct Globals {
  org_kde_kwin_fake_input* input = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 3) {
    globals->input =
        static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
  }
}

void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kListener{Global, GlobalRemoved};

}  // namespace

bool KWinClickAt(int x, int y) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &globals);
  bool done = wl_display_roundtrip(display) >= 0 && globals.input != nullptr;
  if (done) {
    org_kde_kwin_fake_input_authenticate(globals.input, "vitrine tests", "a test's pointer");
    org_kde_kwin_fake_input_pointer_motion_absolute(globals.input, wl_fixed_from_int(x), wl_fixed_from_int(y));
    org_kde_kwin_fake_input_button(globals.input, kLeftButton, WL_POINTER_BUTTON_STATE_PRESSED);
    org_kde_kwin_fake_input_button(globals.input, kLeftButton, WL_POINTER_BUTTON_STATE_RELEASED);
    done = wl_display_roundtrip(display) >= 0;
    org_kde_kwin_fake_input_destroy(globals.input);
  }
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return done;
}

}  // namespace vitrine::testing
