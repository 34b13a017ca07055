#include "gm6_fixture.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace korvane::fixture {

Bytes Deflate(const Bytes& payload, int level) {
  uLongf size = compressBound(payload.size());
  Bytes out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(payload.data()), payload.size(), level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

Block Block::Raw(Bytes payload) { return Block{std::move(payload), std::nullopt}; }

Block Block::Zlib(const Bytes& payload, int level) { return Raw(Deflate(payload, level)); }

Block& Block::DamageHeader() {
  // CMF 0x78 with an FLG that makes (CMF*256 + FLG) not a multiple of 31.
  if (bytes.size() >= 2) bytes[1] = static_cast<char>(static_cast<unsigned char>(bytes[1]) ^ 0x01);
  return *this;
}

Block& Block::WrongAdler() {
  if (!bytes.empty()) bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back()) ^ 0xFF);
  return *this;
}

Block& Block::CutShort(std::size_t keep) {
  if (keep < bytes.size()) bytes.resize(keep);
  return *this;
}

Block& Block::Trailing(const Bytes& extra) {
  bytes += extra;
  return *this;
}

Block& Block::DeclareLength(std::int32_t n) {
  declared_length = n;
  return *this;
}

ByteWriter& ByteWriter::Int32(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes_ += static_cast<char>((v >> shift) & 0xFF);
  return *this;
}

ByteWriter& ByteWriter::Raw(const Bytes& bytes) {
  bytes_ += bytes;
  return *this;
}

ByteWriter& ByteWriter::Filler(std::size_t count) {
  // 0xA5 bytes read as an int32 give a large negative number, so a walk that reads a
  // skipped field by mistake goes visibly wrong.
  bytes_.append(count, static_cast<char>(0xA5));
  return *this;
}

ByteWriter& ByteWriter::String(const Bytes& text) {
  return Int32(static_cast<std::int32_t>(text.size())).Raw(text);
}

ByteWriter& ByteWriter::BlockOf(const Block& block) {
  return Int32(block.declared_length.value_or(static_cast<std::int32_t>(block.bytes.size())))
      .Raw(block.bytes);
}

namespace {

class Serializer {
 public:
  explicit Serializer(std::vector<Mark>* marks) : marks_(marks) {}

  Bytes Run(const Project& p) {
    out_.Int32(p.signature).Int32(p.version).Filler(104);
    out_.Int32(p.bar_mode);
    if (p.bar_mode == 2) {
      MarkedSlot(p.back_bar);
      AddMark("bars.back");
      MarkedSlot(p.front_bar);
    }
    AddMark("bars");
    out_.Int32(p.loading_flag);
    if (p.loading_flag != 0) MarkedSlot(p.loading_image);
    AddMark("loading");
    out_.Filler(12).BlockOf(p.icon);
    AddMark("icon");

    out_.Filler(16).String(p.stretch_first).Filler(12).String(p.stretch_second);
    out_.Int32(static_cast<std::int32_t>(p.stretch_pairs.size()));
    for (const auto& [first, second] : p.stretch_pairs) out_.String(first).String(second);
    out_.Int32(static_cast<std::int32_t>(p.stretch_entries.size()));
    for (const auto& entry : p.stretch_entries) out_.String(entry);
    out_.Filler(16);
    AddMark("stretch");

    out_.Int32(p.declared_sound_count.value_or(static_cast<std::int32_t>(p.sounds.size())));
    for (std::size_t i = 0; i < p.sounds.size(); ++i) {
      const Sound& s = p.sounds[i];
      out_.Int32(s.present ? 1 : 0);
      if (s.present) {
        out_.String(s.name).Filler(8).String(".wav").String(s.stored_name);
        out_.Int32(s.data ? 1 : 0);
        if (s.data) out_.BlockOf(*s.data);
        out_.Filler(24);
      }
      AddMark("sound[" + std::to_string(i) + "]");
    }
    AddMark("sounds");

    out_.Filler(4);
    out_.Int32(p.declared_sprite_count.value_or(static_cast<std::int32_t>(p.sprites.size())));
    for (std::size_t i = 0; i < p.sprites.size(); ++i) {
      const Sprite& s = p.sprites[i];
      const std::string entry = "sprite[" + std::to_string(i) + "]";
      out_.Int32(s.present ? 1 : 0);
      if (s.present) {
        out_.String(s.name).Filler(56);
        Slots(s.subimages, s.declared_count, entry + ".slot");
      }
      AddMark(entry);
    }

    out_.Filler(4);
    out_.Int32(p.declared_background_count.value_or(static_cast<std::int32_t>(p.backgrounds.size())));
    for (std::size_t i = 0; i < p.backgrounds.size(); ++i) {
      const Background& b = p.backgrounds[i];
      const std::string entry = "background[" + std::to_string(i) + "]";
      out_.Int32(b.present ? 1 : 0);
      if (b.present) {
        out_.String(b.name).Filler(52);
        Slots(b.images, b.declared_count, entry + ".image");
      }
      AddMark(entry);
    }
    AddMark("end");
    out_.Raw(p.trailing);
    return out_.bytes();
  }

 private:
  void MarkedSlot(const Slot& slot) {
    if (slot) {
      out_.Int32(kPresentMarker).BlockOf(*slot);
    } else {
      out_.Int32(-1);
    }
  }

  void Slots(const std::vector<Slot>& slots, std::optional<std::int32_t> declared,
             const std::string& prefix) {
    out_.Int32(declared.value_or(static_cast<std::int32_t>(slots.size())));
    for (std::size_t j = 0; j < slots.size(); ++j) {
      MarkedSlot(slots[j]);
      if (slots[j]) AddMark(prefix + "[" + std::to_string(j) + "]");
    }
  }

  void AddMark(std::string name) {
    if (marks_) marks_->push_back({std::move(name), out_.size()});
  }

  ByteWriter out_;
  std::vector<Mark>* marks_;
};

}  // namespace

Bytes Serialize(const Project& project, std::vector<Mark>* marks) {
  return Serializer(marks).Run(project);
}

std::int64_t MarkOffset(const std::vector<Mark>& marks, const std::string& name) {
  for (const Mark& mark : marks) {
    if (mark.name == name) return mark.offset;
  }
  throw std::out_of_range("no mark " + name);
}

Project CompleteProject() {
  Project p;
  p.bar_mode = 2;
  p.back_bar = Block::Zlib("back bar pixels");
  p.front_bar = Block::Zlib("front bar pixels");
  p.loading_flag = 1;
  p.loading_image = Block::Zlib("loading image pixels");
  p.icon = Block::Raw(Bytes("\x00\x00\x01\x00 icon", 10));
  p.stretch_first = "first";
  p.stretch_second = "second";
  p.stretch_pairs = {{"key", "value"}};
  p.stretch_entries = {"entry"};
  p.sounds = {Sound{true, "snd_boom", "boom.wav", Block::Zlib("RIFF boom")}};
  p.sprites = {Sprite{true, "spr_hero", {Block::Zlib("hero 0"), Block::Zlib("hero 1")}, {}}};
  p.backgrounds = {Background{true, "bg_sky", {Block::Zlib("sky")}, {}}};
  return p;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

std::map<std::string, std::string> ListTree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      tree[relative] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[relative] = "folder";
    } else {
      tree[relative] = "file: " + ReadFile(entry.path().string());
    }
  }
  return tree;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace korvane::fixture
