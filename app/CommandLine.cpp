#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cmath>
#include <string_view>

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

// The first byte held as a code unit of its own when it is no UTF-8.
constexpr char16_t kHeldByteBase = 0xDC00;

// The length of the UTF-8 sequence at the start of `bytes` and its code
// point; 0 when it is none (a stray, overlong or cut sequence, a surrogate,
// past U+10FFFF).
std::size_t Utf8Sequence(std::string_view bytes, char32_t& codePoint) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte(i) & 0x3Fu);
  }
  if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

QStringList ArgumentsFromBytes(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    std::string_view bytes(argv[i]);
    QString text;
    while (!bytes.empty()) {
      char32_t codePoint = 0;
      const std::size_t length = Utf8Sequence(bytes, codePoint);
      if (length == 0) {
        text += QChar(static_cast<char16_t>(kHeldByteBase + static_cast<unsigned char>(bytes.front())));
        bytes.remove_prefix(1);
      } else {
        text += QString::fromUcs4(&codePoint, 1);
        bytes.remove_prefix(length);
      }
    }
    arguments << text;
  }
  return arguments;
}

std::string ArgumentBytes(const QString& argument) {
  std::string bytes;
  for (qsizetype i = 0; i < argument.size(); ++i) {
    const char16_t unit = argument[i].unicode();
    const bool paired = QChar::isHighSurrogate(unit) && i + 1 < argument.size() && argument[i + 1].isLowSurrogate();
    if (!paired && unit >= kHeldByteBase + 0x80 && unit <= kHeldByteBase + 0xFF) {
      bytes += static_cast<char>(unit - kHeldByteBase);
      continue;
    }
    const qsizetype length = paired ? 2 : 1;
    bytes += argument.mid(i, length).toStdString();
    i += length - 1;
  }
  return bytes;
}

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
  request.displayName = ArgumentBytes(parser.value(QStringLiteral("display")));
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
    request.output = ArgumentBytes(parser.value(output));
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
