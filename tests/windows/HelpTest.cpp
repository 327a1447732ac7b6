// Help: the router, the engine module loaded from the installation folders,
// and the viewer on the real help file built with the program.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/htmlhelp/ChmFile.h"
#include "platform/htmlhelp/SiteMap.h"
#include "platform/module/Module.h"
#include "platform/qt/Application.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/WindowsFixture.h"
#include "windows/HelpRouter.h"

namespace vitrine {
namespace {

const std::string kAppDir = VITRINE_APP_DIR;
const std::string kHelpFile = kAppDir + "/Vitrine.chm";
const std::string kReader = kAppDir + "/" + kChmReader;

// ---- the sitemap reader ----

struct SiteMapCase {
  const char* name;
  const char* text;
  // Entries as "name=local", children indented by two spaces per level.
  std::vector<std::string> expected;
};

void Flatten(const std::vector<SiteMapEntry>& entries, int depth, std::vector<std::string>& out) {
  for (const SiteMapEntry& e : entries) {
    out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + e.name + "=" + e.local);
    Flatten(e.children, depth + 1, out);
  }
}

class SiteMapTest : public ::testing::TestWithParam<SiteMapCase> {};

TEST_P(SiteMapTest, ReadsNamesPagesAndNesting) {
  std::vector<std::string> got;
  Flatten(ParseSiteMap(GetParam().text), 0, got);
  EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    SiteMap, SiteMapTest,
    ::testing::Values(
        SiteMapCase{
            "NestedLists",
            R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="A"><param name="Local" value="a.html">
                       </OBJECT><UL><LI><OBJECT type="text/sitemap"><param name="Name" value="B"><param name="Local"
                       value="b.html"></OBJECT></UL><LI><OBJECT type="text/sitemap"><param name="Name" value="C">
                       </OBJECT></UL>)",
            {"A=a.html", "  B=b.html", "C="}},
        SiteMapCase{"CaseQuotesAndEntities",
                    R"(<ul><li><object TYPE='TEXT/SITEMAP'><PARAM NAME=name VALUE="Fish &amp; chips &#233;&#x41;">
                       <param name='local' value='x.html#top'/></object></ul>)",
                    {"Fish & chips \xC3\xA9"
                     "A=x.html#top"}},
        SiteMapCase{"OtherObjectsAndCommentsArePassedOver",
                    R"(<OBJECT type="text/site properties"><param name="Name" value="no"></OBJECT><!-- <UL><LI>
                       <OBJECT type="text/sitemap"><param name="Name" value="hidden"></OBJECT> --><UL><LI>
                       <OBJECT type="text/sitemap"><param name="Name" value="K"><param name="Local" value="1.html">
                       <param name="Local" value="2.html"></OBJECT></UL>)",
                    {"K=1.html"}},
        SiteMapCase{"MalformedInputGivesWhatCouldBeRead",
                    R"(<UL><LI><OBJECT type="text/sitemap"><param name="Name" value="A"></OBJECT></UL></UL></UL>
                       <UL><UL><LI><OBJECT type="text/sitemap"><param name="Name" value="B"><param name="Local" value="b)",
                    {"A=", "  B=b"}},
        SiteMapCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<SiteMapCase>& param) { return std::string(param.param.name); });

// ---- the real help file ----

TEST(HelpFile, TheBuiltHelpFileDescribesItselfAndHoldsItsPages) {
  const std::unique_ptr<ChmFile> chm = ChmFile::Open(kHelpFile, kReader);
  ASSERT_TRUE(chm) << kHelpFile;
  const ChmFile::Description& d = chm->Describe();
  EXPECT_EQ(d.title, "Vitrine Help");
  EXPECT_EQ(d.defaultTopic, "index.html");
  const std::optional<std::string> contents = chm->Read(d.contentsFile);
  ASSERT_TRUE(contents);
  std::vector<std::string> toc;
  Flatten(ParseSiteMap(*contents), 0, toc);
  ASSERT_GE(toc.size(), 3u);
  EXPECT_EQ(toc[0], "Welcome to Vitrine=index.html");
  // Every page of the contents is in the file.
  for (const std::string& line : toc) {
    const std::string local = line.substr(line.find('=') + 1);
    if (!local.empty()) {
      EXPECT_TRUE(chm->Read("/" + local)) << local;
    }
  }
  ASSERT_TRUE(chm->Read("index.html"));
  EXPECT_NE(chm->Read("/index.html")->find("Welcome to Vitrine"), std::string::npos);
  EXPECT_FALSE(chm->Read("/no-such-page.html"));
  // Not a help file, or none at all.
  EXPECT_FALSE(ChmFile::Open(kAppDir + "/hhctrl.so", kReader));
  EXPECT_FALSE(ChmFile::Open(kAppDir + "/no-such.chm", kReader));
}

TEST(HelpModule, IsLoadedFromTheGivenFoldersOnlyByItsBareName) {
  EXPECT_TRUE(LoadLibraryFrom({kAppDir}, kHtmlHelpModule));
  EXPECT_FALSE(LoadLibraryFrom({kAppDir}, std::string("../app/") + kHtmlHelpModule));
  EXPECT_FALSE(LoadLibraryFrom({kAppDir}, kAppDir + "/" + kHtmlHelpModule));
  // A relative folder would be the current folder's.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(kAppDir);
  EXPECT_FALSE(LoadLibraryFrom({".", ""}, kHtmlHelpModule));
  std::filesystem::current_path(saved);
  const auto module = LoadLibraryFrom({"/nonexistent", kAppDir}, kHtmlHelpModule);
  ASSERT_TRUE(module);
  EXPECT_NE(module->GetProcAddress(kHtmlHelpEntry), nullptr);
  EXPECT_EQ(module->GetProcAddress("NoSuchEntry"), nullptr);
  // The program's own folders: beside the executable (the build tree), and
  // the private module folder of an installation, never a shared one.
  const std::vector<std::string> folders = ProgramFolders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_TRUE(folders[1].starts_with(folders[0] + "/../lib/")) << folders[1];
  EXPECT_TRUE(folders[1].ends_with("/vitrine")) << folders[1];
}

// ---- the router and the viewer ----

// What reached the engine's entry point.
struct EntryCall {
  HWND owner;
  std::string file;
  unsigned command;
};
std::vector<EntryCall> g_calls;
HtmlHelpProc g_realEntry = nullptr;
HWND RecordingEntry(HWND owner, const char* file, unsigned command, std::uintptr_t data) {
  g_calls.push_back({owner, file, command});
  return g_realEntry(owner, file, command, data);
}

QWidget* FindViewer() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("HelpViewer") && w->isVisible()) return w;
  }
  return nullptr;
}

class HelpTest : public testing::WindowsFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WindowsFixture::SetUp());
    g_calls.clear();
    Application().GeneralHelp = [this](const QString& file, std::uint16_t command, std::intptr_t data) {
      general_.push_back(file.toStdString() + " " + std::to_string(command) + " " + std::to_string(data));
      return false;
    };
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String("HelpViewer")) w->close();
    }
    Application().GeneralHelp = [](const QString&, std::uint16_t, std::intptr_t) { return false; };
    WindowsFixture::TearDown();
  }

  // A router over the main window's, with the engine from `folders`.
  std::unique_ptr<THelpRouter> Router(std::vector<std::string> folders) {
    auto router = std::make_unique<THelpRouter>([this, folders] {
      ++loads_;
      HtmlHelpEngine engine;
      engine.module = LoadLibraryFrom(folders, kHtmlHelpModule);
      if (engine.module) {
        g_realEntry = reinterpret_cast<HtmlHelpProc>(engine.module->GetProcAddress(kHtmlHelpEntry));
        if (g_realEntry != nullptr) engine.HtmlHelpA = RecordingEntry;
      }
      return engine;
    });
    router->Helpfile = QStringLiteral("Vitrine.chm");
    return router;
  }

  int loads_ = 0;
  std::vector<std::string> general_;
};

QTextBrowser* PageOf(QWidget& viewer) { return viewer.findChild<QTextBrowser*>(QStringLiteral("HelpPage")); }

// Clicks the first link to `href` on the page shown, where it is drawn.
bool ClickLink(QTextBrowser& page, const QString& href) {
  for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.charFormat().anchorHref() != href) continue;
      QTextCursor cursor(page.document());
      cursor.setPosition(fragment.position() + fragment.length() / 2);
      const QPoint at = page.cursorRect(cursor).center();
      QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, at);
      return true;
    }
  }
  return false;
}

TEST_F(HelpTest, FirstRequestLoadsTheEngineWhichOpensTheContentsAndFollowsLinks) {
  const auto router = Router({kAppDir});
  ShowHelpContents(*router);
  EXPECT_EQ(router->HelpType, htHTMLhelp);
  EXPECT_EQ(loads_, 1);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].owner, 0u);
  EXPECT_EQ(g_calls[0].file, "Vitrine.chm");
  EXPECT_EQ(g_calls[0].command, HH_DISPLAY_TOC);
  EXPECT_TRUE(general_.empty());

  // Shown once the reader has read the file.
  QWidget* viewer = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (viewer = FindViewer()) != nullptr; },
                              static_cast<int>(std::chrono::milliseconds(ChmReading::kTime).count()) + 5000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
  // A window of its own: no owner, not modal; the program stays usable.
  EXPECT_EQ(viewer->parentWidget(), nullptr);
  EXPECT_EQ(viewer->windowHandle()->transientParent(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Vitrine Help"));
  auto* panes = viewer->findChild<QTabWidget*>();
  ASSERT_NE(panes, nullptr);
  EXPECT_EQ(panes->tabText(panes->currentIndex()), QStringLiteral("Contents"));
  auto* contents = viewer->findChild<QTreeWidget*>(QStringLiteral("HelpContents"));
  ASSERT_NE(contents, nullptr);
  ASSERT_EQ(contents->topLevelItemCount(), 4);
  EXPECT_EQ(contents->topLevelItem(0)->text(0), QStringLiteral("Welcome to Vitrine"));
  EXPECT_EQ(contents->topLevelItem(1)->childCount(), 10);

  QTextBrowser* page = PageOf(*viewer);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->toPlainText().startsWith(QStringLiteral("Welcome to Vitrine")));
  // The page's picture is read from the help file.
  const QVariant picture =
      page->document()->resource(QTextDocument::ImageResource, page->source().resolved(QUrl("pictures/vitrine.png")));
  ASSERT_TRUE(picture.canConvert<QImage>());
  EXPECT_EQ(picture.value<QImage>().size(), QSize(256, 192));

  // A link, clicked where it is drawn, leads to its page.
  ASSERT_TRUE(ClickLink(*page, QStringLiteral("tree.html")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->source().path() == QLatin1String("/tree.html"); }));
  EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("Tree options")));
  // So does an entry of the contents.
  QTreeWidgetItem* grab = contents->topLevelItem(1)->child(1);
  ASSERT_EQ(grab->text(0), QStringLiteral("Grabbing a window"));
  QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, contents->visualItemRect(grab).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->source().path() == QLatin1String("/grab.html"); }));

  // A second request: no second load, the same viewer, now on the index.
  EXPECT_TRUE(Application().HelpCommand(HELP_FINDER, 1));
  EXPECT_EQ(loads_, 1);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].command, HH_DISPLAY_INDEX);
  EXPECT_EQ(FindViewer(), viewer);
  EXPECT_EQ(panes->tabText(panes->currentIndex()), QStringLiteral("Index"));
}

// What the user is offered must be findable in the guide: each item of the
// main window's menus and each option `vitrine --help` prints has an entry
// of that name in the contents or the index, on a page that names it.
TEST_F(HelpTest, EveryMenuItemAndCommandLineOptionHasItsEntryOnAPageThatNamesIt) {
  const std::unique_ptr<ChmFile> chm = ChmFile::Open(kHelpFile, kReader);
  ASSERT_TRUE(chm);
  std::vector<SiteMapEntry> entries;
  for (const std::string& file : {chm->Describe().contentsFile, chm->Describe().indexFile}) {
    const std::optional<std::string> text = chm->Read(file);
    ASSERT_TRUE(text) << file;
    // Flattened with a stack of our own: the contents nest.
    std::vector<SiteMapEntry> pending = ParseSiteMap(*text);
    while (!pending.empty()) {
      SiteMapEntry entry = std::move(pending.back());
      pending.pop_back();
      for (SiteMapEntry& child : entry.children) pending.push_back(std::move(child));
      entries.push_back(std::move(entry));
    }
  }
  const auto covered = [&](const QString& name) {
    for (const SiteMapEntry& entry : entries) {
      if (QString::fromStdString(entry.name).compare(name, Qt::CaseInsensitive) != 0 || entry.local.empty()) continue;
      const std::optional<std::string> page = chm->Read(entry.local.substr(0, entry.local.find('#')));
      if (page && QString::fromStdString(*page).contains(name, Qt::CaseInsensitive)) return true;
    }
    return false;
  };

  QStringList items;
  std::vector<const QMenu*> menus{form_->PopupMenu1};
  for (const QAction* action : form_->menuBar()->actions()) {
    if (action->menu() != nullptr) menus.push_back(action->menu());
  }
  while (!menus.empty()) {
    const QMenu* menu = menus.back();
    menus.pop_back();
    for (const QAction* action : menu->actions()) {
      if (action->menu() != nullptr) {
        menus.push_back(action->menu());
      } else if (!action->isSeparator()) {
        // As the guide writes it: no mnemonic mark, no dots of a dialog.
        QString text = action->text().remove(QLatin1Char('&'));
        if (text.endsWith(QLatin1String("..."))) text.chop(3);
        items.append(text);
      }
    }
  }
  ASSERT_GE(items.size(), 20);
  ASSERT_TRUE(items.contains(QStringLiteral("Follow Desktop")));
  for (const QString& item : items) EXPECT_TRUE(covered(item)) << item.toStdString();

  const testing::CapturedRun usage = testing::RunCapturing(VITRINE_PROGRAM, {"--help"});
  ASSERT_EQ(usage.status, 0);
  QStringList options;
  const QRegularExpression option(QStringLiteral("^  (?:-[a-z], )?(--[a-z][a-z-]*)"),
                                  QRegularExpression::MultilineOption);
  for (auto match = option.globalMatch(QString::fromStdString(usage.out)); match.hasNext();) {
    options.append(match.next().captured(1));
  }
  ASSERT_GE(options.size(), 13) << usage.out;
  ASSERT_TRUE(options.contains(QStringLiteral("--format")));
  for (const QString& name : options) EXPECT_TRUE(covered(name)) << name.toStdString();
}

TEST_F(HelpTest, AMissingEngineOrEntryPointLeavesTheRequestToTheGeneralHandling) {
  struct Case {
    const char* what;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"no module", {"/nonexistent"}},
      {"no entry point", {VITRINE_NO_ENTRY_DIR}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    general_.clear();
    loads_ = 0;
    const auto router = Router(c.folders);
    ShowHelpContents(*router);
    EXPECT_EQ(loads_, 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(general_, std::vector<std::string>{"Vitrine.chm 15 0"});
    EXPECT_EQ(FindViewer(), nullptr);
    // Tried again at the next request.
    ShowHelpContents(*router);
    EXPECT_EQ(loads_, 2);
  }
  // The main window's own router looks beside this test program, where
  // there is no engine: the same path, and no message of the program's.
  general_.clear();
  form_->Help1->trigger();
  EXPECT_EQ(form_->HelpRouter1->HelpType, htHTMLhelp);
  EXPECT_EQ(general_, std::vector<std::string>{"Vitrine.chm 15 0"});
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HelpTest, TheHandlerTheRouterReplacedIsAskedFirstAndMayDealWithTheRequest) {
  std::vector<std::string> asked;
  int marker = 0;
  Application().OnHelp = {&marker, [&](std::uint16_t command, std::intptr_t, bool& callHelp) {
                            asked.push_back(std::to_string(command));
                            callHelp = false;
                            return true;
                          }};
  {
    const auto router = Router({kAppDir});
    ShowHelpContents(*router);
    EXPECT_EQ(asked, std::vector<std::string>{"15"});
    EXPECT_EQ(loads_, 0);  // dealt with before the engine was needed
    EXPECT_TRUE(general_.empty());
  }
  // The router puts it back when it goes.
  EXPECT_EQ(Application().OnHelp.object, &marker);
  Application().OnHelp = {};
}

}  // namespace
}  // namespace vitrine
