#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/base/WindowHandle.h"

namespace vitrine {

// Show commands of ShellExecuteA. The desktop's opener shows what it opens
// in its own way; the value is accepted and not passed on.
inline constexpr int SW_SHOW = 5;

// Results of ShellExecuteA at or below 32 are failures, as on the system
// the program was designed for.
inline constexpr std::intptr_t SE_ERR_FNF = 2;        // no opener found
inline constexpr std::intptr_t SE_ERR_NOASSOC = 31;   // a verb other than "open"
inline constexpr std::intptr_t kShellExecuteOk = 42;  // the opener was started

// Opens `file` (a web address, a document) with the desktop's program for
// it: starts the desktop's opener (xdg-open) with `file` as its one
// argument, never through a shell, and returns without waiting for it; the
// opener is reaped when it ends. Only the verb "open" is known. `owner`,
// `parameters` and `directory` are accepted for the callers' sake: the
// opener takes neither (the one caller passes none). Returns
// kShellExecuteOk when the opener was started, else an error value <= 32.
std::intptr_t ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                            const char* directory, int showCommand);

// The program ShellExecuteA starts: "xdg-open" from the absolute folders of
// PATH (a relative or empty entry, which would mean the current folder, is
// passed over). A test sets a program of its own; "" puts the default back.
void SetDesktopOpener(std::string program);
std::string DesktopOpener();

// Starts `program` (an absolute path) with the single argument `argument`
// (Spawn, platform/process/ChildProcess.h: the program's environment,
// default signal handling, only the standard descriptors) and lets it run
// detached. Returns the child's process id, or -1 when it could not be
// started. The child is reaped when it ends, without anyone waiting for
// it; the parent never blocks.
pid_t SpawnDetached(const std::string& program, const std::string& argument);

}  // namespace vitrine
