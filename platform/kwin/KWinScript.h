#pragma once

// The KWin script that lists the windows: KWin runs it in its own JavaScript
// engine, and it reports back over the session bus by calling the given
// object's Report(token, json) method. The JSON is an array with one object
// per window (see KWinSession.cpp for the fields read).

#include <string>
#include <string_view>

namespace vitrine::kwin {

// The script's text, reporting to `method` "Report" of `interfaceName` at
// `path` of bus name `service`, with `token` as its first argument.
std::string ListingScript(std::string_view service, std::string_view path, std::string_view interfaceName,
                          std::string_view token);

// The script that stays loaded while the desktop is followed: it reports
// "changed" (same method, same token) whenever KWin adds or removes a
// window, minimises or restores one, renames one or activates one (which
// raises it), and "ready" once it listens.
std::string WatchingScript(std::string_view service, std::string_view path, std::string_view interfaceName,
                           std::string_view token);

}  // namespace vitrine::kwin
