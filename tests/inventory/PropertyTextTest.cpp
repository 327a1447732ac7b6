// A window's properties as text: the xprop layout, whose expected lines are
// what xprop printed for the same values on a real server (in a UTF-8
// locale), and the decoding the Window Details rows show, hostile values
// among them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "inventory/PropertyDecoding.h"
#include "inventory/XpropText.h"

namespace vitrine {
namespace {

constexpr std::uint32_t kAtom = 4;
constexpr std::uint32_t kString = 31;

WindowProperty Bytes(const char* name, const char* type, std::string bytes) {
  WindowProperty p;
  p.nameText = name;
  p.typeText = type;
  p.type = std::string(type) == "STRING" ? kString : 1000;
  p.format = 8;
  p.fullBytes = bytes.size();
  p.bytes = std::move(bytes);
  return p;
}

WindowProperty Values(const char* name, const char* type, int format, const std::vector<std::uint32_t>& values,
                      std::vector<std::string> atomNames = {}) {
  WindowProperty p;
  p.nameText = name;
  p.typeText = type;
  p.type = std::string(type) == "ATOM" ? kAtom : 1000;
  p.format = format;
  for (const std::uint32_t v : values) {
    if (format == 32) {
      p.bytes.append(reinterpret_cast<const char*>(&v), 4);
    } else if (format == 16) {
      const auto s = static_cast<std::uint16_t>(v);
      p.bytes.append(reinterpret_cast<const char*>(&s), 2);
    } else {
      p.bytes.push_back(static_cast<char>(v));
    }
  }
  p.fullBytes = p.bytes.size();
  p.atomNames = std::move(atomNames);
  return p;
}

WindowProperty Texts(const char* name, std::string bytes, std::vector<std::string> texts) {
  WindowProperty p = Bytes(name, "COMPOUND_TEXT", std::move(bytes));
  p.texts = std::move(texts);
  return p;
}

struct XpropCase {
  const char* what;
  WindowProperty property;
  const char* expected;
};

TEST(XpropText, EachFormAsXpropPrintsIt) {
  const XpropCase cases[] = {
      {"a list of strings", Bytes("A", "STRING", std::string("one\0two\0", 8)), "A(STRING) = \"one\", \"two\"\n"},
      {"no null at the end", Bytes("A", "STRING", std::string("one\0two", 7)), "A(STRING) = \"one\", \"two\"\n"},
      {"a null after the last null", Bytes("A", "STRING", std::string("one\0\0", 5)), "A(STRING) = \"one\", \"\"\n"},
      {"an empty string", Bytes("A", "STRING", ""), "A(STRING) = \n"},
      {"escapes", Bytes("A", "STRING", "a\"b\\c\n\t\x01\x7f"), "A(STRING) = \"a\\\"b\\\\c\\n\\t\\001\\177\"\n"},
      {"Latin-1 in octal", Bytes("A", "STRING", "caf\xe9"), "A(STRING) = \"caf\\351\"\n"},
      {"valid UTF-8 as it is", Bytes("A", "UTF8_STRING", "x\n\t\xc3\xa9\"\\"),
       "A(UTF8_STRING) = \"x\\n\\t\xc3\xa9\\\"\\\\\"\n"},
      {"a UTF-8 list", Bytes("A", "UTF8_STRING", std::string("a\0b", 3)), "A(UTF8_STRING) = \"a\", \"b\"\n"},
      {"a forbidden byte", Bytes("A", "UTF8_STRING", "x\n\x01\x7f\xc3\xa9\xff"),
       "A(UTF8_STRING) = <Invalid UTF-8 string: Forbidden value> \"x\\n\\001\\177\\303\\251\\377\"\n"},
      {"an overlong form", Bytes("A", "UTF8_STRING", "a\xc0\xaf"),
       "A(UTF8_STRING) = <Invalid UTF-8 string: Overlong encoding> \"a\\300\\257\"\n"},
      {"a stray tail", Bytes("A", "UTF8_STRING", "a\x80"),
       "A(UTF8_STRING) = <Invalid UTF-8 string: Tail too long> \"a\\200\"\n"},
      {"a name in compound text", Texts("WM_NAME", "abc\x1b-A\xe9", {"abc\xc3\xa9"}),
       "WM_NAME(COMPOUND_TEXT) = \"abc\xc3\xa9\"\n"},
      {"a name with controls", Bytes("WM_ICON_NAME", "UTF8_STRING", "h\xc3\xa9llo\nx"),
       "WM_ICON_NAME(UTF8_STRING) = \"h\xc3\xa9llo\\012x\"\n"},
      {"a Latin-1 name: no quote escaped", Bytes("WM_NAME", "STRING", "caf\xe9\"\\\t\r\x7f"),
       "WM_NAME(STRING) = \"caf\xc3\xa9\"\\\\011\\015\\177\"\n"},
      {"compound text of another property in hex", Texts("A", "abc\x1b-A\xe9", {"abc\xc3\xa9"}),
       "A(COMPOUND_TEXT) = 0x61, 0x62, 0x63, 0x1b, 0x2d, 0x41, 0xe9\n"},
      {"a command", Bytes("WM_COMMAND", "STRING", std::string("a b\0c\0", 6)),
       "WM_COMMAND(STRING) = { \"a b\", \"c\" }\n"},
      {"a command in UTF-8 escaped all the same", Bytes("WM_COMMAND", "UTF8_STRING", std::string("\xc3\xa9\0", 3)),
       "WM_COMMAND(UTF8_STRING) = { \"\\303\\251\" }\n"},
      {"cardinals", Values("A", "CARDINAL", 32, {1, 2, 4294967295u}), "A(CARDINAL) = 1, 2, 4294967295\n"},
      {"8-bit cardinals", Values("A", "CARDINAL", 8, {1, 255}), "A(CARDINAL) = 1, 255\n"},
      {"no cardinal", Values("A", "CARDINAL", 32, {}), "A(CARDINAL) = \n"},
      {"16-bit integers", Values("A", "INTEGER", 16, {0xffff, 1}), "A(INTEGER) = -1, 1\n"},
      {"integers", Values("A", "INTEGER", 32, {0xffffffffu, 5}), "A(INTEGER) = -1, 5\n"},
      {"atoms, known or not", Values("A", "ATOM", 32, {1, 31, 0, 99999}, {"PRIMARY", "STRING", "", ""}),
       "A(ATOM) = PRIMARY, STRING, undefined atom # 0x0, undefined atom # 0x1869f\n"},
      {"no atom", Values("A", "ATOM", 32, {}), "A(ATOM) = \n"},
      {"windows", Values("A", "WINDOW", 32, {0x123, 0x456, 0}), "A(WINDOW): window id # 0x123, 0x456, 0x0\n"},
      {"no window", Values("A", "WINDOW", 32, {}), "A(WINDOW): window id # \n"},
      {"a pixmap", Values("A", "PIXMAP", 32, {0x123}), "A(PIXMAP): pixmap id # 0x123\n"},
      {"a visual", Values("A", "VISUALID", 32, {0x21}), "A(VISUALID): visual id # 0x21\n"},
      {"8-bit values of an unknown type", Values("A", "FOO", 8, {1, 2, 0xff}), "A(FOO) = 0x1, 0x2, 0xff\n"},
      {"16-bit values of an unknown type", Values("A", "FOO", 16, {0x201, 0x403}), "A(FOO) = 0x201, 0x403\n"},
      {"32-bit values of an unknown type", Values("A", "BOOL", 32, {1, 0xdeadbeef}), "A(BOOL) = 0x1, 0xdeadbeef\n"},
      {"Motif's hints as numbers", Values("_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", 32, {2, 0, 0, 0, 0}),
       "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0\n"},
      {"protocols", Values("WM_PROTOCOLS", "ATOM", 32, {7, 8}, {"WM_DELETE_WINDOW", "WM_TAKE_FOCUS"}),
       "WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW, WM_TAKE_FOCUS\n"},
      {"protocols of another type", Values("WM_PROTOCOLS", "CARDINAL", 32, {1, 2}, {"PRIMARY", "SECONDARY"}),
       "WM_PROTOCOLS(CARDINAL): protocols  PRIMARY, SECONDARY\n"},
      {"a string of 32-bit values", Values("A", "STRING", 32, {0x41424344}),
       "A(STRING): Type mismatch: assumed size 8 bits, actual size 32 bits.\n"},
      {"atoms of 8 bits", Values("A", "ATOM", 8, {1, 2}),
       "A(ATOM): Type mismatch: assumed size 32 bits, actual size 8 bits.\n"},
      {"windows of 16 bits", Values("A", "WINDOW", 16, {1, 2}),
       "A(WINDOW): Type mismatch: assumed size 32 bits, actual size 16 bits.\n"},
      {"a name of cardinals", Values("WM_NAME", "CARDINAL", 32, {1, 2}),
       "WM_NAME(CARDINAL): Type mismatch: assumed size 8 bits, actual size 32 bits.\n"},
      {"hints of bytes", Values("WM_HINTS", "WM_HINTS", 8, {1, 2}),
       "WM_HINTS(WM_HINTS): Type mismatch: assumed size 32 bits, actual size 8 bits.\n"},
      {"every hint", Values("WM_HINTS", "WM_HINTS", 32, {0x1ff, 0, 3, 0x11, 0x22, 5, 6, 0x33, 0x44}),
       "WM_HINTS(WM_HINTS):\n"
       "\t\tClient accepts input or input focus: False\n"
       "\t\tInitial state is Iconic State.\n"
       "\t\tbitmap id # to use for icon: 0x11\n"
       "\t\tbitmap id # of mask for icon: 0x33\n"
       "\t\twindow id # to use for icon: 0x22\n"
       "\t\tstarting position for icon: 5, 6\n"
       "\t\twindow id # of group leader: 0x44\n"
       "\t\tThe urgency hint bit is set\n"},
      {"hints cut short", Values("WM_HINTS", "WM_HINTS", 32, {7, 1, 7}),
       "WM_HINTS(WM_HINTS):\n"
       "\t\tClient accepts input or input focus: True\n"
       "\t\tInitial state is .\n"
       "\t\tbitmap id # to use for icon: <field not available>\n"},
      {"no hint", Values("WM_HINTS", "WM_HINTS", 32, {}), "WM_HINTS(WM_HINTS):\n"},
      {"hints of another type", Values("WM_HINTS", "CARDINAL", 32, {1, 1}),
       "WM_HINTS(CARDINAL):\n\t\tClient accepts input or input focus: True\n"},
      {"every size hint",
       Values("WM_NORMAL_HINTS", "WM_SIZE_HINTS", 32,
              {0x3ff, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 10}),
       "WM_NORMAL_HINTS(WM_SIZE_HINTS):\n"
       "\t\tuser specified location: 1, 2\n"
       "\t\tprogram specified location: 1, 2\n"
       "\t\tuser specified size: 3 by 4\n"
       "\t\tprogram specified size: 3 by 4\n"
       "\t\tprogram specified minimum size: 5 by 6\n"
       "\t\tprogram specified maximum size: 7 by 8\n"
       "\t\tprogram specified resize increment: 9 by 10\n"
       "\t\tprogram specified minimum aspect ratio: 11/12\n"
       "\t\tprogram specified maximum aspect ratio: 13/14\n"
       "\t\tprogram specified base size: 15 by 16\n"
       "\t\twindow gravity: Static\n"},
      {"signed aspects",
       Values("WM_NORMAL_HINTS", "WM_SIZE_HINTS", 32, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xffffffffu, 2, 3, 0}),
       "WM_NORMAL_HINTS(WM_SIZE_HINTS):\n"
       "\t\tprogram specified minimum aspect ratio: -1/2\n"
       "\t\tprogram specified maximum aspect ratio: 3/0\n"},
      {"size hints cut short", Values("A", "WM_SIZE_HINTS", 32, {0x100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}),
       "A(WM_SIZE_HINTS):\n\t\tprogram specified base size: <field not available> by <field not available>\n"},
      {"an unnamed gravity",
       Values("WM_NORMAL_HINTS", "WM_SIZE_HINTS", 32, {0x200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11}),
       "WM_NORMAL_HINTS(WM_SIZE_HINTS):\n\t\twindow gravity: \n"},
      {"a window manager state", Values("WM_STATE", "WM_STATE", 32, {3, 0x55}),
       "WM_STATE(WM_STATE):\n\t\twindow state: Iconic\n\t\ticon window: 0x55\n"},
      {"a state cut short", Values("WM_STATE", "WM_STATE", 32, {7}),
       "WM_STATE(WM_STATE):\n\t\twindow state: \n\t\ticon window: <field not available>\n"},
      {"icon sizes", Values("WM_ICON_SIZE", "WM_ICON_SIZE", 32, {1, 2, 3, 4, 5, 6}),
       "WM_ICON_SIZE(WM_ICON_SIZE):\n"
       "\t\tminimum icon size: 1 by 2\n"
       "\t\tmaximum icon size: 3 by 4\n"
       "\t\tincremental size change: 5 by 6\n"},
      {"icons without their drawing",
       Values("_NET_WM_ICON", "CARDINAL", 32, {2, 2, 0xffff0000u, 0x8000ff00u, 0xff, 0xffffffffu, 1, 1, 0xff123456u}),
       "_NET_WM_ICON(CARDINAL) = \tIcon (2 x 2):\n\n\tIcon (1 x 1):\n\n\n"},
  };
  for (const XpropCase& c : cases) EXPECT_EQ(XpropText(c.property), c.expected) << c.what;
}

TEST(XpropText, HostileValuesGiveTextAndNoFault) {
  struct Case {
    const char* what;
    WindowProperty property;
    const char* expected;
  };
  WindowProperty odd = Values("A", "CARDINAL", 32, {1, 2});
  odd.bytes.resize(6);
  odd.fullBytes = 6;
  WindowProperty odd16 = Values("A", "CARDINAL", 16, {1, 2});
  odd16.bytes.resize(3);
  odd16.fullBytes = 3;
  WindowProperty cut = Values("A", "CARDINAL", 32, {1});
  cut.fullBytes = 3000000;
  const Case cases[] = {
      {"a part of a value at the end", odd, "A(CARDINAL) = 1\n"},
      {"a byte of a 16-bit value", odd16, "A(CARDINAL) = 1\n"},
      {"an icon larger than its pixels", Values("_NET_WM_ICON", "CARDINAL", 32, {3, 3, 1, 2}),
       "_NET_WM_ICON(CARDINAL) = \n"},
      {"an icon whose size overflows", Values("_NET_WM_ICON", "CARDINAL", 32, {0x10000, 0x10000, 1, 2}),
       "_NET_WM_ICON(CARDINAL) = \n"},
      {"an icon of no pixels, then one", Values("_NET_WM_ICON", "CARDINAL", 32, {0, 5, 1, 1, 7}),
       "_NET_WM_ICON(CARDINAL) = \n"},
      {"a value cut at the bound", cut, "A(CARDINAL) = 1\n\t(cut: 4 of 3000000 bytes read)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(XpropText(c.property), c.expected) << c.what;
}

TEST(XpropText, AListIsItsPropertiesInOrder) {
  WindowPropertyList list;
  list.properties = {Bytes("WM_NAME", "STRING", "t"), Values("_NET_WM_PID", "CARDINAL", 32, {42})};
  EXPECT_EQ(XpropText(list), "WM_NAME(STRING) = \"t\"\n_NET_WM_PID(CARDINAL) = 42\n");
}

TEST(PropertyDecoding, ValuesByType) {
  struct Case {
    const char* what;
    WindowProperty property;
    std::string value;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"Latin-1 as text", Bytes("A", "STRING", "caf\xe9"), "caf\xc3\xa9", {}},
      {"a list quoted", Bytes("WM_CLASS", "STRING", std::string("xterm\0XTerm\0", 12)), "\"xterm\", \"XTerm\"", {}},
      // Controls stay: the view shows them as the tree does a title's.
      {"UTF-8 with controls", Bytes("A", "UTF8_STRING", "a\nb"), "a\nb", {}},
      {"UTF-8 with a broken byte", Bytes("A", "UTF8_STRING", "a\xff"), "a\xef\xbf\xbd", {}},
      {"compound text as the window system read it", Texts("A", "abc\x1b-A\xe9", {"abc\xc3\xa9"}), "abc\xc3\xa9", {}},
      {"atoms", Values("A", "ATOM", 32, {1, 9}, {"PRIMARY", ""}), "PRIMARY, undefined atom 0x9", {}},
      {"states, one a field",
       Values("_NET_WM_STATE", "ATOM", 32, {1, 2}, {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"}),
       "_NET_WM_STATE_ABOVE, _NET_WM_STATE_STICKY",
       {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"}},
      {"a window type",
       Values("_NET_WM_WINDOW_TYPE", "ATOM", 32, {1}, {"_NET_WM_WINDOW_TYPE_DIALOG"}),
       "_NET_WM_WINDOW_TYPE_DIALOG",
       {"_NET_WM_WINDOW_TYPE_DIALOG"}},
      {"protocols",
       Values("WM_PROTOCOLS", "ATOM", 32, {1}, {"WM_DELETE_WINDOW"}),
       "WM_DELETE_WINDOW",
       {"WM_DELETE_WINDOW"}},
      {"cardinals", Values("A", "CARDINAL", 16, {1, 65535}), "1, 65535", {}},
      {"integers", Values("A", "INTEGER", 8, {0xff, 3}), "-1, 3", {}},
      {"windows", Values("A", "WINDOW", 32, {0x400003, 0}), "0x400003, 0x0", {}},
      {"hints",
       Values("WM_HINTS", "WM_HINTS", 32, {3, 1, 1}),
       "Client accepts input or input focus: True; Initial state is Normal State.",
       {"Client accepts input or input focus: True", "Initial state is Normal State."}},
      {"hints claiming fields they lack",
       Values("WM_HINTS", "WM_HINTS", 32, {0x7f, 1}),
       "Client accepts input or input focus: True; Initial state is Don't Care State.; bitmap id # to use for icon: "
       "<field not available>; bitmap id # of mask for icon: <field not available>; window id # to use for icon: "
       "<field not available>; starting position for icon: <field not available>, <field not available>; window id "
       "# of group leader: <field not available>",
       {"Client accepts input or input focus: True", "Initial state is Don't Care State.",
        "bitmap id # to use for icon: <field not available>", "bitmap id # of mask for icon: <field not available>",
        "window id # to use for icon: <field not available>",
        "starting position for icon: <field not available>, <field not available>",
        "window id # of group leader: <field not available>"}},
      {"size hints",
       Values("WM_NORMAL_HINTS", "WM_SIZE_HINTS", 32, {0x10, 0, 0, 0, 0, 10, 17}),
       "program specified minimum size: 10 by 17",
       {"program specified minimum size: 10 by 17"}},
      {"Motif's hints",
       Values("_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", 32, {7, 0x24, 0x0a, 2, 0}),
       "functions: move, close; decorations: border, title; input mode: system modal",
       {"functions: move, close", "decorations: border, title", "input mode: system modal"}},
      {"Motif's hints cut short",
       Values("_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS", 32, {15}),
       "no hints set",
       {"no hints set"}},
      {"unknown bytes with their length", Values("A", "FOO", 8, {1, 0xab}), "2 bytes: 0x1, 0xab", {}},
      {"atoms of the wrong format as numbers", Values("A", "ATOM", 8, {1}), "1 byte: 0x1", {}},
  };
  for (const Case& c : cases) {
    const DecodedProperty d = DecodeProperty(c.property);
    EXPECT_EQ(d.value, c.value) << c.what;
    EXPECT_EQ(d.fields, c.fields) << c.what;
    EXPECT_FALSE(d.cut) << c.what;
  }
}

TEST(PropertyDecoding, WindowsAndIconsAreTheirOwn) {
  const DecodedProperty windows = DecodeProperty(Values("WM_CLIENT_LEADER", "WINDOW", 32, {0x400003, 0x55}));
  EXPECT_EQ(windows.windows, (std::vector<HWND>{0x400003, 0x55}));

  const DecodedProperty icons = DecodeProperty(
      Values("_NET_WM_ICON", "CARDINAL", 32, {2, 1, 0xffff0000u, 0x8000ff00u, 1, 1, 0xff123456u, 9, 9, 1}));
  EXPECT_EQ(icons.value, "2 icons: 2 x 1, 1 x 1");
  ASSERT_EQ(icons.icons.size(), 2u);
  EXPECT_EQ(icons.icons[0].Width(), 2);
  EXPECT_EQ(icons.icons[0].Height(), 1);
  EXPECT_EQ(icons.icons[0].Pixel(0, 0), 0xffff0000u);
  EXPECT_EQ(icons.icons[0].Pixel(1, 0), 0x8000ff00u);
  EXPECT_EQ(icons.icons[1].Pixel(0, 0), 0xff123456u);
}

TEST(PropertyDecoding, AHugeValueIsShownCutWithItsLength) {
  WindowProperty text = Bytes("A", "UTF8_STRING", std::string(1024 * 1024, 'x'));
  text.fullBytes = 5u * 1024 * 1024;
  WindowProperty numbers = Values("A", "CARDINAL", 32, std::vector<std::uint32_t>(200000, 7));
  WindowProperty bytes = Values("A", "FOO", 8, std::vector<std::uint32_t>(300000, 0xab));
  for (const WindowProperty& p : {text, numbers, bytes}) {
    const DecodedProperty d = DecodeProperty(p);
    EXPECT_TRUE(d.cut) << p.typeText;
    EXPECT_EQ(d.fullBytes, p.fullBytes) << p.typeText;
    EXPECT_LT(d.value.size(), 2000u) << p.typeText;
  }
  EXPECT_EQ(DecodeProperty(bytes).value.substr(0, 20), "300000 bytes: 0xab, ");
}

}  // namespace
}  // namespace vitrine
