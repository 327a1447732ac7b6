#pragma once

#include <cstdio>
#include <string>

#include "app/CommandLine.h"
#include "platform/desktop/Desktop.h"

class QJsonObject;

namespace vitrine {

// Exit statuses of the modes without the main window.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Writes `text` to standard output; a failure is said on `errors` with the
// system's reason ("cannot write to standard output: Broken pipe").
int WriteStandardOutput(const std::string& text, std::FILE* errors);

// Says `message` on `errors` as the program's ("vitrine: ..."); gives
// `status`.
int Fail(std::FILE* errors, const std::string& message, int status = kExitFailure);

// "window 0x...".
std::string Named(HWND window);

// The top-level window the desktop names `name` in place of its handle
// (WindowHierarchy::HandleName, case ignored); 0 when none.
HWND WindowNamed(Desktop& desktop, const std::string& name);

// That no window has the handle asked for; with the window the same digits
// name in hexadecimal, when one has: a handle copied without its "0x".
std::string NoSuchWindowText(const CommandLineRequest& request, HWND window, Desktop& desktop);

// --grab: grabs the window the request names and writes its picture.
// Messages go to `errors`, one line each.
int RunGrabRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors);

// --list: prints the tree the main window would build to standard output,
// in the request's format and filtered by it. kExitFailure when filters
// were given and no window matched.
int RunListRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors);

// --info: the window's details and its properties (and its frame's), as
// text or one JSON object.
int RunInfoRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors);

// --watch: the window's events, a line each and flushed each, until the
// window is destroyed (its end line, kExitSuccess) or SIGINT or SIGTERM
// stops it (kExitSuccess: a stop is how a watch is meant to end).
int RunWatchRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors);

// The JSON object of one window as --list and --info write it; `depth`
// omitted when negative.
QJsonObject ListedWindowObject(Desktop& desktop, HWND window, HWND parent, int depth, bool mapped,
                               const std::string& title, const WindowIdentity& identity);

// --info's object of `window`: as --list writes it, the depth the tree's
// with its default options (none when the tree leaves it out).
QJsonObject InfoWindowObject(Desktop& desktop, HWND window);

}  // namespace vitrine
