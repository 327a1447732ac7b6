#include "platform/kwin/KWinSession.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryFile>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/OwnedDescriptor.h"
#include "platform/kwin/KWinScript.h"

namespace vitrine::kwin {
namespace {

using Clock = std::chrono::steady_clock;

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kScreenShotService = QStringLiteral("org.kde.KWin.ScreenShot2");
const QString kReportPath = QStringLiteral("/Vitrine/WindowList");
const QString kReportInterface = QStringLiteral("org.vitrine.WindowList");

// QImage's numbers of the pixel formats KWin sends (part of Qt's ABI): each
// a 32-bit 0xAARRGGBB value per pixel, as Bitmap32 keeps them.
constexpr unsigned kFormatRgb32 = 4;
constexpr unsigned kFormatArgb32 = 5;
constexpr unsigned kFormatArgb32Premultiplied = 6;

// What is left of a bound, in the milliseconds QtDBus takes; at least 1, as
// 0 or less would mean its own default of 25 s.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 1 ? 1 : static_cast<int>(left);
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The last part of a D-Bus error name ("org.kde.KWin.ScreenShot2.Error.NoAuthorized"
// gives "NoAuthorized").
QString ErrorKind(const QDBusMessage& reply) { return reply.errorName().section(QLatin1Char('.'), -1); }

bool IsNoReply(const QDBusMessage& reply) {
  return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
         reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

std::string ExecutablePath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("vitrine");
}

// Receives the listing script's report. Its thread runs an event loop of its
// own, so a report is taken in while the caller's thread waits for it.
class ReportReceiver : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.vitrine.WindowList\"><method name=\"Report\">"
        "<arg name=\"token\" type=\"s\" direction=\"in\"/><arg name=\"json\" type=\"s\" direction=\"in\"/>"
        "</method></interface>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kReportInterface || message.member() != QLatin1String("Report") ||
        message.arguments().size() != 2) {
      return false;
    }
    {
      std::lock_guard lock(mutex_);
      const QString token = message.arguments().at(0).toString();
      if (const auto watch = watches_.find(token); watch != watches_.end()) {
        // A full pipe already says that something was heard.
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(watch->second, &byte, 1);
      } else {
        reports_[token] = message.arguments().at(1).toString();
      }
    }
    arrived_.notify_all();
    connection.send(message.createReply());
    return true;
  }

  // The report sent with `token`, or nothing by `deadline`.
  std::optional<QString> Take(const QString& token, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_until(lock, deadline, [&] { return reports_.count(token) != 0; })) return std::nullopt;
    QString report = reports_[token];
    reports_.erase(token);
    return report;
  }

  // Reports that came after their caller stopped waiting are dropped.
  void Forget(const QString& token) {
    std::lock_guard lock(mutex_);
    reports_.erase(token);
    watches_.erase(token);
  }

  // Reports with `token` from now on each write a byte into `fd` instead.
  void Wake(const QString& token, int fd) {
    std::lock_guard lock(mutex_);
    watches_[token] = fd;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<QString, QString> reports_;
  std::map<QString, int> watches_;
};

ScreenRect RectOf(const QJsonValue& value) {
  const QJsonObject rect = value.toObject();
  return {rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
          rect.value(QLatin1String("width")).toInt(), rect.value(QLatin1String("height")).toInt()};
}

std::optional<std::vector<KWinWindow>> ParseReport(const QString& report) {
  const QJsonDocument document = QJsonDocument::fromJson(report.toUtf8());
  if (!document.isArray()) return std::nullopt;
  std::vector<KWinWindow> windows;
  for (const QJsonValue& item : document.array()) {
    const QJsonObject w = item.toObject();
    KWinWindow window;
    window.InternalId = Utf8(w.value(QLatin1String("internalId")).toString());
    window.Caption = Utf8(w.value(QLatin1String("caption")).toString());
    window.ResourceClass = Utf8(w.value(QLatin1String("resourceClass")).toString());
    window.ResourceName = Utf8(w.value(QLatin1String("resourceName")).toString());
    window.DesktopFileName = Utf8(w.value(QLatin1String("desktopFileName")).toString());
    window.Pid = static_cast<std::int64_t>(w.value(QLatin1String("pid")).toDouble());
    window.Frame = RectOf(w.value(QLatin1String("frame")));
    window.Client = RectOf(w.value(QLatin1String("client")));
    window.Minimised = w.value(QLatin1String("minimized")).toBool();
    window.Visible = w.value(QLatin1String("visible")).toBool();
    window.Active = w.value(QLatin1String("active")).toBool();
    window.Shown = w.value(QLatin1String("shown")).toBool();
    window.Xwayland = w.value(QLatin1String("xwayland")).toBool();
    const double x11 = w.value(QLatin1String("windowId")).toDouble();
    window.X11Window = window.Xwayland && x11 > 0 && x11 <= 0xFFFFFFFF ? static_cast<std::uint32_t>(x11) : 0;
    const double frame = w.value(QLatin1String("frameId")).toDouble();
    window.X11Frame = window.Xwayland && frame > 0 && frame <= 0xFFFFFFFF ? static_cast<std::uint32_t>(frame) : 0;
    window.Stacking = w.value(QLatin1String("stacking")).toInt();
    windows.push_back(std::move(window));
  }
  return windows;
}

// An owned descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Reset(); }
  int Get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reads `fd` to its end or until `deadline`; false when the time ran out or
// reading failed.
bool ReadAll(int fd, std::vector<unsigned char>& data, std::size_t expected, Clock::time_point deadline) {
  data.clear();
  data.reserve(expected);
  unsigned char buffer[1 << 16];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, RemainingMs(deadline));
    if (polled == 0 || Clock::now() >= deadline) return false;
    if (polled < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.insert(data.end(), buffer, buffer + n);
  }
}

KWinCapture Failed(KWinFailure failure, std::string message, Bitmap32& picture) {
  picture.Clear();
  return {failure, std::move(message)};
}

}  // namespace

struct KWinSession::Impl {
  QString connectionName;
  QDBusConnection bus{QString()};
  QThread receiverThread;
  ReportReceiver receiver;
  std::atomic<unsigned> serial{0};

  ~Impl() {
    bus.unregisterObject(kReportPath);
    receiverThread.quit();
    receiverThread.wait();
    QDBusConnection::disconnectFromBus(connectionName);
  }

  QDBusMessage Call(QDBusMessage message, Clock::time_point deadline) {
    return bus.call(message, QDBus::Block, RemainingMs(deadline));
  }
  std::pair<KWinFailure, QString> LoadAndRun(const std::string& script, const QString& plugin,
                                             Clock::time_point deadline);
  void Unload(const QString& plugin);
};

std::unique_ptr<KWinSession> KWinSession::Connect() {
  static std::atomic<unsigned> connections{0};
  auto impl = std::make_unique<Impl>();
  impl->connectionName = QStringLiteral("vitrine-kwin-%1").arg(connections.fetch_add(1));
  // By the address the environment names now: the D-Bus library reads it
  // once per process for its own session bus connections.
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  impl->bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, impl->connectionName)
                                : QDBusConnection::connectToBus(address, impl->connectionName);
  if (!impl->bus.isConnected()) {
    QDBusConnection::disconnectFromBus(impl->connectionName);
    impl->connectionName.clear();
    return nullptr;
  }
  impl->receiverThread.setObjectName(QStringLiteral("kwin reports"));
  impl->receiver.moveToThread(&impl->receiverThread);
  impl->receiverThread.start();
  if (!impl->bus.registerVirtualObject(kReportPath, &impl->receiver, QDBusConnection::SingleNode)) return nullptr;
  return std::unique_ptr<KWinSession>(new KWinSession(std::move(impl)));
}

KWinSession::KWinSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

KWinSession::~KWinSession() = default;

bool KWinSession::HasKWin(std::chrono::milliseconds bound) {
  const Clock::time_point deadline = Clock::now() + bound;
  QDBusMessage ask =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/"),
                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  ask << kKWinService;
  const QDBusMessage reply = impl_->Call(ask, deadline);
  return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// Loads `script` into KWin as `plugin` and runs it; the failure and its
// sentence when it did not run. KWin reads the file when it runs the
// script, so the file lasts until then.
std::pair<KWinFailure, QString> KWinSession::Impl::LoadAndRun(const std::string& script, const QString& plugin,
                                                              Clock::time_point deadline) {
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vitrine-windows-XXXXXX.js"));
  if (!file.open()) return {KWinFailure::Other, QStringLiteral("Cannot write the KWin script.")};
  file.write(script.c_str());
  file.flush();
  QDBusMessage load =
      QDBusMessage::createMethodCall(kKWinService, QStringLiteral("/Scripting"),
                                     QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("loadScript"));
  load << file.fileName() << plugin;
  const QDBusMessage loaded = Call(load, deadline);
  if (loaded.type() != QDBusMessage::ReplyMessage) {
    if (IsNoReply(loaded)) return {KWinFailure::TimedOut, QStringLiteral("KWin did not answer in time.")};
    return {KWinFailure::NoSession, QStringLiteral("KWin cannot run scripts here: ") + loaded.errorMessage()};
  }
  const int id = loaded.arguments().value(0).toInt();
  if (id < 0) return {KWinFailure::Other, QStringLiteral("KWin did not load the script.")};
  // KWin 5 puts the loaded script at "/<id>", KWin 6 at "/Scripting/Script<id>".
  QDBusMessage ran;
  for (const QString& path : {QStringLiteral("/%1").arg(id), QStringLiteral("/Scripting/Script%1").arg(id)}) {
    ran = Call(QDBusMessage::createMethodCall(kKWinService, path, QStringLiteral("org.kde.kwin.Script"),
                                              QStringLiteral("run")),
               deadline);
    if (ran.type() == QDBusMessage::ReplyMessage || IsNoReply(ran)) break;
  }
  if (ran.type() != QDBusMessage::ReplyMessage) {
    if (IsNoReply(ran)) return {KWinFailure::TimedOut, QStringLiteral("KWin did not answer in time.")};
    return {KWinFailure::Other, QStringLiteral("KWin did not run the script: ") + ran.errorMessage()};
  }
  return {KWinFailure::None, QString()};
}

void KWinSession::Impl::Unload(const QString& plugin) {
  QDBusMessage unload =
      QDBusMessage::createMethodCall(kKWinService, QStringLiteral("/Scripting"),
                                     QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
  unload << plugin;
  // The script has done its work: the answer need not be awaited.
  bus.send(unload);
}

KWinWindowList KWinSession::ListWindows(std::chrono::milliseconds bound) {
  const Clock::time_point deadline = Clock::now() + bound;
  auto fail = [](KWinFailure failure, QString message) {
    KWinWindowList list;
    list.Failure = failure;
    list.Message = Utf8(message);
    return list;
  };
  const QString token = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(impl_->serial++);
  const QString plugin = QStringLiteral("vitrine-windows-") + token;
  struct Unload {
    Impl& impl;
    const QString& plugin;
    const QString& token;
    ~Unload() {
      impl.Unload(plugin);
      impl.receiver.Forget(token);
    }
  } unload{*impl_, plugin, token};
  const auto [failure, message] = impl_->LoadAndRun(
      ListingScript(Utf8(impl_->bus.baseService()), Utf8(kReportPath), Utf8(kReportInterface), Utf8(token)), plugin,
      deadline);
  if (failure != KWinFailure::None) return fail(failure, message);
  const std::optional<QString> report = impl_->receiver.Take(token, deadline);
  if (!report) return fail(KWinFailure::TimedOut, QStringLiteral("KWin's window list did not come in time."));
  std::optional<std::vector<KWinWindow>> windows = ParseReport(*report);
  if (!windows) return fail(KWinFailure::Other, QStringLiteral("KWin's window list could not be read."));
  KWinWindowList list;
  list.Windows = std::move(*windows);
  return list;
}

struct KWinWatch::Impl {
  KWinSession::Impl& session;
  QString token;
  QString plugin;
  OwnedDescriptor readEnd;
  OwnedDescriptor writeEnd;

  ~Impl() {
    session.Unload(plugin);
    session.receiver.Forget(token);
  }
};

KWinWatch::KWinWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

KWinWatch::~KWinWatch() = default;

int KWinWatch::Descriptor() const { return impl_->readEnd.Get(); }

bool KWinWatch::Drain() {
  bool heard = false;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(impl_->readEnd.Get(), buffer, sizeof buffer);
    if (n > 0) {
      heard = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return heard;
  }
}

std::unique_ptr<KWinWatch> KWinSession::Watch(std::chrono::milliseconds bound) {
  const Clock::time_point deadline = Clock::now() + bound;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  const QString token = QStringLiteral("%1-watch-%2").arg(QCoreApplication::applicationPid()).arg(impl_->serial++);
  auto watch = std::unique_ptr<KWinWatch::Impl>(new KWinWatch::Impl{
      *impl_, token, QStringLiteral("vitrine-watch-") + token, OwnedDescriptor(ends[0]), OwnedDescriptor(ends[1])});
  impl_->receiver.Wake(token, watch->writeEnd.Get());
  const auto [failure, message] = impl_->LoadAndRun(
      WatchingScript(Utf8(impl_->bus.baseService()), Utf8(kReportPath), Utf8(kReportInterface), Utf8(token)),
      watch->plugin, deadline);
  if (failure != KWinFailure::None) return nullptr;
  // Listening once its first report, "ready", has come.
  pollfd ready{watch->readEnd.Get(), POLLIN, 0};
  if (::poll(&ready, 1, RemainingMs(deadline)) != 1) return nullptr;
  auto made = std::unique_ptr<KWinWatch>(new KWinWatch(std::move(watch)));
  made->Drain();
  return made;
}

// The pick's answer, shared with the thread that waits for KWin's: the
// thread may outlive the pick.
struct KWinPick::Shared {
  std::mutex mutex;
  std::condition_variable ended;
  State state = State::Running;
  std::string picked;
  OwnedDescriptor readEnd;
  OwnedDescriptor writeEnd;
};

KWinPick::KWinPick(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

KWinPick::~KWinPick() = default;

int KWinPick::Descriptor() const { return shared_->readEnd.Get(); }

KWinPick::State KWinPick::Current() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

std::string KWinPick::PickedId() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->picked;
}

KWinPick::State KWinPick::Wait() {
  std::unique_lock lock(shared_->mutex);
  shared_->ended.wait(lock, [&] { return shared_->state != State::Running; });
  return shared_->state;
}

std::unique_ptr<KWinPick> KWinSession::BeginPick() {
  auto shared = std::make_shared<KWinPick::Shared>();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    shared->state = KWinPick::State::Failed;
    return std::unique_ptr<KWinPick>(new KWinPick(shared));
  }
  shared->readEnd = OwnedDescriptor(ends[0]);
  shared->writeEnd = OwnedDescriptor(ends[1]);
  // KWin answers when the person clicks or cancels, however long that
  // takes; a thread of its own waits, so the caller's event loop runs on.
  const QDBusMessage ask = QDBusMessage::createMethodCall(kKWinService, QStringLiteral("/KWin"), kKWinService,
                                                          QStringLiteral("queryWindowInfo"));
  QDBusPendingCall pending = impl_->bus.asyncCall(ask, std::numeric_limits<int>::max());
  // KWin takes one connection's calls in order: once a later one is
  // answered, its crosshair is up, and a click now is the pick's.
  impl_->Call(QDBusMessage::createMethodCall(kKWinService, QStringLiteral("/KWin"), kKWinService,
                                             QStringLiteral("currentDesktop")),
              Clock::now() + kKWinBound);
  std::thread([shared, pending]() mutable {
    pending.waitForFinished();
    const QDBusMessage reply = pending.reply();
    {
      std::lock_guard lock(shared->mutex);
      const QVariantMap info = reply.type() == QDBusMessage::ReplyMessage
                                   ? qdbus_cast<QVariantMap>(reply.arguments().value(0))
                                   : QVariantMap();
      const QString uuid = info.value(QStringLiteral("uuid")).toString();
      if (!uuid.isEmpty()) {
        shared->state = KWinPick::State::Picked;
        shared->picked = Utf8(uuid);
      } else if (reply.type() == QDBusMessage::ReplyMessage || ErrorKind(reply) == QLatin1String("UserCancel")) {
        shared->state = KWinPick::State::Cancelled;
      } else {
        shared->state = KWinPick::State::Failed;
      }
      const char byte = 1;
      [[maybe_unused]] const ssize_t n = ::write(shared->writeEnd.Get(), &byte, 1);
    }
    shared->ended.notify_all();
  }).detach();
  return std::unique_ptr<KWinPick>(new KWinPick(shared));
}

KWinCapture KWinSession::CaptureWindow(std::string_view internalId, Bitmap32& picture,
                                       std::chrono::milliseconds bound) {
  const Clock::time_point deadline = Clock::now() + bound;
  const QString id = QString::fromUtf8(internalId.data(), static_cast<qsizetype>(internalId.size()));
  // KWin answers a picture request for a minimised window only when it
  // happens to repaint the screen meanwhile; its state is asked first, so a
  // minimised window is told as such at once, every time.
  QDBusMessage ask = QDBusMessage::createMethodCall(kKWinService, QStringLiteral("/KWin"), kKWinService,
                                                    QStringLiteral("getWindowInfo"));
  ask << id;
  const QDBusMessage state = impl_->Call(ask, deadline);
  if (state.type() != QDBusMessage::ReplyMessage) {
    if (IsNoReply(state)) return Failed(KWinFailure::NotShown, "KWin did not answer in time.", picture);
    return Failed(KWinFailure::NoSession, Utf8(QStringLiteral("KWin cannot be asked: ") + state.errorMessage()),
                  picture);
  }
  const QVariantMap info = qdbus_cast<QVariantMap>(state.arguments().value(0));
  if (info.isEmpty()) return Failed(KWinFailure::Gone, "The window is gone.", picture);
  if (info.value(QStringLiteral("minimized")).toBool()) {
    return Failed(KWinFailure::NotShown, "The window is not shown: it is minimised.", picture);
  }

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return Failed(KWinFailure::Other, "Cannot make a pipe for the picture.", picture);
  Descriptor readEnd(ends[0]);
  QDBusMessage request = QDBusMessage::createMethodCall(kScreenShotService, QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                                        kScreenShotService, QStringLiteral("CaptureWindow"));
  {
    Descriptor writeEnd(ends[1]);
    QVariantMap options;
    options.insert(QStringLiteral("include-decoration"), false);
    options.insert(QStringLiteral("include-cursor"), false);
    options.insert(QStringLiteral("native-resolution"), true);
    // QDBusUnixFileDescriptor holds a duplicate: ours closes here.
    request << id << options << QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd.Get()));
  }
  const QDBusMessage reply = impl_->Call(request, deadline);
  // The message's duplicate of the write end goes too, so the end of KWin's
  // writing is the end of the pipe.
  request = QDBusMessage();
  if (reply.type() != QDBusMessage::ReplyMessage) {
    if (IsNoReply(reply)) {
      return Failed(KWinFailure::NotShown, "The window is not shown: KWin gave no picture of it in time.", picture);
    }
    const QString kind = ErrorKind(reply);
    if (kind == QLatin1String("NoAuthorized")) {
      return Failed(KWinFailure::NotAuthorised, RefusalMessage(ExecutablePath()), picture);
    }
    if (kind == QLatin1String("InvalidWindow")) return Failed(KWinFailure::Gone, "The window is gone.", picture);
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
      return Failed(KWinFailure::NoSession, "KWin offers no window pictures on this session bus.", picture);
    }
    return Failed(KWinFailure::Other, Utf8(QStringLiteral("KWin gave no picture: ") + reply.errorMessage()), picture);
  }
  const QVariantMap meta = qdbus_cast<QVariantMap>(reply.arguments().value(0));
  const int width = meta.value(QStringLiteral("width")).toInt();
  const int height = meta.value(QStringLiteral("height")).toInt();
  const int stride = meta.value(QStringLiteral("stride")).toInt();
  const unsigned format = meta.value(QStringLiteral("format")).toUInt();
  const QString type = meta.value(QStringLiteral("type"), QStringLiteral("raw")).toString();
  if (type != QLatin1String("raw") || width <= 0 || height <= 0 || stride < width * 4 ||
      (format != kFormatRgb32 && format != kFormatArgb32 && format != kFormatArgb32Premultiplied)) {
    return Failed(KWinFailure::Other, "KWin sent a picture in a form this program does not read.", picture);
  }
  const std::size_t expected = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  std::vector<unsigned char> data;
  if (!ReadAll(readEnd.Get(), data, expected, deadline)) {
    return Failed(KWinFailure::NotShown, "KWin did not send the whole picture in time.", picture);
  }
  if (data.size() < expected) return Failed(KWinFailure::Other, "KWin sent a picture cut short.", picture);
  picture.SetSizeForOverwrite(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = picture.ScanLine(y);
    std::memcpy(row, data.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                static_cast<std::size_t>(width) * 4);
    for (int x = 0; x < width; ++x) {
      std::uint32_t& p = row[x];
      if (format == kFormatRgb32) {
        p |= 0xFF000000u;
      } else if (format == kFormatArgb32Premultiplied) {
        const std::uint32_t a = p >> 24;
        if (a != 0 && a != 255) {
          auto channel = [&](int shift) {
            const std::uint32_t c = (p >> shift) & 0xFF;
            return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) << shift;
          };
          p = (a << 24) | channel(16) | channel(8) | channel(0);
        }
      }
    }
  }
  return {};
}

std::string RefusalMessage(std::string_view executable) {
  std::string message = "KWin refuses window pictures to ";
  message += executable;
  message +=
      ": no installed desktop entry grants them to it. Install one, for instance "
      "~/.local/share/applications/vitrine.desktop with the lines \"[Desktop Entry]\", \"Type=Application\", "
      "\"Name=Vitrine\", \"Exec=";
  message += executable;
  message +=
      "\" and \"X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\"; KWin reads it within a few seconds.";
  return message;
}

}  // namespace vitrine::kwin
