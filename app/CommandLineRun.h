#pragma once

#include <cstdio>
#include <string>

#include "app/CommandLine.h"
#include "platform/desktop/Desktop.h"

namespace vitrine {

// Exit statuses of the modes without the main window.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Writes `text` to standard output; a failure is said on `errors` with the
// system's reason ("cannot write to standard output: Broken pipe").
int WriteStandardOutput(const std::string& text, std::FILE* errors);

// --grab: grabs the window the request names and writes its picture.
// Messages go to `errors`, one line each.
int RunGrabRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors);

// --list: prints the tree the main window would build to standard output,
// in the request's format and filtered by it. kExitFailure when filters
// were given and no window matched.
int RunListRequest(const CommandLineRequest& request, Desktop& desktop, std::FILE* errors);

}  // namespace vitrine
