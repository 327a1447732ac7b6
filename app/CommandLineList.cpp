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
#include "inventory/WindowParents.h"
#include "platform/qt/ShownText.h"

namespace vitrine {

namespace {

using Format = CommandLineRequest::Format;

bool Holds(const std::string& text, const QString& part) {
  return QString::fromStdString(text).contains(part, Qt::CaseInsensitive);
}

// Identities are read, all at once, only where a filter needs them.
bool Matches(const WindowTree& tree, WindowTree::Row row, const CommandLineRequest::Filter& filter) {
  if (filter.name && !Holds(tree[row].title, *filter.name)) return false;
  if (filter.className && !Holds(tree.Identity(row).className, *filter.className)) return false;
  if (filter.pid && tree.Identity(row).pid != filter.pid) return false;
  return true;
}

// A handle as the command line reads it back.
std::string HandleWord(HWND handle) { return "0x" + HandleHex(handle); }

// A window as the command line reads it back: by the desktop's name for it
// where it has one ("{1a2b3c4d}"), else by its handle.
std::string WindowWord(WindowHierarchy& windows, HWND handle) {
  std::string name = windows.HandleName(handle);
  return name.empty() ? HandleWord(handle) : name;
}

// ListedWindowObject's, with the window named as WindowWord names it.
QJsonObject NamedWindowObject(QJsonObject object, WindowHierarchy& windows, HWND handle) {
  if (const std::string name = windows.HandleName(handle); !name.empty()) {
    object.insert(QStringLiteral("handle"), QString::fromStdString(name));
  }
  return object;
}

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
  const WindowTree tree = WindowTreeBuilder(*windows).BuildWindowTree(0, TreeOptions{});
  const WindowTree::Row row = tree.RowOf(window);
  const int depth = row != WindowTree::kNoRow ? tree[row].depth : -1;
  const std::unordered_map<HWND, HWND> parents = WindowParents(*windows, 0);
  const auto parent = parents.find(window);
  const WindowDetails details = desktop.Windows().ReadDetails(window);
  return NamedWindowObject(ListedWindowObject(desktop, window, parent != parents.end() ? parent->second : 0, depth,
                                              windows->IsWindowVisible(window), details.title, details.identity),
                           *windows, window);
}

int RunListRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors) {
  const std::unique_ptr<WindowHierarchy> windows = desktop.Windows().CaptureHierarchy(0);
  const WindowTree tree = WindowTreeBuilder(*windows, [&desktop](const std::vector<HWND>& listed) {
                            return desktop.Windows().ReadIdentities(listed);
                          }).BuildWindowTree(0, request.options);
  std::vector<WindowTree::Row> rows;
  rows.reserve(tree.Count());
  for (WindowTree::Row row = 0; tree.Valid(row); ++row) {
    if (Matches(tree, row, request.filter)) rows.push_back(row);
  }

  const bool json = request.format == Format::Json;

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
    for (const WindowTree::Row row : rows) {
      const WindowRow& window = tree[row];
      array.append(NamedWindowObject(ListedWindowObject(desktop, window.handle, parentOf(window.handle), window.depth,
                                                        window.shown, window.title, tree.Identity(row)),
                                     *windows, window.handle));
    }
    text = QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
  } else {
    for (const WindowTree::Row row : rows) {
      const WindowRow& window = tree[row];
      if (request.format == Format::Tsv) {
        const HWND parent = parentOf(window.handle);
        text += WindowWord(*windows, window.handle) + '\t' + (parent == 0 ? std::string("0") : HandleWord(parent)) +
                '\t' + std::to_string(window.depth) + '\t' + (window.shown ? "1" : "0") + '\t' + Shown(window.title) +
                '\n';
      } else {
        text.append(static_cast<std::size_t>(window.depth) * 2, ' ');
        text += Shown(window.caption) + '\n';
      }
    }
  }
  const int written = WriteStandardOutput(text, errors);
  if (written != kExitSuccess) return written;
  // As search tools do: a filter that matched nothing fails the run.
  return request.filter.Any() && rows.empty() ? kExitFailure : kExitSuccess;
}

}  // namespace vitrine
