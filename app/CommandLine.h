#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

#include "export/JpegWriter.h"
#include "inventory/WindowTreeBuilder.h"
#include "platform/base/WindowHandle.h"

namespace vitrine {

// What the program was asked to do on its command line.
struct CommandLineRequest {
  enum class Kind {
    Window,      // no option of ours: the main window, as always
    Help,        // --help
    Version,     // --version
    Grab,        // --grab WINDOW [--output FILE | FILE]
    List,        // --list
    Info,        // --info WINDOW
    Watch,       // --watch WINDOW
    UsageError,  // anything the parser refused
  };
  Kind kind = Kind::Window;
  QString error;  // for UsageError: one line, without the program's name

  // --grab: a handle, or the active window, or one the user picks, or the
  // whole screen; --info and --watch: the same but the pick.
  enum class Target { Handle, Active, Pick, Root };
  Target target = Target::Handle;
  HWND handle = 0;
  // The handle's digits read as hexadecimal, when it was written as a bare
  // decimal number: what the user may have meant when no window has the
  // decimal one.
  std::optional<HWND> hexReading;
  // The window as named in braces in place of a handle ("{1a2b3c4d}", as
  // --list writes a window the desktop names so); `handle` is 0 then.
  std::string handleName;
  // The bytes given; "-" for standard output; empty when none was named
  // (standard output when it is no terminal, else a new file).
  std::string output;
  bool frame = false;
  double delaySeconds = 0;
  int jpegQuality = kJpegQuality;

  // --list
  TreeOptions options;
  // --list takes tree, tsv, json; --info text or json; --watch text or
  // jsonl (Tree stands for the modes' plain text).
  enum class Format { Tree, Tsv, Json, Jsonl };
  Format format = Format::Tree;
  // Only the windows that match every filter given: a title or a WM_CLASS
  // class holding the text (case ignored), a _NET_WM_PID.
  struct Filter {
    std::optional<QString> name;
    std::optional<QString> className;
    std::optional<std::uint32_t> pid;
    bool Any() const { return name || className || pid; }
  } filter;

  // --watch: the structure events of the window's subwindows too.
  bool children = false;

  // -display, for the modes that run without the main window.
  std::string displayName;
};

// The program's words as text, each byte kept: bytes that are no UTF-8
// text (a file name in another encoding) are held one each as U+DC80 to
// U+DCFF, code units that no decoded text holds, so ArgumentBytes gives
// back exactly the bytes given.
QStringList ArgumentsFromBytes(int argc, const char* const* argv);

// The bytes of a word that ArgumentsFromBytes made.
std::string ArgumentBytes(const QString& argument);

// Parses `arguments` (the program's name first), the form library's own
// options (-platform, -display, -style ...) accepted and left to it.
CommandLineRequest ParseCommandLine(const QStringList& arguments);

// The usage text for --help.
QString UsageText();

// What a usage error prints after its own line: where the usage is.
QString UsageHint();

// "vitrine <version>".
QString VersionText();

}  // namespace vitrine
