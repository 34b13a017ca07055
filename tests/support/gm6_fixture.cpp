/*
 * Turns a Project description into the bytes of a project file, and supplies the payloads, pixels,
 * folders and file readers that tests need around it. Serialize hands the project to a Serializer,
 * which picks one of three layouts by version and appends field after field to a ByteWriter,
 * noting named offsets as it goes. Blocks are written as they stand, and declared lengths and
 * counts may disagree with the content, so malformed files come from the same path as sound ones.
 * The 8.x layout differs most: its entries are built apart and compressed whole, so a mark inside
 * one can only point to the block's end.
 */
#include "gm6_fixture.h"

#include "reading/reader_layers.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace korvane::fixture {

Bytes Deflate(const Bytes& payload, int level) {
  // `size` goes in as the room in `out` and comes back as the bytes written, hence the resize
  // below.
  uLongf size = compressBound(payload.size());
  Bytes out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(payload.data()), payload.size(), level) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

namespace {

// One zlib call (`call`) over whole buffers: all of `in` offered, at most `capacity` bytes
// taken out; what it produced.
template <typename Call>
Bytes OverWholeBuffers(z_stream& stream, const Bytes& in, std::size_t capacity, Call call) {
  // There is one call and no loop, so `capacity` is a hard limit on the output. total_out counts
  // from the stream's start, which fits because each caller brings a new stream.
  Bytes out(capacity, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  call(stream);
  out.resize(stream.total_out);
  return out;
}

}  // namespace

Bytes DeflateWithDictionary(const Bytes& payload, const Bytes& dictionary) {
  // The zeroed fields make zlib use its own allocation functions; they must be set before the init
  // call.
  z_stream stream{};
  deflateInit(&stream, 6);
  // The dictionary has to be set before the first deflate call, since the zlib header records its
  // checksum.
  deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                       static_cast<uInt>(dictionary.size()));
  // Room for deflateBound bytes lets a single Z_FINISH call complete the stream.
  const Bytes out = OverWholeBuffers(stream, payload, deflateBound(&stream, payload.size()),
                                     [](z_stream& s) { deflate(&s, Z_FINISH); });
  deflateEnd(&stream);
  return out;
}

// The result of inflate is not looked at: a cut or damaged stream gives whatever came out before
// the trouble, up to `at_most` bytes.
Bytes InflateWhatIsThere(const Bytes& zlib_stream, std::size_t at_most) {
  z_stream stream{};
  inflateInit(&stream);
  const Bytes out = OverWholeBuffers(stream, zlib_stream, at_most,
                                     [](z_stream& s) { inflate(&s, Z_SYNC_FLUSH); });
  inflateEnd(&stream);
  return out;
}

// With no declared length, BlockOf writes the real size at the time of writing, so later changes
// to the bytes are counted.
Block Block::Raw(Bytes payload) { return Block{std::move(payload), std::nullopt}; }

Block Block::Zlib(const Bytes& payload, int level) { return Raw(Deflate(payload, level)); }

// Flipping the lowest bit moves the 16-bit header value by one, so a multiple of 31 stops being
// one: 0x789C is 31 * 996, 0x789D is not a multiple. A second call undoes the first.
Block& Block::DamageHeader() {
  // CMF 0x78 with an FLG that makes (CMF*256 + FLG) not a multiple of 31.
  if (bytes.size() >= 2) bytes[1] = static_cast<char>(static_cast<unsigned char>(bytes[1]) ^ 0x01);
  return *this;
}

// The last byte of a zlib stream belongs to its Adler-32 checksum, so the compressed data stays
// whole and only the final check fails. Call it before Trailing, or it changes a byte of the extra
// data instead.
Block& Block::WrongAdler() {
  if (!bytes.empty()) bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back()) ^ 0xFF);
  return *this;
}

// Only shortens; a `keep` at or past the end changes nothing. The written length shrinks too
// unless DeclareLength has fixed it.
Block& Block::CutShort(std::size_t keep) {
  if (keep < bytes.size()) bytes.resize(keep);
  return *this;
}

Block& Block::Trailing(const Bytes& extra) {
  bytes += extra;
  return *this;
}

// Changes the number written before the bytes, not the bytes, so a reader that believes it ends up
// at the wrong place for what follows.
Block& Block::DeclareLength(std::int32_t n) {
  declared_length = n;
  return *this;
}

// Lowest byte first: 258 becomes 02 01 00 00. The shifts work on the unsigned value, so -1 becomes
// four FF bytes.
ByteWriter& ByteWriter::Int32(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes_ += static_cast<char>((v >> shift) & 0xFF);
  return *this;
}

// The bit pattern of the double, lowest byte first: 1.0 ends in F0 3F after six zero bytes.
ByteWriter& ByteWriter::Double(double value) {
  const auto v = std::bit_cast<std::uint64_t>(value);
  for (int shift = 0; shift < 64; shift += 8) bytes_ += static_cast<char>((v >> shift) & 0xFF);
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

// An int32 length and then the bytes, with no terminator; empty text is four zero bytes.
ByteWriter& ByteWriter::String(const Bytes& text) {
  return Int32(static_cast<std::int32_t>(text.size())).Raw(text);
}

ByteWriter& ByteWriter::BlockOf(const Block& block) {
  return Int32(block.declared_length.value_or(static_cast<std::int32_t>(block.bytes.size())))
      .Raw(block.bytes);
}

namespace {

// Writes one project. `out_` is not cleared between runs, so a new Serializer is needed for each
// file. The order of the calls in the Run methods is the file layout itself: adding or moving one
// shifts everything after it.
class Serializer {
 public:
  explicit Serializer(std::vector<Mark>* marks) : marks_(marks) {}

  Bytes Run(const Project& p) {
    switch (p.version) {
      case 500: case 510: case 530: return Run5(p);
      case 800: case 810: return Run8(p);
      default: return Run6(p);
    }
  }

 private:
  // 600, 701 and every version without a layout of its own.
  Bytes Run6(const Project& p) {
    const bool seven = p.version == 701;
    out_.Int32(p.signature).Int32(p.version);
    std::int64_t first_encoded = 0;
    if (seven) {
      // The two counts come first and the seed sits between the two runs of junk, so its place
      // depends on the first count.
      out_.Int32(p.junk_before_seed).Int32(p.junk_after_seed);
      // A negative count (a hostile file) gets no junk.
      out_.Filler(4 * static_cast<std::size_t>(std::max(p.junk_before_seed, 0))).Int32(p.seed);
      out_.Filler(4 * static_cast<std::size_t>(std::max(p.junk_after_seed, 0)));
      // With junk counts 2 and 1 the seed is at offset 24, the second junk ends at 32 and encoding
      // starts at 33.
      first_encoded = out_.size() + 1;  // the game id's first byte stays plain
      out_.Filler(20).Int32(702).Filler(88);
    } else {
      out_.Filler(104);
    }
    LoadingSlots(p);
    out_.Filler(12).BlockOf(p.icon);
    AddMark("icon");

    if (seven) {
      out_.Filler(16).String(p.stretch_first).String("1.0").Filler(8).String(p.stretch_second);
      Pairs(p);
      out_.Filler(16);
      // 701 has four strings and no count: a short list is filled up with empty strings and
      // entries past the fourth are not written. The other branch writes a count and the whole
      // list.
      for (std::size_t i = 0; i < 4; ++i) {
        out_.String(i < p.stretch_entries.size() ? p.stretch_entries[i] : Bytes());
      }
      out_.Filler(4);
    } else {
      out_.Filler(16).String(p.stretch_first).Filler(12).String(p.stretch_second);
      Pairs(p);
      out_.Int32(static_cast<std::int32_t>(p.stretch_entries.size()));
      for (const auto& entry : p.stretch_entries) out_.String(entry);
      out_.Filler(16);
    }
    AddMark("stretch");

    SoundEntries(p, [&](const Sound& s) {
      out_.String(s.name);
      // Both branches write 8 bytes, so leaving out the properties does not move the fields behind
      // them.
      if (s.properties) {
        out_.Int32(600).Int32(SoundKind(s));
      } else {
        out_.Filler(8);
      }
      out_.String(s.extension).String(s.stored_name);
      // Tells whether sound data follows; this is separate from the entry's own `present` flag.
      out_.Int32(s.data ? 1 : 0);
      if (s.data) out_.BlockOf(*s.data);
      SoundTail(s);
    });

    SlotEntries(p, false);
    if (!seven) return out_.bytes();
    // Encoding comes last because it depends on each byte's final offset in the file. It replaces
    // bytes in place, so the marks taken earlier stay right.
    Bytes bytes = out_.bytes();
    const auto table = ObfuscatedReader::EncodingTable(p.seed);
    for (std::size_t i = static_cast<std::size_t>(first_encoded); i < bytes.size(); ++i) {
      const auto plain = static_cast<std::uint8_t>(bytes[i]);
      // The offset is added to the plain byte modulo 256 before the lookup: 0xF0 at offset 33 is
      // 240 + 33 = 273, which picks table[17].
      bytes[i] = static_cast<char>(table[static_cast<std::uint8_t>(plain + i)]);
    }
    return bytes;
  }

  Bytes Run5(const Project& p) {
    out_.Int32(p.signature).Int32(p.version).Int32(0).Filler(20);
    // The version comes a second time here. The filler after it is 88 bytes for 530 and 84 for 500
    // and 510.
    out_.Int32(p.version).Filler(52 + 4 + 16 + (p.version == 530 ? 16 : 12));
    LoadingSlots(p);
    if (p.version != 500) out_.Filler(12);
    out_.BlockOf(p.icon);
    AddMark("icon");
    out_.Filler(16).String(p.stretch_first).Filler(12).String(p.stretch_second);
    if (p.version == 530) Pairs(p);
    out_.Filler(4);
    AddMark("stretch");

    SoundEntries(p, [&](const Sound& s) {
      // There is no separate data flag in this layout: a kind of -1 says that no block follows the
      // extension.
      out_.String(s.name).Int32(440).Int32(s.data ? SoundKind(s) : -1).String(s.extension);
      if (s.data) out_.BlockOf(*s.data);
      if (s.properties) {
        // Three int32s, as long as the 12 bytes of filler. The last is the opposite of preload,
        // and a missing preload counts as true, giving 0.
        out_.Int32(0).Int32(1).Int32(s.properties->preload.value_or(true) ? 0 : 1);
      } else {
        out_.Filler(12);
      }
    });
    SlotEntries(p, true);
    return out_.bytes();
  }

  Bytes Run8(const Project& p) {
    out_.Int32(p.signature).Int32(p.version).Filler(20).Int32(800);
    // The header stays plain: it is set aside in `settings` while `out_` starts empty and gathers
    // the fields up to EndEntry, which compresses them into one block behind the header.
    ByteWriter settings;
    std::swap(out_, settings);
    out_.Filler(92).Int32(p.bar_mode);
    if (p.bar_mode == 2) {
      FlaggedBlock(p.back_bar);
      FlaggedBlock(p.front_bar);
    }
    out_.Int32(p.loading_flag);
    if (p.loading_flag != 0) FlaggedBlock(p.loading_image);
    out_.Filler(12).BlockOf(p.icon);
    out_.Filler(16).String(p.stretch_first).String("1.0").Filler(8).String(p.stretch_second);
    out_.Filler(16);
    for (std::size_t i = 0; i < 4; ++i) {
      out_.String(i < p.stretch_entries.size() ? p.stretch_entries[i] : Bytes());
    }
    out_.Filler(8);
    // The four names get the same offset, the end of the settings block, whatever the bar mode and
    // loading flag are.
    EndEntry(settings, {"bars.back", "bars", "loading", "icon"});

    out_.Int32(800).Int32(0).Filler(8);  // no triggers
    out_.Int32(800);
    Pairs(p);
    out_.Filler(8).Int32(800);  // and the sounds' section version
    AddMark("stretch");

    CompressedEntries(p.sounds, p.declared_sound_count, "sound", 800,
                      [&](const Sound& s, const std::string&, std::vector<std::string>&) {
      out_.Int32(SoundKind(s)).String(s.extension);
      out_.String(s.stored_name).Int32(s.data ? 1 : 0);
      if (s.data) out_.BlockOf(*s.data);
      SoundTail(s);
    });
    AddMark("sounds");

    out_.Int32(800);
    CompressedEntries(p.sprites, p.declared_sprite_count, "sprite", 800,
                      [&](const Sprite& s, const std::string& name, std::vector<std::string>& marks) {
      if (s.properties) {
        out_.Int32(Int(s.properties->origin_x)).Int32(Int(s.properties->origin_y));
      } else {
        out_.Filler(8);
      }
      // Counts the three groups written below: two subimages, one empty slot and one damaged frame
      // give 4. A declared count replaces the number but not the frames.
      out_.Int32(s.declared_count.value_or(
          SlotCount(s.subimages, s.empty_slots_after + s.damaged_frames_after)));
      for (std::size_t j = 0; j < s.subimages.size(); ++j) {
        out_.Int32(800);
        // A slot without a size of its own in `sizes` takes the sprite's.
        const auto [width, height] =
            j < s.sizes.size() ? s.sizes[j] : std::pair(s.width, s.height);
        Frame(s.subimages[j], width, height);
        // Only the name is kept here, because the offset is not known until the entry has been
        // compressed.
        if (s.subimages[j]) marks.push_back(name + ".slot[" + std::to_string(j) + "]");
      }
      for (std::int32_t j = 0; j < s.empty_slots_after; ++j) {
        out_.Int32(800);
        Frame(std::nullopt, 0, 0);
      }
      for (std::int32_t j = 0; j < s.damaged_frames_after; ++j) {
        out_.Int32(800);
        // A frame that claims one pixel but carries a block of length 0.
        Frame(Block::Raw(""), 1, 1);
      }
      // Eight int32s or 32 bytes of filler, so both forms are equally long.
      if (s.properties) {
        const SpriteProperties& q = *s.properties;
        out_.Int32(Int(q.mask_shape)).Int32(Int(q.alpha_tolerance)).Int32(Flag(q.separate_masks));
        out_.Int32(Int(q.bounding_box_mode));
        Box(q.bounding_box);
      } else {
        out_.Filler(32);
      }
    });

    out_.Int32(800);
    CompressedEntries(p.backgrounds, p.declared_background_count, "background", 710,
                      [&](const Background& b, const std::string& name, std::vector<std::string>& marks) {
      if (b.properties) {
        Tiles(b.properties->tiling);
      } else {
        out_.Filler(28);
      }
      out_.Int32(800);
      // A background has a single frame here with no count before it; images after the first are
      // not written.
      const Slot image = b.images.empty() ? Slot() : b.images.front();
      Frame(image, b.width, b.height);
      if (image) marks.push_back(name + ".image[0]");
    });
    // Set before the optional sections and the trailing bytes, so it marks where the backgrounds
    // stop.
    AddMark("end");
    if (p.sections) WriteSections(out_, *p.sections, p.version, marks_);
    out_.Raw(p.trailing);
    return out_.bytes();
  }

  // A section of 8.x: the count, then each entry as a compressed block of its flag and, when
  // it is present, its name, 8 bytes of filler, `version` and what `fields` writes (naming
  // the entry's image slots in `marks`); marked with those slots and then "kind[i]".
  template <typename Entry, typename Fields>
  void CompressedEntries(const std::vector<Entry>& entries,
                         const std::optional<std::int32_t>& declared_count, const char* kind,
                         std::int32_t version, Fields fields) {
    // A declared count that differs from the list changes this number alone; the entries in the
    // list are still written.
    out_.Int32(declared_count.value_or(static_cast<std::int32_t>(entries.size())));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const std::string name = kind + ("[" + std::to_string(i) + "]");
      std::vector<std::string> marks;
      ByteWriter entry;
      // From here `out_` is the entry's own buffer and `entry` holds the file so far; EndEntry
      // swaps them back.
      std::swap(out_, entry);
      // The flag is inside the compressed block, so an absent entry is still a block, of four
      // bytes before compression.
      out_.Int32(e.present ? 1 : 0);
      if (e.present) {
        out_.String(e.name).Filler(8).Int32(version);
        fields(e, name, marks);
      }
      // Comes after the slot names, so the marks keep the order of the content although their
      // offsets are equal.
      marks.push_back(name);
      EndEntry(entry, marks);
    }
  }

  // The sound section of 5.x, 600 and 701: the count, then each sound's flag and, when it
  // is present, its fields; marked "sound[i]" after each sound and "sounds" at the end.
  template <typename Fields>
  void SoundEntries(const Project& p, Fields fields) {
    out_.Int32(p.declared_sound_count.value_or(static_cast<std::int32_t>(p.sounds.size())));
    for (std::size_t i = 0; i < p.sounds.size(); ++i) {
      const Sound& s = p.sounds[i];
      // An absent sound is its flag alone, yet it still gets its mark, so the indices follow the
      // list.
      out_.Int32(s.present ? 1 : 0);
      if (s.present) fields(s);
      AddMark("sound[" + std::to_string(i) + "]");
    }
    AddMark("sounds");
  }

  static std::int32_t Int(std::optional<std::int32_t> value) { return value.value_or(0); }
  static std::int32_t Flag(std::optional<bool> value) { return value.value_or(false) ? 1 : 0; }

  void Box(const std::optional<BoundingBox>& box) {
    const BoundingBox b = box.value_or(BoundingBox{});
    out_.Int32(b.left).Int32(b.right).Int32(b.bottom).Int32(b.top);
  }
  void Tiles(const std::optional<Tiling>& tiling) {
    const Tiling t = tiling.value_or(Tiling{});
    out_.Int32(t.use_as_tile_set ? 1 : 0).Int32(t.tile_width).Int32(t.tile_height);
    out_.Int32(t.horizontal_offset).Int32(t.vertical_offset);
    out_.Int32(t.horizontal_separation).Int32(t.vertical_separation);
  }
  // The 56 bytes from a sprite's version to its subimage count (5.x: 400, 6.x/7.x: 542).
  void SpriteFields(const Sprite& s, bool five) {
    // Both layouts write 14 int32s, the same 56 bytes as the filler. A field added to one must be
    // matched in the other and in this number.
    if (!s.properties) {
      out_.Filler(56);
      return;
    }
    const SpriteProperties& p = *s.properties;
    out_.Int32(five ? 400 : 542).Int32(Int(p.width)).Int32(Int(p.height));
    Box(p.bounding_box);
    out_.Int32(Flag(p.transparent));
    // The layouts store preload in opposite senses: true is 0 in 5.x and 1 later. A missing value
    // gives 0 in both.
    if (five) {
      out_.Int32(Int(p.bounding_box_mode)).Int32(Flag(p.precise_collision)).Int32(0);
      out_.Int32(p.preload.value_or(true) ? 0 : 1);  // load only on use
    } else {
      out_.Int32(Flag(p.smooth_edges)).Int32(Flag(p.preload));
      out_.Int32(Int(p.bounding_box_mode)).Int32(Flag(p.precise_collision));
    }
    out_.Int32(Int(p.origin_x)).Int32(Int(p.origin_y));
  }
  // From a background's version to its has-image flag (5.x: 24 bytes, 6.x/7.x: 52).
  void BackgroundFields(const Background& b, bool five) {
    // Six int32s in 5.x; later layouts have thirteen, seven of them from Tiles.
    if (!b.properties) {
      out_.Filler(five ? 24 : 52);
      return;
    }
    const BackgroundProperties& p = *b.properties;
    out_.Int32(five ? 400 : 543).Int32(Int(p.width)).Int32(Int(p.height));
    out_.Int32(Flag(p.transparent));
    if (five) {
      out_.Int32(0).Int32(p.preload.value_or(true) ? 0 : 1);
    } else {
      out_.Int32(Flag(p.smooth_edges)).Int32(Flag(p.preload));
      Tiles(p.tiling);
    }
  }
  // Effects, volume, pan, preload (6.x and later).
  void SoundTail(const Sound& s) {
    // Two int32s and two doubles make the same 24 bytes as the filler.
    if (!s.properties) {
      out_.Filler(24);
      return;
    }
    const SoundProperties& p = *s.properties;
    out_.Int32(Int(p.effects)).Double(p.volume.value_or(0)).Double(p.pan.value_or(0));
    out_.Int32(Flag(p.preload));
  }
  std::int32_t SoundKind(const Sound& s) const {
    return s.properties ? Int(s.properties->kind) : 0;
  }

  void LoadingSlots(const Project& p) {
    out_.Int32(p.bar_mode);
    // Only mode 2 has bar images. "bars" is marked in any mode, "bars.back" just in this one.
    if (p.bar_mode == 2) {
      MarkedSlot(p.back_bar);
      AddMark("bars.back");
      MarkedSlot(p.front_bar);
    }
    AddMark("bars");
    out_.Int32(p.loading_flag);
    if (p.loading_flag != 0) MarkedSlot(p.loading_image);
    AddMark("loading");
  }

  void Pairs(const Project& p) {
    out_.Int32(static_cast<std::int32_t>(p.stretch_pairs.size()));
    for (const auto& [first, second] : p.stretch_pairs) out_.String(first).String(second);
  }

  // Sprites and backgrounds of 5.x, 600 and 701: entries of slots, with the fields between
  // an entry's name and its slots as each of the two layouts has them.
  void SlotEntries(const Project& p, bool five) {
    // The member pointer tells SlotSection where each type keeps its slots, so one template serves
    // both sections.
    SlotSection(p.sprites, p.declared_sprite_count, &Sprite::subimages, "sprite", "slot",
                [&](const Sprite& s) { SpriteFields(s, five); });
    SlotSection(p.backgrounds, p.declared_background_count, &Background::images, "background",
                "image", [&](const Background& b) { BackgroundFields(b, five); });
    AddMark("end");
    if (p.sections) WriteSections(out_, *p.sections, p.version, marks_);
    out_.Raw(p.trailing);
  }

  // A section of such entries: a skipped int32, the count, and each entry's flag, name,
  // fields (written by `fields`) and slots, marked "KIND[i]" at its end and
  // "KIND[i].SLOT[j]" after each present slot.
  template <typename Entry, typename Fields>
  void SlotSection(const std::vector<Entry>& entries, std::optional<std::int32_t> declared,
                   std::vector<Slot> Entry::*slots, const std::string& kind,
                   const std::string& slot, Fields fields) {
    out_.Filler(4);
    out_.Int32(declared.value_or(static_cast<std::int32_t>(entries.size())));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const std::string entry = kind + "[" + std::to_string(i) + "]";
      out_.Int32(e.present ? 1 : 0);
      if (e.present) {
        out_.String(e.name);
        fields(e);
        // Backgrounds have no trailing empty slots, so the EmptySlotsAfter overload for them gives
        // 0.
        Slots(e.*slots, EmptySlotsAfter(e), e.declared_count, entry + "." + slot);
      }
      AddMark(entry);
    }
  }

  // 8.x: a flag, then the zlib block when it is 1.
  void FlaggedBlock(const Slot& slot) {
    out_.Int32(slot ? 1 : 0);
    if (slot) out_.BlockOf(*slot);
  }

  // 8.x: width, height and, when neither is 0, the pixel blob.
  void Frame(const Slot& slot, std::int32_t width, std::int32_t height) {
    // An empty slot is a 0 by 0 frame. A filled slot with a zero width or height loses its block
    // too, so tests that want pixels written must give a size.
    if (!slot) {
      out_.Int32(0).Int32(0);
      return;
    }
    out_.Int32(width).Int32(height);
    if (width != 0 && height != 0) out_.BlockOf(*slot);
  }

  // 8.x: what was written since `outer` was swapped out becomes one compressed block of
  // `outer`, and the marks inside it are set at the block's end.
  void EndEntry(ByteWriter& outer, const std::vector<std::string>& marks) {
    // After the swap `out_` is the file again and `outer` holds the entry's plain bytes. The swap
    // has to come before AddMark, which measures `out_`.
    std::swap(out_, outer);
    out_.BlockOf(Block::Zlib(outer.bytes()));
    for (const std::string& mark : marks) AddMark(mark);
  }
  void MarkedSlot(const Slot& slot) {
    // A marker precedes each slot: the present marker and a block, or -1 and nothing more.
    if (slot) {
      out_.Int32(kPresentMarker).BlockOf(*slot);
    } else {
      out_.Int32(-1);
    }
  }

  void Slots(const std::vector<Slot>& slots, std::int32_t empty_after,
             std::optional<std::int32_t> declared, const std::string& prefix) {
    // The count includes the empty slots at the end; a declared count changes only this number.
    out_.Int32(declared.value_or(SlotCount(slots, empty_after)));
    for (std::size_t j = 0; j < slots.size(); ++j) {
      MarkedSlot(slots[j]);
      if (slots[j]) AddMark(prefix + "[" + std::to_string(j) + "]");
    }
    for (std::int32_t j = 0; j < empty_after; ++j) MarkedSlot(std::nullopt);
  }
  static std::int32_t SlotCount(const std::vector<Slot>& slots, std::int32_t empty_after) {
    return static_cast<std::int32_t>(slots.size()) + empty_after;
  }
  static std::int32_t EmptySlotsAfter(const Sprite& s) { return s.empty_slots_after; }
  static std::int32_t EmptySlotsAfter(const Background&) { return 0; }

  // The offset is the size of `out_` at this moment, so it is a file offset only while no entry
  // buffer is swapped in. That is why the 8.x lambdas collect names instead of calling this.
  void AddMark(std::string name) {
    if (marks_) marks_->push_back({std::move(name), out_.size()});
  }

  ByteWriter out_;
  // Belongs to the caller; null when no marks are wanted.
  std::vector<Mark>* marks_;
};

}  // namespace

// Marks are appended and the vector is not cleared first. Pass an empty one for each file, as
// MarkOffset returns the first match and would find the older offsets.
Bytes Serialize(const Project& project, std::vector<Mark>* marks) {
  return Serializer(marks).Run(project);
}

// An unknown name throws, so a misspelt mark does not pass for an offset.
std::int64_t MarkOffset(const std::vector<Mark>& marks, const std::string& name) {
  for (const Mark& mark : marks) {
    if (mark.name == name) return mark.offset;
  }
  throw std::out_of_range("no mark " + name);
}

// A xorshift generator, taking the low byte of each state: the same seed gives the same bytes on
// each run. Seed 1 leads to state 270369 (0x42021) and a first byte of 0x21. Seed 0 stays at 0 and
// gives zero bytes.
Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size, '\0');
  std::uint32_t state = seed;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return bytes;
}

// Values wrap at 256, so neighbouring pixels differ in all four channels: pixel 0 is 1, 2, 3, 255
// and pixel 1 is 8, 15, 32, 215.
Bytes BgraPixels(std::int32_t width, std::int32_t height) {
  Bytes pixels;
  for (std::int32_t i = 0; i < width * height; ++i) {
    pixels += static_cast<char>(i * 7 + 1);
    pixels += static_cast<char>(i * 13 + 2);
    pixels += static_cast<char>(i * 29 + 3);
    pixels += static_cast<char>(255 - i * 40);
  }
  return pixels;
}

Project CompleteProject(std::int32_t version) {
  Project p = CompleteProject();
  p.version = version;
  // In 8.x the whole entry is compressed, so its sound and images are plain bytes here rather than
  // zlib blocks, and frames need a size that fits their pixels: 2 by 2 is 16 bytes, 3 by 1 is 12.
  if (version == 800 || version == 810) {
    p.sounds[0].data = Block::Raw("RIFF boom");
    p.sprites[0].width = 2;
    p.sprites[0].height = 2;
    p.sprites[0].subimages = {Block::Raw(BgraPixels(2, 2)), Block::Raw(BgraPixels(2, 2))};
    p.backgrounds[0].width = 3;
    p.backgrounds[0].height = 1;
    p.backgrounds[0].images = {Block::Raw(BgraPixels(3, 1))};
  }
  return p;
}

Project CompleteProject() {
  Project p;
  p.bar_mode = 2;
  p.back_bar = Block::Zlib("back bar pixels");
  p.front_bar = Block::Zlib("front bar pixels");
  p.loading_flag = 1;
  p.loading_image = Block::Zlib("loading image pixels");
  // The count is given because the data starts with a zero byte, where a string made from the bare
  // literal would end.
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

// Accepts one exact form of BMP and gives its pixels top row first, in the text form of
// ShownImage. A refusal is returned as text, not thrown; it starts with "not", so it cannot equal
// a shown image.
Bytes BmpPixels(const Bytes& bmp) {
  constexpr std::size_t kHeaders = 14 + 124;
  const auto u32 = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<std::uint8_t>(bmp[at + k]);
    return value;
  };
  const Bytes refused = "not a 32-bit BMP of its size: " + std::to_string(bmp.size()) + " bytes";
  // The size test comes first and stops the chain, so the reads behind it stay inside the headers.
  // The bits per pixel are the upper half of the int32 at 26.
  if (bmp.size() < kHeaders || bmp.compare(0, 2, "BM") != 0 || u32(2) != bmp.size() ||
      u32(10) != kHeaders || u32(14) != 124 || (u32(26) >> 16) != 32 || u32(30) != 3) {
    return refused;
  }
  const std::uint64_t width = u32(18), height = u32(22);  // positive height: bottom-up
  const std::uint64_t row = width * 4;
  // A height above 0x7FFFFFFF is a negative number in the signed field, which means rows stored
  // top-down; these are refused.
  if (width == 0 || height == 0 || height > 0x7FFFFFFF || kHeaders + row * height != bmp.size()) {
    return refused;
  }
  Bytes pixels;
  // The last row in the file is the top one. For 3 by 2 pixels a row is 12 bytes, so the copies
  // start at 150 and then 138. The decrement inside the test lets the unsigned `y` reach 0 without
  // wrapping.
  for (std::uint64_t y = height; y-- > 0;) pixels.append(bmp, kHeaders + y * row, row);
  return ShownImage(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), pixels);
}

Bytes ShownImage(std::int32_t width, std::int32_t height, const Bytes& pixels) {
  return std::to_string(width) + " x " + std::to_string(height) + ": " + pixels;
}

// Follows the content of CompleteProject name by name and slot by slot, so a change there needs
// one here.
std::vector<std::string> CompleteProjectLog(const std::string& stored_name) {
  return {"bold:Obrazy z loadingu",
          "plain: Back progress bar image",
          "plain: Front progress bar image",
          "plain: Loading image",
          "bold:Ikona:",
          "plain: Jest.",
          "bold:Soundy:",
          "plain: snd_boom (" + stored_name + ")",
          "bold:Sprity:",
          "plain: spr_hero",
          "plain:   Subimage 0",
          "plain:   Subimage 1",
          "bold:Backgroundy:",
          "plain: bg_sky"};
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

// An empty file gives empty bytes; one that cannot be opened throws.
Bytes ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// access follows links, so a link whose target is gone counts as missing.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

std::map<std::string, Bytes> FilesBelow(const std::string& root) {
  std::map<std::string, Bytes> files;
  // A missing root gives an empty map, while ListTree throws for it.
  if (!Exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), root).string()] = ReadFile(entry.path().string());
    }
  }
  return files;
}

std::map<std::string, std::string> ListTree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    // Links are tested first because is_directory follows them and would report a link to a folder
    // as a folder.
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

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string(), "korvane-test-") {}

TempDir::TempDir(const std::string& parent, const std::string& prefix) {
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  // mkdtemp writes the chosen name over the six X's in place, so `pattern` holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // A destructor must not throw, so a failed removal is passed over and the folder stays.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace korvane::fixture
