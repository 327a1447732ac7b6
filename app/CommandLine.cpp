#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "export/PictureFile.h"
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

QString UsageHint() { return QStringLiteral("Try 'vitrine --help' for more information."); }

QString UsageText() {
  return QStringLiteral(
      "Usage: vitrine [OPTION]...\n"
      "       vitrine --grab WINDOW [OPTION]... [FILE]\n"
      "       vitrine --list [OPTION]...\n"
      "       vitrine --info WINDOW [--format=json]\n"
      "       vitrine --watch WINDOW [--format=jsonl] [--children]\n"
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
      "                           click on one; \"root\" for the whole screen; a name in\n"
      "                           braces as --list writes it for a window without a\n"
      "                           handle (a native window of a Plasma Wayland session)\n"
      "  -o, --output FILE        where to write it (or FILE as the last word); the\n"
      "                           format follows the extension: .png, .jpg or .jpeg,\n"
      "                           .bmp; \"-\" writes PNG to standard output. Without a\n"
      "                           file: PNG to standard output when that is no\n"
      "                           terminal, else a new file vitrine-DATE-TIME.png in\n"
      "                           the current folder (-1, -2 ... added rather than\n"
      "                           replace one), its name printed\n"
      "  --frame                  grab the window manager's frame around the window too\n"
      "  -d, --delay SECONDS      wait before the grab (after the pick, for pick)\n"
      "  --quality N              JPEG quality from 1 to 100 (default 90)\n"
      "\n"
      "List the windows as the main window's tree would show them:\n"
      "  --list                   one window a line, indented by depth\n"
      "  --show-not-visible       list hidden windows too\n"
      "  --handles                start titled captions with the handle\n"
      "  --hex                    handles in captions in hexadecimal\n"
      "  --main                   list untitled top-level windows\n"
      "  --child                  list untitled child windows\n"
      "  --format=FORMAT          \"tree\" (the default); \"tsv\": handle, parent, depth,\n"
      "                           mapped and title, tab-separated; \"json\": an array of\n"
      "                           objects with handle, parent, depth, mapped, title,\n"
      "                           class, instance, pid, geometry (x and y on the screen,\n"
      "                           width and height) and frame. Handles are written\n"
      "                           \"0x\" and hexadecimal, the parent is the window's own\n"
      "                           (0, in JSON null, for a top-level window) and the\n"
      "                           depth the tree's\n"
      "  --name TEXT              only windows whose title holds TEXT (case ignored)\n"
      "  --class TEXT             only windows whose WM_CLASS class holds TEXT\n"
      "  --pid N                  only windows of process N (_NET_WM_PID)\n"
      "                           With filters, the exit status is 1 when no window\n"
      "                           matches them all.\n"
      "\n"
      "Inspect one window (WINDOW as for --grab, but for pick):\n"
      "  --info WINDOW            the Window Details, then the window's properties and\n"
      "                           its frame's as xprop prints them; with --format=json\n"
      "                           one object as --list writes a window, with\n"
      "                           \"properties\" and \"frameProperties\": arrays of name,\n"
      "                           type, format and value (xprop's text of it)\n"
      "  --watch WINDOW           the window's events as they happen, one line each,\n"
      "                           until the window is destroyed (a last line says so)\n"
      "                           or the program is stopped (Ctrl+C: status 0); with\n"
      "                           --format=jsonl one JSON object a line: time (ms since\n"
      "                           the start), window, caption, kind and text\n"
      "  --children               with --watch: the subwindows' structure events too\n"
      "\n"
      "The toolkit's own options (-display, -platform, -style ...) are accepted too.\n"
      "\n"
      "Exit status: 0 on success, 1 when the grab or the file failed, the window does\n"
      "not exist or no window matched, 2 for a usage error.\n"
      "\n"
      "Examples:\n"
      "  vitrine --list --format=tsv\n"
      "  vitrine --list --format=json --class xterm | jq -r '.[].handle'\n"
      "  vitrine --grab 0x1e00004 window.png\n"
      "  vitrine --grab active -d 3 > active.png\n"
      "  vitrine --grab root\n"
      "  vitrine --info active --format=json | jq '.properties[].name'\n"
      "  vitrine --watch 0x1e00004 --format=jsonl\n");
}

namespace {

// The option's long name, for messages.
QString LongName(const QCommandLineOption& option) { return option.names().last(); }

// The word that gave the parser an option it does not know, as written
// ("--bogus", "-x"); the name alone when no word gave it.
QString UnknownWord(const QStringList& arguments, const QString& name) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& word = arguments[i];
    if (word == QLatin1String("--")) break;
    QString written = word.section(QLatin1Char('='), 0, 0);
    QString bare = written;
    while (bare.startsWith(QLatin1Char('-'))) bare.remove(0, 1);
    if (written.startsWith(QLatin1Char('-')) && bare == name) return written;
  }
  return name;
}

// Qt's own texts as one of ours: no capital to start, no full stop to end.
QString AsOurs(QString text) {
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text;
}

bool AllDigits(const QString& text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Reads the WINDOW word of --grab, --info or --watch into `request`; false,
// with the request made a usage error, when it names no window.
bool ReadTarget(const QString& window, bool pick, CommandLineRequest& request) {
  if (window == QLatin1String("active")) {
    request.target = CommandLineRequest::Target::Active;
  } else if (pick && window == QLatin1String("pick")) {
    request.target = CommandLineRequest::Target::Pick;
  } else if (window == QLatin1String("root")) {
    request.target = CommandLineRequest::Target::Root;
  } else if (window.size() > 2 && window.startsWith(QLatin1Char('{')) && window.endsWith(QLatin1Char('}'))) {
    // Resolved against the desktop's names when the desktop is open.
    request.handleName = window.toStdString();
  } else if (const std::optional<HWND> handle = ParseHandle(window.toStdString()); handle && *handle != 0) {
    request.handle = *handle;
    if (AllDigits(window)) {
      const std::optional<HWND> asHex = ParseHandle("0x" + window.toStdString());
      if (asHex && *asHex != *handle) request.hexReading = asHex;
    }
  } else {
    request.kind = CommandLineRequest::Kind::UsageError;
    request.error =
        pick ? QStringLiteral("'%1' is no window handle (decimal, 0x or $ hexadecimal, active, pick, root or a {name})")
                   .arg(window)
             : QStringLiteral("'%1' is no window handle (decimal, 0x or $ hexadecimal, active, root or a {name})")
                   .arg(window);
    return false;
  }
  return true;
}

}  // namespace

CommandLineRequest ParseCommandLine(const QStringList& arguments) {
  CommandLineRequest request;
  QCommandLineParser parser;
  // -platform and friends are long options with a single dash.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
  // The modes without the main window; each has options of its own.
  const QCommandLineOption grab(QStringLiteral("grab"), {}, QStringLiteral("WINDOW"));
  const QCommandLineOption list(QStringLiteral("list"));
  const QCommandLineOption info(QStringLiteral("info"), {}, QStringLiteral("WINDOW"));
  const QCommandLineOption watch(QStringLiteral("watch"), {}, QStringLiteral("WINDOW"));
  const QCommandLineOption children(QStringLiteral("children"));
  const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, {},
                                  QStringLiteral("FILE"));
  const QCommandLineOption frame(QStringLiteral("frame"));
  const QCommandLineOption delay(QStringList{QStringLiteral("d"), QStringLiteral("delay")}, {},
                                 QStringLiteral("SECONDS"));
  const QCommandLineOption quality(QStringLiteral("quality"), {}, QStringLiteral("N"));
  const QCommandLineOption notVisible(QStringLiteral("show-not-visible"));
  const QCommandLineOption handles(QStringLiteral("handles"));
  const QCommandLineOption hex(QStringLiteral("hex"));
  const QCommandLineOption main(QStringLiteral("main"));
  const QCommandLineOption child(QStringLiteral("child"));
  const QCommandLineOption format(QStringLiteral("format"), {}, QStringLiteral("FORMAT"));
  const QCommandLineOption className(QStringLiteral("class"), {}, QStringLiteral("TEXT"));
  const QCommandLineOption pid(QStringLiteral("pid"), {}, QStringLiteral("N"));
  for (const auto* option : {&help, &version, &grab, &list, &info, &watch, &children, &output, &frame, &delay, &quality,
                             &notVisible, &handles, &hex, &main, &child, &format, &className, &pid}) {
    parser.addOption(*option);
  }
  // --name is the form library's too (the program's name for X resources):
  // the title filter with --list, the form library's option otherwise.
  for (const FormLibraryOption& option : kFormLibraryOptions) {
    parser.addOption(option.takesValue ? QCommandLineOption(QLatin1String(option.name), {}, QStringLiteral("value"))
                                       : QCommandLineOption(QLatin1String(option.name)));
  }
  const QString name = QStringLiteral("name");

  const auto refuse = [&request](const QString& error) {
    request.kind = CommandLineRequest::Kind::UsageError;
    request.error = error;
    return request;
  };
  if (!parser.parse(arguments)) {
    if (!parser.unknownOptionNames().isEmpty()) {
      return refuse(
          QStringLiteral("unknown option '%1'").arg(UnknownWord(arguments, parser.unknownOptionNames().first())));
    }
    return refuse(AsOurs(parser.errorText()));
  }
  request.displayName = ArgumentBytes(parser.value(QStringLiteral("display")));
  for (const auto* option : {&grab, &info, &watch, &output, &delay, &quality, &format, &className, &pid}) {
    if (parser.values(*option).size() > 1) {
      return refuse(QStringLiteral("option '--%1' given more than once").arg(LongName(*option)));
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

  // At most one mode, and each mode's options only with it.
  const QCommandLineOption* const modes[] = {&grab, &list, &info, &watch};
  const QCommandLineOption* mode = nullptr;
  for (const QCommandLineOption* m : modes) {
    if (!parser.isSet(*m)) continue;
    if (mode != nullptr) {
      return refuse(QStringLiteral("--%1 and --%2 cannot be combined").arg(LongName(*mode), LongName(*m)));
    }
    mode = m;
  }
  struct ModeOption {
    const QCommandLineOption* option;
    std::initializer_list<const QCommandLineOption*> modes;  // the first is named in the message
  };
  const ModeOption modeOptions[] = {
      {&output, {&grab}},     {&frame, {&grab}},
      {&delay, {&grab}},      {&quality, {&grab}},
      {&notVisible, {&list}}, {&handles, {&list}},
      {&hex, {&list}},        {&main, {&list}},
      {&child, {&list}},      {&format, {&list, &info, &watch}},
      {&className, {&list}},  {&pid, {&list}},
      {&children, {&watch}},
  };
  for (const ModeOption& o : modeOptions) {
    if (parser.isSet(*o.option) && std::find(o.modes.begin(), o.modes.end(), mode) == o.modes.end()) {
      return refuse(QStringLiteral("--%1 needs --%2").arg(LongName(*o.option), LongName(**o.modes.begin())));
    }
  }
  const QStringList words = parser.positionalArguments();
  if (mode != &grab && !words.isEmpty()) {
    const QString& word = words.first();
    if (FormatForPath(ArgumentBytes(word))) {
      return refuse(QStringLiteral("unexpected argument '%1' (to grab a window into it: --grab WINDOW %1)").arg(word));
    }
    return refuse(QStringLiteral("unexpected argument '%1'").arg(word));
  }

  if (mode == &grab) {
    request.kind = CommandLineRequest::Kind::Grab;
    if (!ReadTarget(parser.value(grab), /*pick=*/true, request)) return request;
    if (words.size() > 1) return refuse(QStringLiteral("unexpected argument '%1'").arg(words[1]));
    if (!words.isEmpty() && parser.isSet(output)) {
      return refuse(QStringLiteral("the file is named twice: '%1' and --output").arg(words.first()));
    }
    if (parser.isSet(output)) {
      request.output = ArgumentBytes(parser.value(output));
      if (request.output.empty()) return refuse(QStringLiteral("--output needs a file name"));
    } else if (!words.isEmpty()) {
      request.output = ArgumentBytes(words.first());
      if (request.output.empty()) return refuse(QStringLiteral("the file name is empty"));
    }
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
    if (parser.isSet(quality)) {
      bool number = false;
      const int value = parser.value(quality).toInt(&number);
      if (!number || value < 1 || value > 100) {
        return refuse(
            QStringLiteral("--quality takes a whole number from 1 to 100, not '%1'").arg(parser.value(quality)));
      }
      // Standard output and an unnamed file take PNG; a name of no known
      // format is refused when the grab starts.
      const std::optional<PictureFormat> written =
          request.output.empty() || request.output == "-" ? PictureFormat::Png : FormatForPath(request.output);
      if (written && *written != PictureFormat::Jpeg) {
        return refuse(QStringLiteral("--quality is for JPEG files (.jpg, .jpeg); PNG and BMP keep every pixel"));
      }
      request.jpegQuality = value;
    }
  } else if (mode == &info || mode == &watch) {
    const bool watching = mode == &watch;
    request.kind = watching ? CommandLineRequest::Kind::Watch : CommandLineRequest::Kind::Info;
    if (!ReadTarget(parser.value(*mode), /*pick=*/false, request)) return request;
    request.children = parser.isSet(children);
    if (parser.isSet(format)) {
      const QString formatName = parser.value(format);
      const QLatin1String structured = watching ? QLatin1String("jsonl") : QLatin1String("json");
      if (formatName == structured) {
        request.format = watching ? CommandLineRequest::Format::Jsonl : CommandLineRequest::Format::Json;
      } else if (formatName != QLatin1String("text")) {
        return refuse(QStringLiteral("--format with --%1 takes text or %2, not '%3'")
                          .arg(LongName(*mode), structured, formatName));
      }
    }
  } else if (mode == &list) {
    request.kind = CommandLineRequest::Kind::List;
    request.options.Visible = parser.isSet(notVisible);
    request.options.Handls = parser.isSet(handles);
    request.options.Hex = parser.isSet(hex);
    request.options.Main = parser.isSet(main);
    request.options.Chiled = parser.isSet(child);
    if (parser.isSet(format)) {
      const QString formatName = parser.value(format);
      if (formatName == QLatin1String("tsv")) {
        request.format = CommandLineRequest::Format::Tsv;
      } else if (formatName == QLatin1String("json")) {
        request.format = CommandLineRequest::Format::Json;
      } else if (formatName != QLatin1String("tree")) {
        return refuse(QStringLiteral("--format takes tree, tsv or json, not '%1'").arg(formatName));
      }
    }
    if (parser.values(name).size() > 1) return refuse(QStringLiteral("option '--name' given more than once"));
    if (parser.isSet(name)) request.filter.name = parser.value(name);
    if (parser.isSet(className)) request.filter.className = parser.value(className);
    if (parser.isSet(pid)) {
      bool number = false;
      const std::uint32_t value = parser.value(pid).toUInt(&number);
      if (!number || value == 0) {
        return refuse(QStringLiteral("--pid takes a process id, not '%1'").arg(parser.value(pid)));
      }
      request.filter.pid = value;
    }
  }
  return request;
}

}  // namespace vitrine
