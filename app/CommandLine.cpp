#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cmath>

#include "inventory/WindowFinder.h"

#ifndef VITRINE_VERSION
#error "VITRINE_VERSION is set by the build"
#endif

namespace vitrine {

namespace {

// The longest --delay: an hour is already more than anyone waits for.
constexpr double kMaxDelaySeconds = 3600;

// The form library's own options: accepted here, so that they are no
// unknown options, and handled by the form library itself. Qt takes them
// with one dash or two.
struct FormLibraryOption {
  const char* name;
  bool takesValue;
};
constexpr FormLibraryOption kFormLibraryOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"reverse", false},
    {"session", true},         {"display", true},
    {"geometry", true},        {"name", true},
    {"title", true},           {"style", true},
    {"stylesheet", true},      {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},           {"visual", true},
};

}  // namespace

QString VersionText() { return QStringLiteral("vitrine " VITRINE_VERSION); }

QString UsageText() {
  return QStringLiteral(
      "Usage: vitrine [OPTION]...\n"
      "Lists the desktop's windows as a tree of handles and grabs pictures of their client areas.\n"
      "Without options the main window opens.\n"
      "\n"
      "  -h, --help               print this help and exit\n"
      "  -v, --version            print the version and exit\n"
      "\n"
      "Grab without a window (the picture as the Grab command takes it, covered or\n"
      "off-screen windows with their own content):\n"
      "  --grab WINDOW            the window to grab: a handle in decimal, \"0x\" or \"$\"\n"
      "                           hexadecimal; \"active\" for the active window; \"pick\" to\n"
      "                           click on one\n"
      "  --output FILE            where to write it; the format follows the extension:\n"
      "                           .png, .jpg or .jpeg (quality 90), .bmp; \"-\" writes PNG\n"
      "                           to standard output\n"
      "  --frame                  grab the window manager's frame around the window too\n"
      "  --delay SECONDS          wait before the grab (after the pick, for pick)\n"
      "\n"
      "List the windows as the main window's tree would show them:\n"
      "  --list                   one window a line, indented by depth\n"
      "  --show-not-visible       list hidden windows too\n"
      "  --handles                start titled captions with the handle\n"
      "  --hex                    handles in captions in hexadecimal\n"
      "  --main                   list untitled top-level windows\n"
      "  --child                  list untitled child windows\n"
      "  --format=FORMAT          \"tree\" (the default) or \"tsv\": handle, parent, depth,\n"
      "                           mapped and title, tab-separated\n"
      "\n"
      "The toolkit's own options (-display, -platform, -style ...) are accepted too.\n"
      "\n"
      "Exit status: 0 on success, 1 when the grab or the file failed, 2 for a usage\n"
      "error.\n"
      "\n"
      "Examples:\n"
      "  vitrine --list --format=tsv\n"
      "  vitrine --grab 0x1e00004 --output window.png\n"
      "  vitrine --grab active --delay 3 --output - > active.png\n");
}

CommandLineRequest ParseCommandLine(const QStringList& arguments) {
  CommandLineRequest request;
  QCommandLineParser parser;
  // -platform and friends are long options with a single dash.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
  const QCommandLineOption grab(QStringLiteral("grab"), {}, QStringLiteral("WINDOW"));
  const QCommandLineOption output(QStringLiteral("output"), {}, QStringLiteral("FILE"));
  const QCommandLineOption frame(QStringLiteral("frame"));
  const QCommandLineOption delay(QStringLiteral("delay"), {}, QStringLiteral("SECONDS"));
  const QCommandLineOption list(QStringLiteral("list"));
  const QCommandLineOption notVisible(QStringLiteral("show-not-visible"));
  const QCommandLineOption handles(QStringLiteral("handles"));
  const QCommandLineOption hex(QStringLiteral("hex"));
  const QCommandLineOption main(QStringLiteral("main"));
  const QCommandLineOption child(QStringLiteral("child"));
  const QCommandLineOption format(QStringLiteral("format"), {}, QStringLiteral("FORMAT"));
  for (const auto* option :
       {&help, &version, &grab, &output, &frame, &delay, &list, &notVisible, &handles, &hex, &main, &child, &format}) {
    parser.addOption(*option);
  }
  for (const FormLibraryOption& option : kFormLibraryOptions) {
    parser.addOption(option.takesValue ? QCommandLineOption(QLatin1String(option.name), {}, QStringLiteral("value"))
                                       : QCommandLineOption(QLatin1String(option.name)));
  }

  const auto refuse = [&request](const QString& error) {
    request.kind = CommandLineRequest::Kind::UsageError;
    request.error = error;
    return request;
  };
  if (!parser.parse(arguments)) return refuse(parser.errorText());
  if (!parser.positionalArguments().isEmpty()) {
    return refuse(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
  }
  request.displayName = parser.value(QStringLiteral("display")).toStdString();
  for (const auto* option : {&grab, &output, &delay, &format}) {
    if (parser.values(*option).size() > 1) {
      return refuse(QStringLiteral("option '--%1' given more than once").arg(option->names().first()));
    }
  }
  if (parser.isSet(help)) {
    request.kind = CommandLineRequest::Kind::Help;
    return request;
  }
  if (parser.isSet(version)) {
    request.kind = CommandLineRequest::Kind::Version;
    return request;
  }

  const bool grabbing = parser.isSet(grab);
  const bool listing = parser.isSet(list);
  if (grabbing && listing) return refuse(QStringLiteral("--grab and --list cannot be combined"));
  for (const auto* option : {&output, &frame, &delay}) {
    if (!grabbing && parser.isSet(*option)) {
      return refuse(QStringLiteral("--%1 needs --grab").arg(option->names().first()));
    }
  }
  for (const auto* option : {&notVisible, &handles, &hex, &main, &child, &format}) {
    if (!listing && parser.isSet(*option)) {
      return refuse(QStringLiteral("--%1 needs --list").arg(option->names().first()));
    }
  }

  if (grabbing) {
    request.kind = CommandLineRequest::Kind::Grab;
    const QString window = parser.value(grab);
    if (window == QLatin1String("active")) {
      request.target = CommandLineRequest::Target::Active;
    } else if (window == QLatin1String("pick")) {
      request.target = CommandLineRequest::Target::Pick;
    } else if (const std::optional<HWND> handle = ParseHandle(window.toStdString()); handle && *handle != 0) {
      request.handle = *handle;
    } else {
      return refuse(
          QStringLiteral("'%1' is no window handle (decimal, 0x or $ hexadecimal, active or pick)").arg(window));
    }
    if (!parser.isSet(output)) return refuse(QStringLiteral("--grab needs --output FILE"));
    request.output = parser.value(output).toStdString();
    if (request.output.empty()) return refuse(QStringLiteral("--output needs a file name"));
    request.frame = parser.isSet(frame);
    if (parser.isSet(delay)) {
      bool number = false;
      const double seconds = parser.value(delay).toDouble(&number);
      if (!number || !std::isfinite(seconds) || seconds < 0 || seconds > kMaxDelaySeconds) {
        return refuse(
            QStringLiteral("--delay takes a number of seconds from 0 to 3600, not '%1'").arg(parser.value(delay)));
      }
      request.delaySeconds = seconds;
    }
  } else if (listing) {
    request.kind = CommandLineRequest::Kind::List;
    request.options.Visible = parser.isSet(notVisible);
    request.options.Handls = parser.isSet(handles);
    request.options.Hex = parser.isSet(hex);
    request.options.Main = parser.isSet(main);
    request.options.Chiled = parser.isSet(child);
    if (parser.isSet(format)) {
      const QString name = parser.value(format);
      if (name == QLatin1String("tsv")) {
        request.tsv = true;
      } else if (name != QLatin1String("tree")) {
        return refuse(QStringLiteral("--format takes tree or tsv, not '%1'").arg(name));
      }
    }
  }
  return request;
}

}  // namespace vitrine
