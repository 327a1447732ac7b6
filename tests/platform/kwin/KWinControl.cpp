#include "tests/platform/kwin/KWinControl.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryFile>
#include <QTimer>
#include <QVariantMap>

namespace vitrine::testing {
namespace {

class Answer : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Done")) return false;
    text = message.arguments().value(0).toString();
    came = true;
    connection.send(message.createReply());
    if (loop != nullptr) loop->quit();
    return true;
  }
  QString text;
  bool came = false;
  QEventLoop* loop = nullptr;
};

QDBusMessage KWinCall(const QString& path, const QString& interface, const QString& method, const QVariantList& args) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), path, interface, method);
  call.setArguments(args);
  return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

}  // namespace

std::string RunKWinScript(const std::string& body) {
  static int serial = 0;
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString path = QStringLiteral("/VitrineTest/Script%1").arg(++serial);
  Answer answer;
  if (!bus.registerVirtualObject(path, &answer)) return {};
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vitrine-test-XXXXXX.js"));
  file.open();
  const QString script = QStringLiteral(
                             "(function () {\nfunction done(t) { callDBus('%1', '%2', 'org.vitrine.Test', "
                             "'Done', String(t)); }\n"
                             "try {\n%3\n} catch (e) { done('error: ' + e); }\n})();\n")
                             .arg(bus.baseService(), path, QString::fromStdString(body));
  file.write(script.toUtf8());
  file.flush();
  const QString plugin = QStringLiteral("vitrine-test-%1").arg(serial);
  const QDBusMessage loaded = KWinCall(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                                       QStringLiteral("loadScript"), {file.fileName(), plugin});
  const int id = loaded.arguments().value(0).toInt();
  KWinCall(QStringLiteral("/%1").arg(id), QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {});
  if (!answer.came) {
    QEventLoop loop;
    answer.loop = &loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  KWinCall(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"),
           {plugin});
  bus.unregisterObject(path);
  return answer.text.toStdString();
}

std::map<std::string, std::string> KWinWindowInfo(const std::string& internalId) {
  const QDBusMessage reply = KWinCall(QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"),
                                      QStringLiteral("getWindowInfo"), {QString::fromStdString(internalId)});
  std::map<std::string, std::string> info;
  const QVariantMap map = qdbus_cast<QVariantMap>(reply.arguments().value(0));
  for (auto it = map.begin(); it != map.end(); ++it) info[it.key().toStdString()] = it.value().toString().toStdString();
  return info;
}

std::vector<std::unique_ptr<StartedProgram>> StartPlacedClients(const std::vector<PatternClient>& clients) {
  std::vector<std::unique_ptr<StartedProgram>> started;
  for (const PatternClient& client : clients) {
    auto program = std::make_unique<StartedProgram>(
        VITRINE_PATTERN_CLIENT,
        std::vector<std::string>{std::string("QT_QPA_PLATFORM=") + client.platform,
                                 "VITRINE_PATTERN=" + std::string(client.title) + ";" + std::to_string(client.width) +
                                     ";" + std::to_string(client.height) + ";" + std::to_string(client.seed)},
        true);
    if (!program->NextLineStartingWith("shown").has_value()) return {};
    started.push_back(std::move(program));
  }
  // Each moved to its place by its client area, raised in order, the
  // marked ones minimised; the script answers once KWin has done all of it.
  std::string script = "var want = [";
  for (const PatternClient& c : clients) {
    script += "['" + std::string(c.title) + "', " + std::to_string(c.left) + ", " + std::to_string(c.top) + ", " +
              (c.minimised ? "true" : "false") + "],";
  }
  script += R"JS(];
    var list = workspace.clientList(), seen = 0;
    for (var k = 0; k < want.length; k++) {
      var w = want[k];
      for (var i = 0; i < list.length; i++) {
        var c = list[i];
        if (c.caption !== w[0]) continue;
        var f = c.frameGeometry, g = c.bufferGeometry;
        c.frameGeometry = { x: w[1] - (g.x - f.x), y: w[2] - (g.y - f.y), width: f.width, height: f.height };
        workspace.activeClient = c;
        if (w[3]) c.minimized = true;
        seen++;
      }
    }
    done(seen);)JS";
  if (RunKWinScript(script) != std::to_string(clients.size())) return {};
  return started;
}

}  // namespace vitrine::testing
