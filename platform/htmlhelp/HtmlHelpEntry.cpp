// The HTML help engine module's entry point. Loaded by the program on its
// first help request and kept until it ends; it runs on the program's
// user-interface thread, in the program's own QApplication.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "platform/htmlhelp/HelpViewer.h"
#include "platform/htmlhelp/HtmlHelp.h"

namespace vitrine {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string ExecutableFolder() {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? FolderOf(std::string(buffer.data(), static_cast<std::size_t>(n))) : std::string();
}

std::string ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ExecutableFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  return FolderOf(info.dli_fname);
}

bool IsFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A bare file name is looked for in the program's installation folders,
// and nowhere else: beside the program (the build tree), in its data folder
// of an installation (../share/vitrine, whatever the prefix), and beside
// this module; never in the current folder. An absolute path is taken as
// given. "" when it is not found, or when the name is relative to the
// current folder ("help/Vitrine.chm").
std::string Resolve(const std::string& file) {
  if (!file.empty() && file.front() == '/') return file;
  if (file.empty() || file.find('/') != std::string::npos) return {};
  const std::string program = ExecutableFolder();
  for (const std::string& folder :
       {program, program.empty() ? program : program + "/../share/vitrine", ModuleFolder()}) {
    if (!folder.empty() && folder.front() == '/' && IsFile(folder + "/" + file)) return folder + "/" + file;
  }
  return {};
}

// The help file reader is installed beside this module.
std::string Reader() {
  const std::string folder = ModuleFolder();
  return !folder.empty() && folder.front() == '/' ? folder + "/" + kChmReader : std::string();
}

// One viewer per help file, as long as the user keeps it open.
std::vector<QPointer<HelpViewer>>& Viewers() {
  static std::vector<QPointer<HelpViewer>> viewers;
  return viewers;
}

HWND Open(const char* file, unsigned command) {
  if (QApplication::instance() == nullptr || file == nullptr) return 0;
  if (command != HH_DISPLAY_TOPIC && command != HH_DISPLAY_TOC && command != HH_DISPLAY_INDEX) return 0;
  // A file not found is shown as the viewer's notice, under its name.
  const std::string path = Resolve(file);
  const QString name = QString::fromStdString(path.empty() ? std::string(file) : path);
  HelpViewer* viewer = nullptr;
  for (const QPointer<HelpViewer>& open : Viewers()) {
    HelpViewer* candidate = open.data();
    if (candidate != nullptr && candidate->Path() == name) viewer = candidate;
  }
  if (viewer == nullptr) {
    // No owner: the viewer is a window of its own beside the program's. It
    // shows itself once the reader has read the file; the program answers
    // meanwhile.
    viewer = new HelpViewer(path.empty() ? nullptr : ChmReading::Start(path, Reader()), name);
    Viewers().emplace_back(viewer);
  }
  viewer->Show(command == HH_DISPLAY_INDEX ? HelpViewer::Pane::Index : HelpViewer::Pane::Contents);
  return static_cast<HWND>(viewer->winId());
}

}  // namespace

}  // namespace vitrine

extern "C" __attribute__((visibility("default"))) vitrine::HWND HtmlHelpA(vitrine::HWND, const char* file,
                                                                          unsigned command, std::uintptr_t) {
  // Nothing may cross back into the caller's frames.
  try {
    return vitrine::Open(file, command);
  } catch (...) {
    return 0;
  }
}
