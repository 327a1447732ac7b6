#include "inventory/WindowEventText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace vitrine {
namespace {

// An event at 1234 ms after the origin, about window 0x400003 titled "xlogo".
WindowEvent Base(WindowEventKind kind) {
  WindowEvent e;
  e.kind = kind;
  e.receivedMs = 11234;
  e.serial = 18;
  e.eventWindow = 0x400003;
  e.window = 0x400003;
  e.caption = "xlogo";
  return e;
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

template <typename Unit>
std::vector<std::uint8_t> UnitBytes(std::initializer_list<Unit> units) {
  std::vector<std::uint8_t> bytes(units.size() * sizeof(Unit));
  std::memcpy(bytes.data(), std::data(units), bytes.size());
  return bytes;
}

PropertyValue Value(std::uint32_t typeAtom, std::string type, std::uint8_t format, std::vector<std::uint8_t> bytes,
                    std::uint64_t fullBytes, std::vector<std::string> atomNames = {}) {
  PropertyValue v;
  v.typeAtom = typeAtom;
  v.type = std::move(type);
  v.format = format;
  v.bytes = std::move(bytes);
  v.atomNames = std::move(atomNames);
  v.fullBytes = fullBytes;
  return v;
}

struct LineCase {
  const char* name;
  std::function<void(WindowEvent&)> make;
  WindowEventKind kind;
  const char* line;  // what follows the stamp, handle and caption
};

void PrintTo(const LineCase& row, std::ostream* os) { *os << row.name; }

const std::string kHead = "    1234 ms  0x400003 \"xlogo\"  ";

const LineCase kLines[] = {
    {"Create",
     [](WindowEvent& e) {
       e.eventWindow = e.parent = 0x400001;
       e.x = -5, e.y = 7, e.width = 100, e.height = 50, e.borderWidth = 1;
     },
     WindowEventKind::kCreate,
     "CreateNotify event, serial 18, synthetic NO, window 0x400001, parent 0x400001, window 0x400003, (-5,7), "
     "width 100, height 50, border_width 1, override NO"},
    {"Destroy", [](WindowEvent&) {}, WindowEventKind::kDestroy,
     "DestroyNotify event, serial 18, synthetic NO, window 0x400003, event 0x400003, window 0x400003"},
    {"MapOverrideRedirect", [](WindowEvent& e) { e.overrideRedirect = true; }, WindowEventKind::kMap,
     "MapNotify event, serial 18, synthetic NO, window 0x400003, event 0x400003, window 0x400003, override YES"},
    {"UnmapSynthetic",
     [](WindowEvent& e) {
       e.synthetic = true;
       e.fromConfigure = true;
     },
     WindowEventKind::kUnmap,
     "UnmapNotify event, serial 18, synthetic YES, window 0x400003, event 0x400003, window 0x400003, "
     "from_configure YES"},
    {"ConfigureTellsPlaceSizeAndStacking",
     [](WindowEvent& e) {
       e.eventWindow = 0x1e7;
       e.x = 10, e.y = 20, e.width = 300, e.height = 200, e.above = 0x600007;
     },
     WindowEventKind::kConfigure,
     "ConfigureNotify event, serial 18, synthetic NO, window 0x1e7, event 0x1e7, window 0x400003, (10,20), "
     "width 300, height 200, border_width 0, above 0x600007, override NO"},
    {"Reparent",
     [](WindowEvent& e) {
       e.parent = 0x200005;
       e.x = 4, e.y = 22;
     },
     WindowEventKind::kReparent,
     "ReparentNotify event, serial 18, synthetic NO, window 0x400003, event 0x400003, window 0x400003, "
     "parent 0x200005, (4,22), override NO"},
    {"Gravity", [](WindowEvent& e) { e.x = 1, e.y = 2; }, WindowEventKind::kGravity,
     "GravityNotify event, serial 18, synthetic NO, window 0x400003, event 0x400003, window 0x400003, (1,2)"},
    {"Circulate", [](WindowEvent& e) { e.onTop = true; }, WindowEventKind::kCirculate,
     "CirculateNotify event, serial 18, synthetic NO, window 0x400003, event 0x400003, window 0x400003, "
     "place PlaceOnTop"},
    {"PropertyTextValue",
     [](WindowEvent& e) {
       e.atom = 0x166, e.atomName = "FOO", e.time = 2667444;
       e.value = Value(31, "STRING", 8, Bytes("bar"), 3);
     },
     WindowEventKind::kProperty,
     "PropertyNotify event, serial 18, synthetic NO, window 0x400003, atom 0x166 (FOO), time 2667444, "
     "state PropertyNewValue, type STRING, format 8, value \"bar\""},
    {"PropertyDeleted", [](WindowEvent& e) { e.atom = 0x166, e.atomName = "FOO", e.time = 5, e.state = 1; },
     WindowEventKind::kProperty,
     "PropertyNotify event, serial 18, synthetic NO, window 0x400003, atom 0x166 (FOO), time 5, "
     "state PropertyDelete"},
    {"PropertyGoneBeforeItWasRead", [](WindowEvent& e) { e.atom = 0x166, e.atomName = "FOO"; },
     WindowEventKind::kProperty,
     "PropertyNotify event, serial 18, synthetic NO, window 0x400003, atom 0x166 (FOO), time 0, "
     "state PropertyNewValue, value gone"},
    {"PropertyTextListLatin1",
     [](WindowEvent& e) {
       e.atom = 67, e.atomName = "WM_CLASS";
       e.value = Value(31, "STRING", 8, Bytes(std::string("xlogo\0XLogo\xe9\0", 13)), 13);
     },
     WindowEventKind::kProperty,
     "PropertyNotify event, serial 18, synthetic NO, window 0x400003, atom 0x43 (WM_CLASS), time 0, "
     "state PropertyNewValue, type STRING, format 8, value \"xlogo\", \"XLogo\xc3\xa9\""},
    {"PropertyHostileTextCannotBreakTheLine",
     [](WindowEvent& e) {
       e.atom = 39, e.atomName = "WM_NAME\n";
       e.value = Value(0x120, "UTF8_STRING", 8, Bytes("a\nb\"c\\\xff\x1b[2J\xc2\x85"), 13);
     },
     WindowEventKind::kProperty,
     "PropertyNotify event, serial 18, synthetic NO, window 0x400003, atom 0x27 (WM_NAME\xEF\xBF\xBD), time 0, "
     "state PropertyNewValue, type UTF8_STRING, format 8, value "
     "\"a\xEF\xBF\xBD"
     "b\\\"c\\\\\xEF\xBF\xBD\xEF\xBF\xBD[2J\xEF\xBF\xBD\""},
    {"PropertyAtomsByName",
     [](WindowEvent& e) {
       e.atom = 0x150, e.atomName = "_NET_WM_STATE";
       e.value = Value(4, "ATOM", 32, UnitBytes<std::uint32_t>({0x151, 0x999}), 8, {"_NET_WM_STATE_ABOVE", ""});
     },
     WindowEventKind::kProperty,
     "PropertyNotify event, serial 18, synthetic NO, window 0x400003, atom 0x150 (_NET_WM_STATE), time 0, "
     "state PropertyNewValue, type ATOM, format 32, value _NET_WM_STATE_ABOVE, ?"},
    {"PropertySignedAndCutNumbers",
     [](WindowEvent& e) {
       e.atom = 0x170, e.atomName = "N";
       e.value = Value(19, "INTEGER", 32, UnitBytes<std::int32_t>({-1, 2147483647}), 400000);
     },
     WindowEventKind::kProperty,
     "PropertyNotify event, serial 18, synthetic NO, window 0x400003, atom 0x170 (N), time 0, "
     "state PropertyNewValue, type INTEGER, format 32, value -1, 2147483647, ... (400000 bytes)"},
    {"PropertyCardinals16",
     [](WindowEvent& e) {
       e.atom = 0x170, e.atomName = "N";
       e.value = Value(6, "CARDINAL", 16, UnitBytes<std::uint16_t>({65535, 3}), 4);
     },
     WindowEventKind::kProperty,
     "PropertyNotify event, serial 18, synthetic NO, window 0x400003, atom 0x170 (N), time 0, "
     "state PropertyNewValue, type CARDINAL, format 16, value 65535, 3"},
    {"PropertyWindowsAsHandles",
     [](WindowEvent& e) {
       e.atom = 0x171, e.atomName = "WM_TRANSIENT_FOR";
       e.value = Value(33, "WINDOW", 32, UnitBytes<std::uint32_t>({0x1e00003}), 4);
     },
     WindowEventKind::kProperty,
     "PropertyNotify event, serial 18, synthetic NO, window 0x400003, atom 0x171 (WM_TRANSIENT_FOR), time 0, "
     "state PropertyNewValue, type WINDOW, format 32, value 0x1e00003"},
    {"PropertyOtherTypeAsHexWithUnnamedAtoms",
     [](WindowEvent& e) {
       e.atom = 0x172;
       e.value = Value(0x173, "", 8, std::vector<std::uint8_t>{0x00, 0xab, 0x10}, 3);
     },
     WindowEventKind::kProperty,
     "PropertyNotify event, serial 18, synthetic NO, window 0x400003, atom 0x172 (?), time 0, "
     "state PropertyNewValue, type 0x173, format 8, value 0x00ab10"},
    {"FocusOutOfRangeCodes",
     [](WindowEvent& e) {
       e.mode = 9;
       e.detail = 200;
     },
     WindowEventKind::kFocusOut, "FocusOut event, serial 18, synthetic NO, window 0x400003, mode ?, detail ?"},
    {"FocusIn",
     [](WindowEvent& e) {
       e.mode = 0;
       e.detail = 3;
     },
     WindowEventKind::kFocusIn,
     "FocusIn event, serial 18, synthetic NO, window 0x400003, mode NotifyNormal, detail NotifyNonlinear"},
    {"Visibility", [](WindowEvent& e) { e.state = 2; }, WindowEventKind::kVisibility,
     "VisibilityNotify event, serial 18, synthetic NO, window 0x400003, state VisibilityFullyObscured"},
    {"Expose", [](WindowEvent& e) { e.width = 178, e.height = 10, e.y = 168, e.count = 3; }, WindowEventKind::kExpose,
     "Expose event, serial 18, synthetic NO, window 0x400003, (0,168), width 178, height 10, count 3"},
    {"Enter",
     [](WindowEvent& e) {
       e.root = 0x1e7, e.time = 99, e.x = 5, e.y = 6, e.rootX = 105, e.rootY = 206, e.detail = 3;
       e.sameScreen = true, e.buttons = 0x100;
     },
     WindowEventKind::kEnter,
     "EnterNotify event, serial 18, synthetic NO, window 0x400003, root 0x1e7, subw 0x0, time 99, (5,6), "
     "root:(105,206), mode NotifyNormal, detail NotifyNonlinear, same_screen YES, focus NO, state 256"},
    {"ClientMessageProtocols",
     [](WindowEvent& e) {
       e.synthetic = true, e.atom = 0x12d, e.atomName = "WM_PROTOCOLS", e.format = 32;
       e.dataAtomName = "WM_DELETE_WINDOW";
       const std::uint32_t longs[5] = {0x12e, 7, 0, 0, 0xffffffff};
       std::memcpy(e.data.data(), longs, sizeof longs);
     },
     WindowEventKind::kClientMessage,
     "ClientMessage event, serial 18, synthetic YES, window 0x400003, message_type 0x12d (WM_PROTOCOLS), "
     "format 32, message WM_DELETE_WINDOW, data 302, 7, 0, 0, 4294967295"},
    {"ClientMessageBytes",
     [](WindowEvent& e) {
       e.atom = 0x200, e.atomName = "X", e.format = 8;
       e.data[0] = 0xff;
     },
     WindowEventKind::kClientMessage,
     "ClientMessage event, serial 18, synthetic NO, window 0x400003, message_type 0x200 (X), format 8, "
     "data 0xff00000000000000000000000000000000000000"},
    {"EndedByDestruction", [](WindowEvent& e) { e.ended = WatchEnd::kDestroyed; }, WindowEventKind::kEnded,
     "the window was destroyed: watch ended"},
    {"EndedForAMissingWindow", [](WindowEvent& e) { e.ended = WatchEnd::kMissing; }, WindowEventKind::kEnded,
     "no such window: watch ended"},
};

class WindowEventLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(WindowEventLineTest, IsOneLineInTheEventToolsWords) {
  WindowEvent e = Base(GetParam().kind);
  GetParam().make(e);
  const std::string line = WindowEventLine(e, 10000);
  EXPECT_EQ(line, kHead + GetParam().line);
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowEventLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(WindowEventLine, HostileCaptionsAndStampsStayOnTheirLine) {
  WindowEvent e = Base(WindowEventKind::kMap);
  static constexpr char kCaption[] = "evil\r\n    0 ms  0x1 \"fake\"\0rest";
  e.caption = std::string(kCaption, sizeof kCaption - 1);
  e.receivedMs = 5;
  e.window = 0xffffffff;
  // Before the origin (a clock that stepped back) it still prints.
  const std::string line = WindowEventLine(e, 10);
  EXPECT_EQ(
      line.rfind("      -5 ms  0xffffffff \"evil\xEF\xBF\xBD\xEF\xBF\xBD    0 ms  0x1 \\\"fake\\\"\"  MapNotify", 0),
      0u)
      << line;
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(WindowEventGroup, EachKindFallsInItsFilter) {
  const std::pair<WindowEventKind, EventGroup> kinds[] = {
      {WindowEventKind::kCreate, EventGroup::kStructure},
      {WindowEventKind::kCirculate, EventGroup::kStructure},
      {WindowEventKind::kProperty, EventGroup::kProperty},
      {WindowEventKind::kFocusOut, EventGroup::kFocus},
      {WindowEventKind::kVisibility, EventGroup::kVisibility},
      {WindowEventKind::kExpose, EventGroup::kExpose},
      {WindowEventKind::kLeave, EventGroup::kCrossing},
      {WindowEventKind::kClientMessage, EventGroup::kClientMessage},
      {WindowEventKind::kEnded, EventGroup::kWatch},
  };
  for (const auto& [kind, group] : kinds) EXPECT_EQ(GroupOf(kind), group) << static_cast<int>(kind);
}

}  // namespace
}  // namespace vitrine
