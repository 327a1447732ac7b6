#include "platform/shell/ShellExecute.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/process/ChildProcess.h"

namespace vitrine {

namespace {

std::mutex g_openerMutex;
std::string g_opener;

std::string FindInPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate(folder);
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

void SetDesktopOpener(std::string program) {
  const std::lock_guard lock(g_openerMutex);
  g_opener = std::move(program);
}

std::string DesktopOpener() {
  {
    const std::lock_guard lock(g_openerMutex);
    if (!g_opener.empty()) return g_opener;
  }
  return FindInPath("xdg-open");
}

pid_t SpawnDetached(const std::string& program, const std::string& argument) {
  Spawned opener = Spawn({program, {argument}, {}});
  if (opener.error != 0) return -1;
  return opener.child.Detach();
}

std::intptr_t ShellExecuteA(HWND, const char* verb, const char* file, const char*, const char*, int) {
  if (verb != nullptr && std::strcmp(verb, "open") != 0) return SE_ERR_NOASSOC;
  if (file == nullptr || *file == '\0') return SE_ERR_FNF;
  const std::string opener = DesktopOpener();
  if (opener.empty()) return SE_ERR_FNF;
  return SpawnDetached(opener, file) > 0 ? kShellExecuteOk : SE_ERR_FNF;
}

}  // namespace vitrine
