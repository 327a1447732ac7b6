#include "platform/module/Module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/version/ExecutablePath.h"

namespace vitrine {

Module::~Module() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Module::GetProcAddress(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

std::vector<std::string> ProgramFolders() {
  const std::string executable = OwnExecutablePath();
  const std::size_t slash = executable.rfind('/');
  if (executable.empty() || slash == std::string::npos) return {};
  const std::string folder = executable.substr(0, slash == 0 ? 1 : slash);
  std::vector<std::string> folders{folder};
  if (std::string_view(VITRINE_LIBRARY_ARCHITECTURE).empty()) {
    folders.push_back(folder + "/../lib/vitrine");
  } else {
    folders.push_back(folder + "/../lib/" VITRINE_LIBRARY_ARCHITECTURE "/vitrine");
  }
  return folders;
}

std::unique_ptr<Module> LoadLibraryFrom(const std::vector<std::string>& folders, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return nullptr;
  for (const std::string& folder : folders) {
    // Only absolute folders: a relative one would be the current folder's.
    if (folder.empty() || folder.front() != '/') continue;
    const std::string path = folder + "/" + name;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Its own symbols stay its own: the module is a separate engine. It
    // stays mapped until the program ends, as objects it made (windows)
    // may outlive its last owner.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) continue;
    auto module = std::make_unique<Module>(handle);
    module->path_ = path;
    return module;
  }
  return nullptr;
}

std::unique_ptr<Module> LoadLibraryA(const std::string& name) { return LoadLibraryFrom(ProgramFolders(), name); }

}  // namespace vitrine
