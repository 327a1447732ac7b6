#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "inventory/WindowTreeBuilder.h"
#include "platform/base/WindowHandle.h"

namespace vitrine {

// What the program was asked to do on its command line.
struct CommandLineRequest {
  enum class Kind {
    Window,      // no option of ours: the main window, as always
    Help,        // --help
    Version,     // --version
    Grab,        // --grab WINDOW --output FILE
    List,        // --list
    UsageError,  // anything the parser refused
  };
  Kind kind = Kind::Window;
  QString error;  // for UsageError: one line, without the program's name

  // --grab: a handle, or the active window, or one the user picks.
  enum class Target { Handle, Active, Pick };
  Target target = Target::Handle;
  HWND handle = 0;
  std::string output;  // the bytes given; "-" for standard output
  bool frame = false;
  double delaySeconds = 0;

  // --list
  TreeOptions options;
  bool tsv = false;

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

// The usage text for --help and after a usage error.
QString UsageText();

// "vitrine <version>".
QString VersionText();

}  // namespace vitrine
