// --list: the main window's tree as text for people and scripts.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/CommandLineRun.h"
#include "inventory/HandleText.h"
#include "inventory/MyRecordObj.h"
#include "inventory/WindowParents.h"
#include "platform/qt/ShownText.h"
#include "platform/tree/TreeNodes.h"

namespace vitrine {

namespace {

using Format = CommandLineRequest::Format;

// One node of the tree, in the tree's order.
struct ListedRow {
  HWND handle = 0;
  int depth = 0;
  std::string title;
  std::string caption;
  WindowIdentity identity;  // read only where a filter or the format needs it
};

// The tree's nodes depth first, without recursion: any nesting works.
std::vector<ListedRow> Rows(const TreeNodes& tree) {
  std::vector<ListedRow> rows;
  TreeNodes::NodeId node = tree.FirstRoot();
  while (node != TreeNodes::kNone) {
    const auto* record = dynamic_cast<const MyRecordObj*>(tree.Data(node));
    rows.push_back(ListedRow{.handle = record != nullptr ? record->Handle : 0,
                             .depth = tree.Level(node),
                             .title = record != nullptr ? record->Title : std::string(),
                             .caption = tree.Caption(node),
                             .identity = {}});
    if (tree.FirstChild(node) != TreeNodes::kNone) {
      node = tree.FirstChild(node);
      continue;
    }
    while (node != TreeNodes::kNone && tree.NextSibling(node) == TreeNodes::kNone) node = tree.Parent(node);
    if (node != TreeNodes::kNone) node = tree.NextSibling(node);
  }
  return rows;
}

bool Holds(const std::string& text, const QString& part) {
  return QString::fromStdString(text).contains(part, Qt::CaseInsensitive);
}

bool Matches(const ListedRow& row, const CommandLineRequest::Filter& filter) {
  if (filter.name && !Holds(row.title, *filter.name)) return false;
  if (filter.className && !Holds(row.identity.className, *filter.className)) return false;
  if (filter.pid && row.identity.pid != filter.pid) return false;
  return true;
}

// A handle as the command line reads it back.
std::string HandleWord(HWND handle) { return "0x" + HandleHex(handle); }

QJsonValue HandleValue(HWND handle) {
  return handle == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(HandleWord(handle)));
}

std::string Shown(const std::string& text) { return ShownText(text).toStdString(); }

}  // namespace

QJsonObject ListedWindowObject(Desktop& desktop, HWND window, HWND parent, int depth, bool mapped,
                               const std::string& title, const WindowIdentity& identity) {
  // Read now: the snapshot holds no geometry, and only the rows shown need
  // it.
  const WindowDetails details = desktop.Windows().ReadDetails(window);
  QJsonObject object;
  object.insert(QStringLiteral("handle"), HandleValue(window));
  object.insert(QStringLiteral("parent"), HandleValue(parent));
  if (depth >= 0) object.insert(QStringLiteral("depth"), depth);
  object.insert(QStringLiteral("mapped"), mapped);
  object.insert(QStringLiteral("title"), QString::fromStdString(title));
  object.insert(QStringLiteral("class"), QString::fromStdString(identity.className));
  object.insert(QStringLiteral("instance"), QString::fromStdString(identity.instance));
  object.insert(QStringLiteral("pid"),
                identity.pid ? QJsonValue(static_cast<qint64>(*identity.pid)) : QJsonValue(QJsonValue::Null));
  if (details.exists) {
    object.insert(QStringLiteral("geometry"), QJsonObject{{QStringLiteral("x"), details.rootX},
                                                          {QStringLiteral("y"), details.rootY},
                                                          {QStringLiteral("width"), details.width},
                                                          {QStringLiteral("height"), details.height}});
  } else {
    // Gone since the tree was read.
    object.insert(QStringLiteral("geometry"), QJsonValue(QJsonValue::Null));
  }
  object.insert(QStringLiteral("frame"), HandleValue(details.frame));
  return object;
}

QJsonObject InfoWindowObject(Desktop& desktop, HWND window) {
  const std::unique_ptr<WindowHierarchy> windows = desktop.Windows().CaptureHierarchy(0);
  TreeNodes tree;
  WindowTreeBuilder(*windows, tree).BuildWindowTree(0, TreeOptions{});
  int depth = -1;
  for (const ListedRow& row : Rows(tree)) {
    if (row.handle == window) depth = row.depth;
  }
  const std::unordered_map<HWND, HWND> parents = WindowParents(*windows, 0);
  const auto parent = parents.find(window);
  const WindowDetails details = desktop.Windows().ReadDetails(window);
  return ListedWindowObject(desktop, window, parent != parents.end() ? parent->second : 0, depth,
                            windows->IsWindowVisible(window), details.title, details.identity);
}

int RunListRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors) {
  const std::unique_ptr<WindowHierarchy> windows = desktop.Windows().CaptureHierarchy(0);
  TreeNodes tree;
  WindowTreeBuilder builder(*windows, tree);
  builder.BuildWindowTree(0, request.options);
  std::vector<ListedRow> rows = Rows(tree);

  const bool json = request.format == Format::Json;
  if (request.filter.className || request.filter.pid || json) {
    std::vector<HWND> handles;
    handles.reserve(rows.size());
    for (const ListedRow& row : rows) handles.push_back(row.handle);
    const std::vector<WindowIdentity> identities = desktop.Windows().ReadIdentities(handles);
    for (std::size_t i = 0; i < rows.size() && i < identities.size(); ++i) rows[i].identity = identities[i];
  }
  std::erase_if(rows, [&request](const ListedRow& row) { return !Matches(row, request.filter); });

  // The tree puts a child of an unlisted window under the row before it;
  // scripts are told the window's own parent.
  std::unordered_map<HWND, HWND> parents;
  if (request.format != Format::Tree) parents = WindowParents(*windows, 0);
  const auto parentOf = [&parents](HWND handle) {
    const auto it = parents.find(handle);
    return it != parents.end() ? it->second : 0;
  };

  std::string text;
  if (json) {
    QJsonArray array;
    for (const ListedRow& row : rows) {
      array.append(ListedWindowObject(desktop, row.handle, parentOf(row.handle), row.depth,
                                      windows->IsWindowVisible(row.handle), row.title, row.identity));
    }
    text = QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
  } else {
    for (const ListedRow& row : rows) {
      if (request.format == Format::Tsv) {
        const HWND parent = parentOf(row.handle);
        text += HandleWord(row.handle) + '\t' + (parent == 0 ? std::string("0") : HandleWord(parent)) + '\t' +
                std::to_string(row.depth) + '\t' + (windows->IsWindowVisible(row.handle) ? "1" : "0") + '\t' +
                Shown(row.title) + '\n';
      } else {
        text.append(static_cast<std::size_t>(row.depth) * 2, ' ');
        text += Shown(row.caption) + '\n';
      }
    }
  }
  const int written = WriteStandardOutput(text, errors);
  if (written != kExitSuccess) return written;
  // As search tools do: a filter that matched nothing fails the run.
  return request.filter.Any() && rows.empty() ? kExitFailure : kExitSuccess;
}

}  // namespace vitrine
