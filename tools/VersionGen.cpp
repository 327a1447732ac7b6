// vitrine_versiongen DESCRIPTION OUTPUT
//
// Turns a version description into the version information blob that
// platform/VersionInfo.cpp reads (its layout is described there). OUTPUT
// ending in ".cpp" gets a C++ source that places the blob in the
// ".vitrine.version" section; any other OUTPUT gets the raw blob.
//
// The description has one item a line:
//   fixed-file-version 1.0.0.1
//   fixed-product-version 1.0.0.1
//   translation 040D 04E7          language and code page, hexadecimal
//   string CompanyName Vitrine Developers
// Without fixed versions the blob has no fixed file information.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Block {
  std::string key;
  std::uint16_t type = 0;  // 0 binary, 1 text
  std::vector<std::uint8_t> value;
  std::vector<Block> children;
};

struct Description {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> fixedFileVersion;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> fixedProductVersion;
  std::uint16_t language = 0;
  std::uint16_t codePage = 0;
  bool hasTranslation = false;
  std::vector<std::pair<std::string, std::string>> strings;
};

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Pad4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

void Write(std::vector<std::uint8_t>& out, const Block& block) {
  const std::size_t begin = out.size();
  out.resize(begin + 6);
  out.insert(out.end(), block.key.begin(), block.key.end());
  out.push_back(0);
  Pad4(out);
  out.insert(out.end(), block.value.begin(), block.value.end());
  for (const Block& child : block.children) {
    Pad4(out);
    Write(out, child);
  }
  const std::size_t length = out.size() - begin;
  if (length > 0xFFFF || block.value.size() > 0xFFFF) throw std::runtime_error("block \"" + block.key + "\" too long");
  Put16(out, begin, length);
  Put16(out, begin + 2, block.value.size());
  Put16(out, begin + 4, block.type);
}

std::pair<std::uint32_t, std::uint32_t> ParseVersion(const std::string& text) {
  std::uint32_t parts[4] = {};
  std::istringstream in(text);
  for (int i = 0; i < 4; ++i) {
    unsigned long part = 0;
    if (!(in >> part) || part > 0xFFFF || (i < 3 && in.get() != '.')) {
      throw std::runtime_error("version \"" + text + "\" is not four numbers 0..65535 joined by dots");
    }
    parts[i] = static_cast<std::uint32_t>(part);
  }
  if (in.peek() != EOF) throw std::runtime_error("version \"" + text + "\" has trailing text");
  return {parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]};
}

std::uint16_t ParseHex16(const std::string& text) {
  std::size_t used = 0;
  const unsigned long value = std::stoul(text, &used, 16);
  if (used != text.size() || value > 0xFFFF) throw std::runtime_error("\"" + text + "\" is not a 16-bit hex number");
  return static_cast<std::uint16_t>(value);
}

Description ReadDescription(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Description description;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string item;
    fields >> item;
    if (item == "fixed-file-version" || item == "fixed-product-version") {
      std::string version;
      fields >> version;
      (item == "fixed-file-version" ? description.fixedFileVersion : description.fixedProductVersion) =
          ParseVersion(version);
    } else if (item == "translation") {
      std::string language;
      std::string codePage;
      fields >> language >> codePage;
      description.language = ParseHex16(language);
      description.codePage = ParseHex16(codePage);
      description.hasTranslation = true;
    } else if (item == "string") {
      std::string name;
      fields >> name;
      std::string value;
      std::getline(fields >> std::ws, value);
      if (name.empty()) throw std::runtime_error("string without a name");
      description.strings.emplace_back(name, value);
    } else {
      throw std::runtime_error("unknown item \"" + item + "\"");
    }
  }
  if (!description.hasTranslation && !description.strings.empty()) {
    throw std::runtime_error("strings need a translation");
  }
  return description;
}

std::vector<std::uint8_t> BuildBlob(const Description& description) {
  Block root{"VS_VERSION_INFO", 0, {}, {}};
  if (description.fixedFileVersion || description.fixedProductVersion) {
    const auto file = description.fixedFileVersion.value_or(std::pair<std::uint32_t, std::uint32_t>{});
    const auto product = description.fixedProductVersion.value_or(std::pair<std::uint32_t, std::uint32_t>{});
    // Signature, structure version, the two versions; flags, system, type and
    // date stay 0: nothing here reads them.
    const std::uint32_t fields[13] = {0xFEEF04BD, 0x00010000, file.first, file.second, product.first, product.second};
    for (const std::uint32_t field : fields) Append32(root.value, field);
  }
  if (description.hasTranslation) {
    char key[9];
    std::snprintf(key, sizeof key, "%04X%04X", description.language, description.codePage);
    Block table{key, 1, {}, {}};
    for (const auto& [name, text] : description.strings) {
      Block string{name, 1, {text.begin(), text.end()}, {}};
      string.value.push_back(0);
      table.children.push_back(std::move(string));
    }
    root.children.push_back(Block{"StringFileInfo", 1, {}, {std::move(table)}});
    Block translation{"Translation", 0, {}, {}};
    Append32(translation.value, static_cast<std::uint32_t>(description.codePage) << 16 | description.language);
    root.children.push_back(Block{"VarFileInfo", 1, {}, {std::move(translation)}});
  }
  std::vector<std::uint8_t> blob;
  Write(blob, root);
  return blob;
}

void WriteSource(const std::string& path, const std::vector<std::uint8_t>& blob) {
  std::ofstream out(path);
  out << "// Generated by vitrine_versiongen; edits are lost at the next build.\n"
         "#include <cstdint>\n\n"
         "namespace {\n"
         "// Nothing refers to it: the version reader finds it by its section name,\n"
         "// so both the compiler (used) and the linker (retain) must keep it.\n"
         "[[gnu::used, gnu::retain, gnu::section(\".vitrine.version\"), gnu::aligned(4)]]\n"
         "const std::uint8_t kVersionInfo[] = {";
  for (std::size_t i = 0; i < blob.size(); ++i) {
    out << (i % 16 == 0 ? "\n   " : "") << ' ' << static_cast<unsigned>(blob[i]) << ',';
  }
  out << "\n};\n}  // namespace\n";
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteRaw(const std::string& path, const std::vector<std::uint8_t>& blob) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vitrine_versiongen DESCRIPTION OUTPUT(.cpp)\n";
    return 2;
  }
  try {
    const std::string output = argv[2];
    const auto blob = BuildBlob(ReadDescription(argv[1]));
    if (output.ends_with(".cpp")) {
      WriteSource(output, blob);
    } else {
      WriteRaw(output, blob);
    }
  } catch (const std::exception& e) {
    std::cerr << "vitrine_versiongen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
