#include "platform/htmlhelp/ChmFile.h"

#include <chm_lib.h>

#include <cstdint>
#include <limits>

namespace vitrine {

namespace {

// Larger stored files are refused: the help file's pages and pictures are
// small, and a damaged length must not make us allocate more.
constexpr std::uint64_t kMaxObjectSize = 64u << 20;

std::uint16_t Le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}

// A string field of #SYSTEM, without its terminating NUL.
std::string Text(const std::string& bytes, std::size_t at, std::size_t length) {
  std::string value = bytes.substr(at, length);
  if (const std::size_t nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
  return value;
}

struct Search {
  std::string suffix;
  std::string found;
};

int FindBySuffix(chmFile*, chmUnitInfo* unit, void* context) {
  auto* search = static_cast<Search*>(context);
  const std::string path = unit->path;
  if (path.size() > search->suffix.size() &&
      path.compare(path.size() - search->suffix.size(), search->suffix.size(), search->suffix) == 0) {
    search->found = path;
    return CHM_ENUMERATOR_SUCCESS;
  }
  return CHM_ENUMERATOR_CONTINUE;
}

}  // namespace

std::unique_ptr<ChmFile> ChmFile::Open(const std::string& path) {
  chmFile* file = chm_open(path.c_str());
  if (file == nullptr) return nullptr;
  std::unique_ptr<ChmFile> chm(new ChmFile(file));
  chm->ReadDescription();
  return chm;
}

ChmFile::ChmFile(chmFile* file) : file_(file) {}

ChmFile::~ChmFile() { chm_close(file_); }

std::optional<std::string> ChmFile::Read(const std::string& path) const {
  const std::string absolute = !path.empty() && path.front() == '/' ? path : "/" + path;
  chmUnitInfo unit{};
  if (chm_resolve_object(file_, absolute.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return std::nullopt;
  if (unit.length > kMaxObjectSize) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(unit.length), '\0');
  if (unit.length == 0) return bytes;
  const LONGINT64 read = chm_retrieve_object(file_, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                             static_cast<LONGINT64>(unit.length));
  if (read <= 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(read));
  return bytes;
}

void ChmFile::ReadDescription() {
  // #SYSTEM: a 32-bit version, then records of a 16-bit code, a 16-bit
  // length and that many bytes.
  if (const std::optional<std::string> system = Read("/#SYSTEM")) {
    const std::string& bytes = *system;
    for (std::size_t at = 4; at + 4 <= bytes.size();) {
      const std::uint16_t code = Le16(bytes, at);
      const std::size_t length = Le16(bytes, at + 2);
      at += 4;
      if (at + length > bytes.size()) break;
      switch (code) {
        case 0:
          description_.contentsFile = Text(bytes, at, length);
          break;
        case 1:
          description_.indexFile = Text(bytes, at, length);
          break;
        case 2:
          description_.defaultTopic = Text(bytes, at, length);
          break;
        case 3:
          description_.title = Text(bytes, at, length);
          break;
        default:
          break;
      }
      at += length;
    }
  }
  // Files compiled without these records: the first contents and index
  // files stored in them.
  for (auto [field, suffix] : {std::pair{&description_.contentsFile, ".hhc"}, {&description_.indexFile, ".hhk"}}) {
    if (!field->empty()) continue;
    Search search{suffix, {}};
    chm_enumerate(file_, CHM_ENUMERATE_NORMAL, FindBySuffix, &search);
    *field = search.found;
  }
}

}  // namespace vitrine
