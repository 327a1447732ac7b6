#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vitrine {

// A shared module loaded into the program, unloaded when the last owner
// lets it go.
class Module {
 public:
  explicit Module(void* handle) : handle_(handle) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module();

  // The address of the exported symbol `name`, null when the module has
  // none.
  void* GetProcAddress(const char* name) const;
  const std::string& Path() const { return path_; }

 private:
  friend std::unique_ptr<Module> LoadLibraryFrom(const std::vector<std::string>& folders, const std::string& name);
  void* handle_;
  std::string path_;
};

// The program's own installation folders, where its modules are looked
// for: the executable's folder (the build tree), then the program's private
// module folder of an installation, whatever the prefix: in the multiarch
// library folder, ../lib/<triplet>/vitrine (../lib/vitrine where the build
// knows no triplet).
// Never the current folder or a search path another user could plant a
// file in.
std::vector<std::string> ProgramFolders();

// Loads the module file `name` (a bare file name; a name with a "/" is
// refused) from the first of `folders` that holds it. Null when none does
// or it cannot be loaded.
std::unique_ptr<Module> LoadLibraryFrom(const std::vector<std::string>& folders, const std::string& name);

// LoadLibraryFrom(ProgramFolders(), name).
std::unique_ptr<Module> LoadLibraryA(const std::string& name);

}  // namespace vitrine
