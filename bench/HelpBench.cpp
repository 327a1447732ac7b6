// The help viewer on a help file with N contents and N index entries
// (100,000 and 400,000), beside the floor of Qt holding as many rows: a
// tree and a list filled in one insertion each with the same names,
// measured in the same run. The help file is read by the reader process as
// the program reads it. Every viewer is checked: as many rows in its
// contents and index as the file holds, the last one where it belongs.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QListWidget>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/CheckedRun.h"
#include "platform/htmlhelp/HelpViewer.h"
#include "tests/support/ChmWriter.h"

namespace vitrine {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "help_bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

std::string Name(long i) { return "Entry " + std::to_string(i); }

// The help file of `entries` entries, written once a size.
std::string HelpFile(long entries) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vitrine-help-bench-" + std::to_string(getpid()) + "-" + std::to_string(entries) + ".chm"))
                               .string();
  if (std::filesystem::exists(path)) return path;
  std::string list = "<UL>\n";
  for (long i = 0; i < entries; ++i) {
    list += R"(<LI><OBJECT type="text/sitemap"><param name="Name" value=")" + Name(i) +
            R"("><param name="Local" value="a.html"></OBJECT>)" + "\n";
  }
  list += "</UL>\n";
  testing::WriteChm(path, {{"/#SYSTEM", testing::SystemFile("/toc.hhc", "/index.hhk", "a.html", "Bench")},
                           {"/a.html", "<html><body>A page</body></html>"},
                           {"/toc.hhc", list},
                           {"/index.hhk", list}});
  return path;
}

void BM_QtRows(benchmark::State& state) {
  App();
  const long entries = state.range(0);
  for (auto _ : state) {
    QTreeWidget tree;
    QListWidget list;
    QList<QTreeWidgetItem*> items;
    QStringList names;
    for (long i = 0; i < entries; ++i) {
      auto* item = new QTreeWidgetItem();
      item->setText(0, QString::fromStdString(Name(i)));
      items.append(item);
      names.append(QString::fromStdString(Name(i)));
    }
    tree.addTopLevelItems(items);
    list.addItems(names);
    if (tree.topLevelItemCount() != entries || list.count() != entries) bench::Fail(state, "rows missing");
  }
}

void BM_HelpViewer(benchmark::State& state) {
  App();
  const long entries = state.range(0);
  const std::string file = HelpFile(entries);
  for (auto _ : state) {
    HelpViewer viewer(ChmFile::Open(file, VITRINE_HELP_READER), QString::fromStdString(file));
    const auto* contents = viewer.findChild<QTreeWidget*>(QStringLiteral("HelpContents"));
    const auto* index = viewer.findChild<QListWidget*>(QStringLiteral("HelpIndex"));
    if (contents == nullptr || index == nullptr) {
      bench::Fail(state, "the help file was not read");
      break;
    }
    const QString last = QString::fromStdString(Name(entries - 1));
    if (contents->topLevelItemCount() != entries || index->count() != entries ||
        contents->topLevelItem(static_cast<int>(entries - 1))->text(0) != last ||
        index->item(static_cast<int>(entries - 1))->text() != last) {
      bench::Fail(state, "the viewer holds other rows than the file");
    }
  }
  std::filesystem::remove(file);
}

BENCHMARK(BM_QtRows)->Arg(100000)->Arg(400000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpViewer)->Arg(100000)->Arg(400000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vitrine

int main(int argc, char** argv) { return vitrine::bench::RunCheckedBenchmarks(argc, argv); }
