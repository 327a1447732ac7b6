// --info and --watch: one window's details, properties and events for
// people and scripts.
#include <poll.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLineRun.h"
#include "inventory/HandleText.h"
#include "inventory/WindowDetailsText.h"
#include "inventory/WindowEventText.h"
#include "inventory/XpropText.h"

namespace vitrine {

namespace {

using Format = CommandLineRequest::Format;

// The window the request names, 0 after saying why there is none.
HWND TargetWindow(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors) {
  switch (request.target) {
    case CommandLineRequest::Target::Active: {
      const HWND window = desktop.Windows().ActiveWindow();
      if (window == 0) Fail(errors, "no window is active (the window manager names none)");
      return window;
    }
    case CommandLineRequest::Target::Root: {
      const HWND window = desktop.Windows().RootWindow();
      if (window == 0) Fail(errors, "this desktop has no root window");
      return window;
    }
    case CommandLineRequest::Target::Pick:
    case CommandLineRequest::Target::Handle:
      break;
  }
  if (!request.handleName.empty()) {
    const HWND window = WindowNamed(desktop, request.handleName);
    if (window == 0) Fail(errors, "no window is named " + request.handleName + " (as --list names it)");
    return window;
  }
  if (!desktop.Windows().WindowExists(request.handle)) {
    Fail(errors, NoSuchWindowText(request, request.handle, desktop));
    return 0;
  }
  return request.handle;
}

// The value part of xprop's text of a property: what follows its
// "NAME(TYPE)" and " = " (or ":" for the forms on lines of their own),
// without the line ends that close it.
std::string XpropValue(const WindowProperty& property) {
  std::string text = XpropText(property);
  text.erase(0, property.nameText.size() + property.typeText.size() + 2);
  if (text.starts_with(" = ")) {
    text.erase(0, 3);
  } else if (text.starts_with(": ")) {
    text.erase(0, 2);
  } else if (text.starts_with(":\n")) {
    text.erase(0, 2);
  }
  while (text.ends_with('\n')) text.pop_back();
  return text;
}

QJsonArray PropertiesArray(const WindowPropertyList& list) {
  QJsonArray array;
  for (const WindowProperty& property : list.properties) {
    array.append(QJsonObject{{QStringLiteral("name"), QString::fromStdString(property.nameText)},
                             {QStringLiteral("type"), QString::fromStdString(property.typeText)},
                             {QStringLiteral("format"), property.format},
                             {QStringLiteral("value"), QString::fromStdString(XpropValue(property))}});
  }
  return array;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

volatile std::sig_atomic_t stopped = 0;

void Stop(int) { stopped = 1; }

std::string JsonLine(const WindowEvent& event, std::int64_t originMs) {
  const QJsonObject object{
      {QStringLiteral("time"), static_cast<qint64>(event.receivedMs - originMs)},
      {QStringLiteral("window"), QString::fromStdString("0x" + HandleHex(event.window))},
      {QStringLiteral("caption"), QString::fromStdString(event.caption)},
      {QStringLiteral("kind"), QString::fromStdString(WindowEventKindName(event.kind))},
      {QStringLiteral("text"), QString::fromStdString(WindowEventText(event))},
  };
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + '\n';
}

}  // namespace

int RunInfoRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors) {
  if (const std::string absent = desktop.Watcher().Absence(Watched::Properties); !absent.empty()) {
    return Fail(errors, "cannot read the properties of windows: " + absent);
  }
  const HWND window = TargetWindow(request, desktop, errors);
  if (window == 0) return kExitFailure;
  const WindowDetails details = desktop.Windows().ReadDetails(window);
  if (!details.exists) return Fail(errors, NoSuchWindowText(request, window, desktop));
  std::vector<WindowPropertyList> lists;
  if (const std::unique_ptr<PropertyWatch> properties = desktop.Watcher().WatchProperties(window, details.frame)) {
    lists = properties->ReadAll();
  }
  const auto listOf = [&lists](HWND w) -> const WindowPropertyList* {
    for (const WindowPropertyList& list : lists) {
      if (list.window == w && list.exists) return &list;
    }
    return nullptr;
  };
  const WindowPropertyList* own = listOf(window);
  const WindowPropertyList* frame = details.frame != 0 ? listOf(details.frame) : nullptr;

  std::string text;
  if (request.format == Format::Json) {
    QJsonObject object = InfoWindowObject(desktop, window);
    object.insert(QStringLiteral("properties"), own != nullptr ? PropertiesArray(*own) : QJsonArray());
    object.insert(QStringLiteral("frameProperties"), frame != nullptr ? PropertiesArray(*frame) : QJsonArray());
    text = QJsonDocument(object).toJson(QJsonDocument::Indented).toStdString();
  } else {
    text = WindowDetailsText(details);
    text += "\nProperties of " + Named(window) + ":\n";
    if (own != nullptr) text += XpropText(*own);
    if (frame != nullptr) text += "\nProperties of its frame, " + Named(details.frame) + ":\n" + XpropText(*frame);
  }
  return WriteStandardOutput(text, errors);
}

int RunWatchRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors) {
  if (const std::string absent = desktop.Watcher().Absence(Watched::Events); !absent.empty()) {
    return Fail(errors, "cannot watch the events of windows: " + absent);
  }
  const HWND window = TargetWindow(request, desktop, errors);
  if (window == 0) return kExitFailure;
  // The stop signals are taken only while the watch waits, so that one
  // that comes while lines are written ends the watch after them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigset_t waiting;
  sigprocmask(SIG_BLOCK, &stops, &waiting);
  struct sigaction stop {};
  stop.sa_handler = Stop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  sigdelset(&waiting, SIGINT);
  sigdelset(&waiting, SIGTERM);

  const std::unique_ptr<WindowEventWatch> watch = desktop.Watcher().WatchWindowEvents(window, request.children);
  if (!watch) {
    return Fail(errors, "this desktop cannot watch " +
                            (request.handleName.empty() ? Named(window) : "window " + request.handleName));
  }
  const std::int64_t originMs = NowMs();
  std::vector<WindowEvent> events;
  while (true) {
    events.clear();
    const bool more = watch->Drain(events);
    for (const WindowEvent& event : events) {
      const std::string line =
          request.format == Format::Jsonl ? JsonLine(event, originMs) : WindowEventLine(event, originMs) + '\n';
      const int written = WriteStandardOutput(line, errors);
      if (written != kExitSuccess) return written;
    }
    if (watch->Over()) return kExitSuccess;
    const int descriptor = watch->Descriptor();
    if (descriptor < 0) return Fail(errors, "the watch of " + Named(window) + " lost its connection");
    pollfd readable{.fd = descriptor, .events = POLLIN, .revents = 0};
    // Without waiting while the watch has more in hand, yet still taking
    // a stop that has come.
    const timespec now{};
    if (ppoll(&readable, 1, more ? &now : nullptr, &waiting) < 0 && errno != EINTR) {
      return Fail(errors, std::string("cannot wait for events: ") + std::strerror(errno));
    }
    if (stopped != 0) return kExitSuccess;
  }
}

}  // namespace vitrine
