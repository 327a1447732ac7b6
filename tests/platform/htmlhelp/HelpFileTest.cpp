// The help file as outside input: where it is looked for, and files that
// are damaged or hostile. Each reaches the viewer through the real engine
// module; a file that cannot be read is the viewer's notice and the
// program goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/htmlhelp/ChmFile.h"
#include "platform/htmlhelp/HtmlHelp.h"
#include "platform/htmlhelp/PageBounds.h"
#include "platform/htmlhelp/SiteMap.h"
#include "platform/module/Module.h"
#include "tests/support/ChmWriter.h"
#include "tests/support/OpenerProbe.h"
#include "tests/support/WindowsFixture.h"

namespace vitrine {
namespace {

namespace fs = std::filesystem;

const std::string kAppDir = VITRINE_APP_DIR;
const std::string kHelpFile = kAppDir + "/Vitrine.chm";
const std::string kReader = kAppDir + "/" + kChmReader;

std::string Bytes(const std::string& path) {
  std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string SiteMapItem(const std::string& name, const std::string& local = {}) {
  std::string entry = R"(<LI><OBJECT type="text/sitemap"><param name="Name" value=")" + name + "\">";
  if (!local.empty()) entry += R"(<param name="Local" value=")" + local + "\">";
  return entry + "</OBJECT>\n";
}

// A help file of one page with the given contents and index files.
void WriteHelp(const fs::path& path, const std::string& contents, const std::string& index) {
  ASSERT_TRUE(testing::WriteChm(path, {{"/#SYSTEM", testing::SystemFile("/toc.hhc", "/index.hhk", "a.html", "Hostile")},
                                       {"/a.html", "<html><body>A page</body></html>"},
                                       {"/toc.hhc", contents},
                                       {"/index.hhk", index}}));
}

class HelpFileTest : public testing::WindowsFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WindowsFixture::SetUp());
    folder_ = fs::temp_directory_path() / ("vitrine-helpfile-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String("HelpViewer")) delete w;
    }
    fs::remove_all(folder_);
    WindowsFixture::TearDown();
  }

  // The engine's entry point, from the module in `folder`.
  HtmlHelpProc Entry(const std::string& folder) {
    modules_.push_back(LoadLibraryFrom({folder}, kHtmlHelpModule));
    if (!modules_.back()) return nullptr;
    return reinterpret_cast<HtmlHelpProc>(modules_.back()->GetProcAddress(kHtmlHelpEntry));
  }

  // The viewer the engine opened for `file`, before it has read the file.
  static QWidget* Opening(HtmlHelpProc entry, const std::string& file) {
    const HWND window = entry(0, file.c_str(), HH_DISPLAY_TOC, 0);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String("HelpViewer") && static_cast<HWND>(w->winId()) == window) return w;
    }
    return nullptr;
  }
  // The viewer once it has read the file: it shows itself then.
  static QWidget* Open(HtmlHelpProc entry, const std::string& file) {
    QWidget* viewer = Opening(entry, file);
    // At the latest when the reader ran out of time, with the notice.
    const int bound = static_cast<int>(std::chrono::milliseconds(ChmReading::kTime).count()) + 5000;
    if (viewer == nullptr || !QTest::qWaitFor([viewer] { return viewer->isVisible(); }, bound)) return nullptr;
    return viewer;
  }

  static bool ShowsNotice(QWidget* viewer) {
    return viewer != nullptr && viewer->findChild<QLabel*>(QStringLiteral("HelpFileMissing")) != nullptr &&
           viewer->findChild<QTreeWidget*>() == nullptr;
  }

  fs::path folder_;
  std::vector<std::unique_ptr<Module>> modules_;
};

// The program installed without its help file: a help file wherever else
// it lies is never read, whatever the current folder is.
TEST_F(HelpFileTest, AHelpFileOutsideTheProgramsFoldersIsTheMissingFileNotice) {
  // The module and its reader in a folder of their own, with no help file;
  // this test program's folder has none either.
  const fs::path installed = folder_ / "lib";
  fs::create_directories(installed);
  fs::copy_file(kAppDir + "/" + kHtmlHelpModule, installed / kHtmlHelpModule);
  fs::copy_file(kReader, installed / kChmReader, fs::copy_options::overwrite_existing);
  ASSERT_FALSE(fs::exists(fs::path(VITRINE_TEST_DIR) / "Vitrine.chm"));
  const HtmlHelpProc entry = Entry(installed.string());
  ASSERT_NE(entry, nullptr);

  const fs::path work = folder_ / "work";
  fs::create_directories(work / "help");
  fs::copy_file(kHelpFile, work / "Vitrine.chm");
  fs::copy_file(kHelpFile, work / "help" / "Vitrine.chm");
  // /tmp, where any user may put one; left as found when it was there.
  const fs::path shared = "/tmp/Vitrine.chm";
  const int planted = open(shared.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (planted >= 0) {
    const std::string bytes = Bytes(kHelpFile);
    ASSERT_EQ(write(planted, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(planted);
  }
  const fs::path saved = fs::current_path();
  struct Case {
    fs::path current;
    const char* file;
  };
  for (const Case& c : {Case{work, "Vitrine.chm"}, Case{work, "help/Vitrine.chm"}, Case{"/tmp", "Vitrine.chm"}}) {
    SCOPED_TRACE(c.current.string() + " " + c.file);
    fs::current_path(c.current);
    QWidget* viewer = Open(entry, c.file);
    ASSERT_TRUE(ShowsNotice(viewer));
    EXPECT_EQ(viewer->findChild<QLabel*>()->text(),
              QStringLiteral("The help file \"%1\" cannot be opened.").arg(QString::fromUtf8(c.file)));
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Help"));
    delete viewer;
  }
  fs::current_path(saved);
  if (planted >= 0) fs::remove(shared);
  // Beside the module it is found.
  fs::copy_file(kHelpFile, installed / "Vitrine.chm");
  QWidget* viewer = Open(entry, "Vitrine.chm");
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Vitrine Help"));
}

// Files the reader cannot read in full: the viewer's notice, and this
// program goes on.
TEST_F(HelpFileTest, ADamagedFileIsTheNoticeAndTheProgramGoesOn) {
  const std::string built = Bytes(kHelpFile);
  // The content section of the reset table's directory entry, which
  // follows its name: one that does not exist, and chmlib's fault on it
  // ended the program.
  const std::string resetTable = "InstanceData/ResetTable";
  const std::size_t section = built.find(resetTable);
  ASSERT_NE(section, std::string::npos);
  std::string faulting = built;
  faulting[section + resetTable.size()] = '\x02';
  Put(folder_ / "faulting.chm", faulting);
  // Cut inside its directory.
  Put(folder_ / "cut.chm", built.substr(0, 200));
  Put(folder_ / "empty.chm", "");
  Put(folder_ / "text.chm", "not a help file\n");
  ASSERT_EQ(mkfifo((folder_ / "fifo.chm").c_str(), 0600), 0);
  fs::create_directories(folder_ / "folder.chm");

  const HtmlHelpProc entry = Entry(kAppDir);
  ASSERT_NE(entry, nullptr);
  for (const char* name : {"faulting.chm", "cut.chm", "empty.chm", "text.chm", "fifo.chm", "folder.chm"}) {
    SCOPED_TRACE(name);
    const std::string path = (folder_ / name).string();
    EXPECT_FALSE(ChmFile::Open(path, kReader));
    EXPECT_TRUE(ShowsNotice(Open(entry, path)));
  }
  // Without its reader no file can be read.
  EXPECT_FALSE(ChmFile::Open(kHelpFile, (folder_ / "no-reader").string()));
  // The undamaged file still opens.
  QWidget* viewer = Open(entry, kHelpFile);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Vitrine Help"));
}

int Depth(const QTreeWidgetItem* item) {
  int depth = 0;
  for (; item != nullptr; item = item->parent()) ++depth;
  return depth;
}

TEST_F(HelpFileTest, DeepAndLongContentsAreShownInFull) {
  const HtmlHelpProc entry = Entry(kAppDir);
  ASSERT_NE(entry, nullptr);

  // 100,000 levels, one entry on each: the entries beyond the deepest
  // level kept stay on it.
  constexpr int kLevels = 100000;
  std::string deep = "<UL>";
  for (int i = 0; i < kLevels; ++i) deep += SiteMapItem("L" + std::to_string(i)) + "<UL>";
  for (int i = 0; i <= kLevels; ++i) deep += "</UL>";
  WriteHelp(folder_ / "deep.chm", deep, "");
  QWidget* viewer = Open(entry, (folder_ / "deep.chm").string());
  ASSERT_NE(viewer, nullptr);
  auto* contents = viewer->findChild<QTreeWidget*>(QStringLiteral("HelpContents"));
  ASSERT_NE(contents, nullptr);
  ASSERT_EQ(contents->topLevelItemCount(), 1);
  // Down the one-child chain to the deepest level but one.
  QTreeWidgetItem* item = nullptr;
  for (QTreeWidgetItem* next = contents->topLevelItem(0); next != nullptr;
       next = next->childCount() == 1 ? next->child(0) : nullptr) {
    item = next;
  }
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Depth(item), kMaxSiteMapDepth - 1);
  ASSERT_EQ(item->childCount(), kLevels - (kMaxSiteMapDepth - 1));
  EXPECT_EQ(item->child(item->childCount() - 1)->text(0), QStringLiteral("L%1").arg(kLevels - 1));
  delete viewer;

  // 400,000 entries in the contents and in the index.
  constexpr int kEntries = 400000;
  std::string list = "<UL>";
  for (int i = 0; i < kEntries; ++i) list += SiteMapItem("E" + std::to_string(i), "a.html#" + std::to_string(i));
  list += "</UL>";
  WriteHelp(folder_ / "long.chm", list, list);
  viewer = Open(entry, (folder_ / "long.chm").string());
  ASSERT_NE(viewer, nullptr);
  contents = viewer->findChild<QTreeWidget*>(QStringLiteral("HelpContents"));
  auto* index = viewer->findChild<QListWidget*>(QStringLiteral("HelpIndex"));
  ASSERT_NE(contents, nullptr);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(contents->topLevelItemCount(), kEntries);
  ASSERT_EQ(index->count(), kEntries);
  for (const int i : {0, kEntries / 2, kEntries - 1}) {
    EXPECT_EQ(contents->topLevelItem(i)->text(0), QStringLiteral("E%1").arg(i));
    EXPECT_EQ(contents->topLevelItem(i)->data(0, Qt::UserRole).toString(), QStringLiteral("a.html#%1").arg(i));
    EXPECT_EQ(index->item(i)->text(), QStringLiteral("E%1").arg(i));
    EXPECT_EQ(index->item(i)->data(Qt::UserRole).toString(), QStringLiteral("a.html#%1").arg(i));
  }
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string Nested(const std::string& open, const std::string& close, int levels) {
  return "<html><body>" + Repeated(open, levels) + "Inside" + Repeated(close, levels) + "</body></html>";
}

struct PageCase {
  const char* name;
  std::string page;
  const char* notice;  // what the notice says, null when the page is shown
};

// A page is laid out only within its bounds: past them, the notice takes
// its place at once, and the viewer stays usable.
TEST_F(HelpFileTest, APageBeyondItsBoundsIsANoticeInItsPlace) {
  const HtmlHelpProc entry = Entry(kAppDir);
  ASSERT_NE(entry, nullptr);
  const PageCase cases[] = {
      {"NestedThirtyThousandDeep", Nested("<div>", "</div>", 30000), "nested more than 256 levels deep"},
      {"ListsNestedPastTheBound", Nested("<ul><li>", "</ul>", kMaxPageDepth), "nested more than 256 levels deep"},
      {"TablesNestedPastTheBound", Nested("<table><tr><td>", "</td></tr></table>", kMaxPageTableDepth + 1),
       "tables are nested more than 8 levels deep"},
      {"LargerThanTheBound", "<html><body><p>" + std::string(kMaxPageBytes, 'x') + "</p></body></html>",
       "larger than 1048576 bytes"},
      {"MorePicturesThanTheBound", Repeated("<img src=\"p.png\">", kMaxPagePictures + 1), "more than 1000 pictures"},
      {"MoreElementsThanTheBound", Repeated("<b>x</b>", kMaxPageElements + 1), "more than 20000 elements"},
      // Within the bounds, as deep as they allow, and flat runs of
      // elements that end the one before.
      {"NestedAtTheBound", Nested("<div>", "</div>", kMaxPageDepth - 2), nullptr},
      {"TablesAtTheBound", Nested("<table><tr><td>", "</td></tr></table>", kMaxPageTableDepth), nullptr},
      {"ParagraphsAndItemsLeftOpen", "<ul>" + Repeated("<li><p>x", 5000) + "Inside</ul>", nullptr},
      {"ACommentFullOfTags", "<!-- " + Repeated("<div>", 30000) + " -->Inside", nullptr},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder_ / (std::string(c.name) + ".chm");
    ASSERT_TRUE(testing::WriteChm(
        file, {{"/#SYSTEM", testing::SystemFile("", "", "a.html", "Pages")}, {"/a.html", c.page}, {"/p.png", ""}}));
    QWidget* viewer = Open(entry, file.string());
    ASSERT_NE(viewer, nullptr);
    auto* page = viewer->findChild<QTextBrowser*>(QStringLiteral("HelpPage"));
    ASSERT_NE(page, nullptr);
    const QString text = page->toPlainText();
    if (c.notice != nullptr) {
      EXPECT_TRUE(text.startsWith(QStringLiteral("Page not shown"))) << text.left(200).toStdString();
      EXPECT_TRUE(text.contains(QLatin1String(c.notice))) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("/a.html")));
    } else {
      EXPECT_TRUE(text.contains(QStringLiteral("Inside"))) << text.left(200).toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("Page not shown")));
    }
    delete viewer;
  }
}

// The parent of the process `pid`, from /proc.
pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // "pid (name) state ppid ...": the name may hold anything but ends at the
  // last ")".
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 1));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// This process's children.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (ParentOf(pid) == getpid()) children.push_back(pid);
  }
  return children;
}

// The reader is waited for by the event loop: while it is stopped the
// program answers the user, and the viewer shows itself once the reader
// goes on and is done; a viewer closed meanwhile ends its reader.
TEST_F(HelpFileTest, TheWindowAnswersWhileTheReaderIsStopped) {
  // The module with a reader that stops itself before it is the real one.
  const fs::path installed = folder_ / "lib";
  fs::create_directories(installed);
  fs::copy_file(kAppDir + "/" + kHtmlHelpModule, installed / kHtmlHelpModule);
  Put(installed / kChmReader, "#!/bin/sh\nkill -STOP $$\nexec '" + kReader + "'\n");
  fs::permissions(installed / kChmReader, fs::perms::owner_all);
  const HtmlHelpProc entry = Entry(installed.string());
  ASSERT_NE(entry, nullptr);

  for (const bool goOn : {true, false}) {
    SCOPED_TRACE(goOn ? "the reader goes on" : "the viewer goes first");
    const std::vector<pid_t> before = Children();
    QWidget* viewer = Opening(entry, kHelpFile);
    ASSERT_NE(viewer, nullptr);
    pid_t reader = 0;
    for (const pid_t child : Children()) {
      if (std::find(before.begin(), before.end(), child) == before.end()) reader = child;
    }
    ASSERT_NE(reader, 0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(reader), &info, WSTOPPED | WNOWAIT), 0);
    ASSERT_EQ(info.si_code, CLD_STOPPED);
    EXPECT_FALSE(viewer->isVisible());

    // A click of the user's through the server, answered while the reader
    // is stopped.
    const bool ticked = form_->Visible->isChecked();
    ASSERT_TRUE(ClickOn(*form_->Visible));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->Visible->isChecked() != ticked; }));
    EXPECT_EQ(ParentOf(reader), getpid());
    EXPECT_FALSE(viewer->isVisible());

    if (goOn) {
      ASSERT_EQ(kill(reader, SIGCONT), 0);
      ASSERT_TRUE(QTest::qWaitFor([viewer] { return viewer->isVisible(); }));
      EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Vitrine Help"));
      EXPECT_FALSE(ShowsNotice(viewer));
    }
    delete viewer;
    // Reaped by then, whether it ended by itself or was ended.
    EXPECT_EQ(kill(reader, 0), -1);
    EXPECT_EQ(errno, ESRCH);
  }
}

TEST(SiteMapEntities, TextFullOfAmpersandsIsDecodedAsWritten) {
  // 4 M "&" in one value, none of them an entity, then entities that are.
  const std::string ampersands(4u << 20, '&');
  const std::vector<SiteMapEntry> entries =
      ParseSiteMap(R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value=")" + ampersands +
                   R"(&amp;&#59;&lt"><param name="Local" value="&&;&amp"></OBJECT></UL>)");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, ampersands + "&;&lt");
  EXPECT_EQ(entries[0].local, "&&;&amp");
}

// The desktop's opener, started while a help file is shown, holds no
// descriptor of the program's: the help file's least of all.
TEST_F(HelpFileTest, TheOpenerStartedBesideTheViewerGetsNoDescriptorOfOurs) {
  const HtmlHelpProc entry = Entry(kAppDir);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(Open(entry, kHelpFile), nullptr);
  testing::OpenerProbe probe(VITRINE_OPENER_PROBE);
  probe.Release();
  ASSERT_EQ(ShellExecuteA(0, "open", "https://vitrine.example.org", nullptr, nullptr, SW_SHOW), kShellExecuteOk);
  EXPECT_EQ(probe.Next().descriptors, "0 1 2");
}

}  // namespace
}  // namespace vitrine
