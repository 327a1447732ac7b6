// Titles in COMPOUND_TEXT, as older programs (xterm, Motif and Xt ones) set
// them: each written by Xlib's own conversion in a UTF-8 locale, which
// picks a character set for each run of the title, and read back by the
// real program's `--list` and by xprop.
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "inventory/HandleText.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/TestClient.h"

// Last: Xlib's macros (None, Success, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vitrine {
namespace {

using testing::TestClient;

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// A client of Xlib's that sets WM_NAME in COMPOUND_TEXT, converted from
// UTF-8 in C.UTF-8 (the locale every Debian system has); the test's own
// locale is as it was afterwards.
class XlibTitler {
 public:
  XlibTitler() : display_(XOpenDisplay(nullptr)) {}
  bool Ok() const { return display_ != nullptr; }

  // The property's bytes as Xlib made them; empty when it could not.
  std::string SetTitle(Window window, const std::string& utf8) {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    std::string bytes;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && XSupportsLocale()) {
      XTextProperty property{};
      char* list[] = {const_cast<char*>(utf8.c_str())};
      if (XmbTextListToTextProperty(display_.get(), list, 1, XCompoundTextStyle, &property) == Success) {
        XSetWMName(display_.get(), window, &property);
        bytes.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        XFree(property.value);
      }
    }
    std::setlocale(LC_CTYPE, before.c_str());
    XSync(display_.get(), False);
    return bytes;
  }

 private:
  std::unique_ptr<Display, DisplayCloser> display_;
};

// What xprop, in a UTF-8 locale, says the window's WM_NAME is: its type and
// its text.
std::pair<std::string, std::string> XpropName(xcb_window_t window) {
  const testing::CapturedRun run =
      testing::RunCapturing("/usr/bin/env", {"LC_ALL=C.UTF-8", "xprop", "-id", std::to_string(window), "WM_NAME"});
  // WM_NAME(COMPOUND_TEXT) = "text"
  const std::size_t open = run.out.find('(');
  const std::size_t close = run.out.find(')');
  const std::size_t first = run.out.find('"');
  const std::size_t last = run.out.rfind('"');
  if (run.status != 0 || open == std::string::npos || close < open || first == last) return {};
  return {run.out.substr(open + 1, close - open - 1), run.out.substr(first + 1, last - first - 1)};
}

// The titles `vitrine --list --format=tsv` gives, by handle.
std::map<std::string, std::string> ListedTitles() {
  const testing::CapturedRun run = testing::RunCapturing(VITRINE_PROGRAM, {"--list", "--format=tsv"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> titles;
  std::istringstream in(run.out);
  for (std::string row; std::getline(in, row);) {
    const std::size_t tab = row.find('\t');
    const std::size_t lastTab = row.rfind('\t');
    if (tab != std::string::npos) titles[row.substr(0, tab)] = row.substr(lastTab + 1);
  }
  return titles;
}

TEST(ProgramTitles, CompoundTextInEveryCharacterSetIsListedAsXpropReadsIt) {
  struct Case {
    const char* set;
    const char* title;
  };
  const Case cases[] = {
      {"ISO 8859-7", "xterm αβγ"},
      {"ISO 8859-5", "Жук и ёж"},
      {"ISO 8859-2 and 8859-1 in turn", "Łódź café"},
      {"ISO 8859-3", "Ħamrun Ċirkewwa"},
      {"ISO 8859-4", "Ābeļi Ŗ"},
      {"ISO 8859-9", "Ağrı ş"},
      {"ISO 8859-13", "„quoted“"},
      {"ISO 8859-14", "ẁŵ Cymraeg"},
      {"ISO 8859-15", "€ 5"},
      {"JIS X 0208", "日本語のタイトル"},
      {"KS C 5601", "한국어 제목"},
      {"GB 2312 and JIS X 0208", "简体中文"},
      {"JIS X 0201 katakana", "ｱｲｳ ﾀｲﾄﾙ"},
      {"UTF-8 segment (Hebrew, Thai, beyond the BMP)", "שלום ฉัน 𝄞"},
      {"all at once", "αЖ日한€ｱ ok"},
  };
  TestClient client;
  ASSERT_TRUE(client.Ok());
  XlibTitler titler;
  ASSERT_TRUE(titler.Ok());
  std::vector<xcb_window_t> windows;
  for (const Case& c : cases) {
    const xcb_window_t window = client.Create({.width = 120, .height = 40, .managed = true});
    ASSERT_TRUE(client.Sync());  // made before the other connection names it
    const std::string bytes = titler.SetTitle(window, c.title);
    ASSERT_FALSE(bytes.empty()) << c.set << ": Xlib could not convert the title";
    windows.push_back(window);
    ASSERT_TRUE(client.MapManaged(window)) << c.set;
  }
  ASSERT_TRUE(client.SyncWithWindowManager());
  const std::map<std::string, std::string> listed = ListedTitles();
  for (std::size_t k = 0; k < windows.size(); ++k) {
    SCOPED_TRACE(cases[k].set);
    const auto [type, xprop] = XpropName(windows[k]);
    EXPECT_EQ(type, "COMPOUND_TEXT");
    EXPECT_EQ(xprop, cases[k].title);
    const auto it = listed.find("0x" + HandleHex(windows[k]));
    ASSERT_NE(it, listed.end()) << "not listed";
    EXPECT_EQ(it->second, xprop);
  }
}

}  // namespace
}  // namespace vitrine
