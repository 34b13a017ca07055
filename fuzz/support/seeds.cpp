#include "seeds.h"


#include <limits>
#include <stdexcept>
#include <utility>

#include "damaged_project.h"
#include "gm6_fixture.h"

namespace korvane::hostile {
namespace {

using namespace fixture;

// Payloads that give the inflater different kinds of work: text, long runs (a high ratio),
// and bytes that do not compress (stored deflate blocks).
Bytes Text() { return "BM pixels of a small picture, some repeated, some repeated"; }
Bytes Runs() { return Bytes(3000, '\0') + Bytes(2000, '\x7f'); }
Bytes Noise(std::size_t size) { return fixture::Noise(size, 2463534242u); }

// Every fault the fixture builder can put into a block, and the plain kinds of block.
std::vector<std::pair<std::string, Block>> BlockKinds() {
  const Block zlib = Block::Zlib(Text());
  return {
      {"zlib", zlib},
      {"zlib-runs", Block::Zlib(Runs(), 9)},
      {"zlib-stored", Block::Zlib(Noise(700), 0)},
      {"empty", Block::Raw("")},
      {"empty-stream", Block::Zlib("")},
      {"damaged-header", Block(zlib).DamageHeader()},
      {"wrong-adler", Block(zlib).WrongAdler()},
      {"cut-short", Block(zlib).CutShort(zlib.bytes.size() / 2)},
      {"cut-to-header", Block(zlib).CutShort(2)},
      {"trailing", Block(zlib).Trailing("after the stream")},
      {"dictionary", Block::Raw(fixture::DeflateWithDictionary(Text(), "pixels picture"))},
      {"raw-bytes", Block::Raw("not a zlib stream at all")},
  };
}

Project Minimal() {
  Project p;
  p.icon = Block::Raw("ICO");
  return p;
}

void Add(std::vector<Seed>& seeds, std::string name, const Bytes& bytes) {
  seeds.push_back({std::move(name), bytes});
}

}  // namespace

std::vector<Seed> RunSeeds() {
  std::vector<Seed> seeds;
  const Project complete = fixture::CompleteProject();
  std::vector<fixture::Mark> marks;
  const Bytes complete_bytes = fixture::Serialize(complete, &marks);
  Add(seeds, "complete", complete_bytes);
  Add(seeds, "minimal", fixture::Serialize(Minimal()));

  // The header check's outcomes.
  Add(seeds, "header-only", complete_bytes.substr(0, 112));
  Add(seeds, "seven-bytes", complete_bytes.substr(0, 7));
  Add(seeds, "empty-file", "");
  Project wrong = complete;
  wrong.signature = 1234320;
  Add(seeds, "wrong-signature", fixture::Serialize(wrong));
  wrong = complete;
  wrong.version = 601;
  Add(seeds, "wrong-version", fixture::Serialize(wrong));

  // Cut at every point where the walk moves the bar, and just before and after it.
  for (const auto& mark : marks) {
    for (const std::int64_t delta : {-2, 0, 3}) {
      const std::int64_t at = mark.offset + delta;
      if (at > 0 && at < static_cast<std::int64_t>(complete_bytes.size())) {
        Add(seeds, "cut-at-" + mark.name + (delta ? "-" + std::to_string(delta + 10) : ""),
            complete_bytes.substr(0, static_cast<std::size_t>(at)));
      }
    }
  }

  // Every flag and marker of the loading section.
  for (const std::int32_t mode : {0, 1, 2, -1}) {
    for (const bool back : {false, true}) {
      for (const bool front : {false, true}) {
        if (mode != 2 && (back || front)) continue;
        for (const std::int32_t flag : {0, 1, -7}) {
          for (const bool image : {false, true}) {
            if (flag == 0 && image) continue;
            Project p = Minimal();
            p.bar_mode = mode;
            if (back) p.back_bar = Block::Zlib("back");
            if (front) p.front_bar = Block::Zlib("front");
            p.loading_flag = flag;
            if (image) p.loading_image = Block::Zlib("loading");
            Add(seeds,
                "loading-mode" + std::to_string(mode) + (back ? "-back" : "") + (front ? "-front" : "") +
                    "-flag" + std::to_string(flag) + (image ? "-image" : ""),
                fixture::Serialize(p));
          }
        }
      }
    }
  }

  // Every fault kind in every kind of item.
  for (const auto& [kind, block] : BlockKinds()) {
    Project p = complete;
    p.back_bar = block;
    p.icon = block;
    p.sounds[0].data = block;
    p.sprites[0].subimages = {block, std::nullopt, block};
    p.backgrounds[0].images = {block, block};
    Add(seeds, "blocks-" + kind, fixture::Serialize(p));
  }

  // Lengths that lie, in each section.
  for (const std::int32_t length : {-1, INT32_MIN, INT32_MAX, 1 << 20}) {
    const std::string suffix = "-length" + std::to_string(length);
    Project p = complete;
    p.front_bar = Block::Zlib("front").DeclareLength(length);
    Add(seeds, "front-bar" + suffix, fixture::Serialize(p));
    p = complete;
    p.icon.DeclareLength(length);
    Add(seeds, "icon" + suffix, fixture::Serialize(p));
    p = complete;
    p.sprites[0].subimages[1] = Block::Zlib("hero 1").DeclareLength(length);
    Add(seeds, "subimage" + suffix, fixture::Serialize(p));
    p = complete;
    p.backgrounds[0].images[0] = Block::Zlib("sky").DeclareLength(length);
    Add(seeds, "background" + suffix, fixture::Serialize(p));
  }

  // Counts that lie.
  for (const std::int32_t count : {-1, 0, 3, INT32_MAX}) {
    const std::string suffix = "-count" + std::to_string(count);
    Project p = complete;
    p.declared_sound_count = count;
    Add(seeds, "sounds" + suffix, fixture::Serialize(p));
    p = complete;
    p.declared_sprite_count = count;
    Add(seeds, "sprites" + suffix, fixture::Serialize(p));
    p = complete;
    p.sprites[0].declared_count = count;
    Add(seeds, "subimages" + suffix, fixture::Serialize(p));
    p = complete;
    p.declared_background_count = count;
    Add(seeds, "backgrounds" + suffix, fixture::Serialize(p));
  }

  // Names: path characters, dots, empty, every byte value, longer than a file name may be.
  Bytes every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::vector<std::pair<std::string, Bytes>> names = {
      {"slashes", "../../a/b\\c:d"}, {"dots", ".."}, {"dot", "."}, {"empty", ""},
      {"bytes", every_byte},          {"long", Bytes(300, 'n')},  {"polish", "\xa5\xb9\xea\xb3"}};
  for (const auto& [label, name] : names) {
    Project p = complete;
    p.sounds = {Sound{true, name, name, Block::Zlib("sound")}, Sound{true, "x", ".", Block::Zlib("s")}};
    p.sprites = {Sprite{true, name, {Block::Zlib("s0"), std::nullopt, Block::Zlib("s2")}, {}}};
    p.backgrounds = {Background{true, name, {Block::Zlib("bg")}, {}}};
    Add(seeds, "names-" + label, fixture::Serialize(p));
  }

  // Absent entries, empty slots, repeated names, several entries of each kind.
  Project p = complete;
  p.sounds = {Sound{false, "", "", std::nullopt}, Sound{true, "quiet", "q.wav", std::nullopt},
              Sound{true, "loud", "l.wav", Block::Zlib(Runs())}};
  p.sprites = {Sprite{false, "", {}, {}}, Sprite{true, "none", {}, {}},
               Sprite{true, "gaps", {std::nullopt, Block::Zlib("1"), std::nullopt}, {}},
               Sprite{true, "gaps", {Block::Zlib("again")}, {}}};
  p.backgrounds = {Background{false, "", {}, {}},
                   Background{true, "sky", {Block::Zlib("a"), std::nullopt, Block::Zlib("b")}, {}},
                   Background{true, "sky", {}, {}}};
  p.stretch_pairs = {{"a", "b"}, {"c", "d"}};
  p.stretch_entries = {"e", "f", "g"};
  p.trailing = "bytes after the last background, never read";
  Add(seeds, "entries", fixture::Serialize(p));
  return seeds;
}

std::vector<Seed> BlockSeeds() {
  std::vector<Seed> seeds;
  for (const auto& [kind, block] : BlockKinds()) seeds.push_back({kind, block.bytes});
  seeds.push_back({"gzip", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03"});
  seeds.push_back({"noise", Noise(300)});
  return seeds;
}

std::vector<Seed> ReaderSeeds() {
  std::vector<Seed> seeds;
  // The choice bytes: 0 int32, 1|k<<3 skip k, 2 skipped string, 3 block, 4 name, 7 position.
  const auto script = [](std::initializer_list<unsigned char> reads) {
    Bytes out(1, static_cast<char>(reads.size()));
    for (const unsigned char r : reads) out += static_cast<char>(r);
    return out;
  };
  fixture::ByteWriter stream;
  stream.Int32(7)
      .String("name")
      .Filler(5)
      .String("skipped")
      .BlockOf(Block::Zlib(Text()))
      .BlockOf(Block::Raw(""))
      .String("")
      .BlockOf(Block::Raw("short"));
  seeds.push_back({"fields", script({0, 4, 1 | 5 << 3, 2, 3, 3, 4, 3, 7}) + stream.bytes()});

  for (const std::int32_t length : {-1, INT32_MIN, INT32_MAX, 100}) {
    fixture::ByteWriter lying;
    lying.Int32(length).Raw("a few bytes");
    seeds.push_back({"block-length" + std::to_string(length), script({3}) + lying.bytes()});
    seeds.push_back({"name-length" + std::to_string(length), script({4}) + lying.bytes()});
    seeds.push_back({"skip-length" + std::to_string(length), script({2, 0}) + lying.bytes()});
  }
  seeds.push_back({"cut-int", script({0, 0}) + Bytes("\x01\x00\x00\x00\x02\x00", 6)});
  seeds.push_back({"skip-past-end", script({1 | 31 << 3, 0}) + Bytes(8, 'x')});

  // Blocks larger than the reader's read-ahead, grown and shrunk in one buffer.
  fixture::ByteWriter large;
  large.BlockOf(Block::Raw(Noise(70000))).BlockOf(Block::Raw("small")).BlockOf(Block::Raw(Noise(90000)));
  seeds.push_back({"large-blocks", script({3, 3, 3}) + large.bytes()});
  fixture::ByteWriter cut;
  cut.BlockOf(Block::Raw(Noise(80000)).CutShort(79000).DeclareLength(80000));
  seeds.push_back({"large-block-cut", script({3}) + cut.bytes()});
  return seeds;
}

std::vector<Seed> VersionSeeds() {
  std::vector<Seed> seeds;
  for (const std::int32_t version : fixture::kAllVersions) {
    const std::string tag = std::to_string(version);
    Project complete = fixture::CompleteProject(version);
    const Bytes bytes = fixture::Serialize(complete);
    seeds.push_back({"complete-" + tag, bytes});
    seeds.push_back({"cut-" + tag, bytes.substr(0, bytes.size() * 2 / 3)});
    Project gaps = complete;
    gaps.sounds.push_back(Sound{false, "", "", std::nullopt});
    gaps.sprites.push_back(Sprite{true, "empty", {std::nullopt, std::nullopt}, {}});
    gaps.bar_mode = 1;
    gaps.loading_flag = 0;
    seeds.push_back({"gaps-" + tag, fixture::Serialize(gaps)});
    Project hostile = complete;
    hostile.sprites[0].subimages[0]->DeclareLength(2147483647);
    seeds.push_back({"long-" + tag, fixture::Serialize(hostile)});
    if (version >= 800) {
      Project mismatch = complete;
      mismatch.sprites[0].width = 3;
      seeds.push_back({"mismatch-" + tag, fixture::Serialize(mismatch)});
    }
    // What costs more than the file when it is not bounded: thousands of entries of one
    // name; in 8.x a sound and a frame that inflate to megabytes, a sprite of a hundred
    // thousand empty frames, and a loading image compressed inside the compressed settings.
    // Image blocks of length 0: a sprite's frame and a background's image, which
    // --everything keeps for the pictures it draws.
    Project empty_images = complete;
    empty_images.sprites[0].subimages = {Block::Raw("")};
    empty_images.backgrounds[0].images = {Block::Raw("")};
    seeds.push_back({"empty-images-" + tag, fixture::Serialize(empty_images)});
    Project clashes = Minimal();
    clashes.version = version;
    clashes.sprites.assign(400, Sprite{true, "a", {}, {}});
    seeds.push_back({"clashes-" + tag, fixture::Serialize(clashes)});
    if (version >= 800) {
      Project sound = complete;
      sound.sounds[0].data = Block::Raw(Bytes(std::size_t{8} << 20, '\0'));
      seeds.push_back({"large-sound-" + tag, fixture::Serialize(sound)});
      Project frame = complete;
      frame.sprites[0].width = frame.sprites[0].height = 1024;
      frame.sprites[0].subimages = {Block::Raw(Bytes(std::size_t{4} << 20, '\x40'))};
      seeds.push_back({"large-frame-" + tag, fixture::Serialize(frame)});
      Project empty = complete;
      empty.sprites[0].empty_slots_after = 100000;
      seeds.push_back({"empty-frames-" + tag, fixture::Serialize(empty)});
      Project nested = complete;
      nested.loading_image = Block::Zlib(Bytes(std::size_t{64} << 20, '\0'), 9);
      seeds.push_back({"nested-loading-image-" + tag, fixture::Serialize(nested)});
    }
    // Every section after the backgrounds, as --everything reads them: whole; cut halfway
    // through them; with code whose bytes are no character in one of the encodings (an
    // unassigned CP1250 byte, a lone UTF-8 continuation byte, a CP1250 letter); with lying
    // counts and lengths inside an object, a room, a moment, a 5.3 data file and the game
    // information; and in 8.x
    // with a block whose checksum is wrong and one with bytes after its fields.
    Project sections = complete;
    sections.sections = fixture::CompleteSections(version);
    std::vector<fixture::Mark> marks;
    const Bytes whole = fixture::Serialize(sections, &marks);
    seeds.push_back({"sections-" + tag, whole});
    const auto start = static_cast<std::size_t>(fixture::MarkOffset(marks, "paths"));
    seeds.push_back({"sections-cut-" + tag, whole.substr(0, start + (whole.size() - start) / 2)});
    Project odd = sections;
    odd.sections->scripts[0]->code = "s = \"\x81\x80\xb9\";\r\n";
    odd.sections->objects[1]->events[0].actions[0].arguments[0] = "t = \"\xe9\xa5\";";
    seeds.push_back({"sections-encoding-" + tag, fixture::Serialize(odd)});
    Project lying = sections;
    fixture::SectionFaults& faults = lying.sections->faults;
    faults.declared["object[1].event[2].actions"] = 2147483647;
    faults.declared["room[0].instances"] = 1 << 28;
    faults.declared["game_information.text"] = 2147483647;
    faults.declared["timeline[0].moment[1].actions"] = 1 << 28;
    if (version == 530) faults.declared["data_file[1].content"] = 2147483647;
    seeds.push_back({"sections-lying-" + tag, fixture::Serialize(lying)});
    // Doubles that are not a number or are infinite: a path's point, its time of change
    // (8.x), a sound's volume and pan.
    Project odd_numbers = sections;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    auto& point = odd_numbers.sections->paths.at(0)->points.at(0);
    point.x = nan;
    point.y = infinity;
    point.speed = -infinity;
    odd_numbers.sections->paths.at(0)->path.entry.changed = nan;
    if (!odd_numbers.sounds[0].properties) odd_numbers.sounds[0].properties = SoundProperties{};
    odd_numbers.sounds[0].properties->volume = nan;
    odd_numbers.sounds[0].properties->pan = -infinity;
    seeds.push_back({"sections-non-finite-" + tag, fixture::Serialize(odd_numbers)});
    if (version >= 800) {
      Project blocks = sections;
      blocks.sections->faults.wrong_checksums = {"path[0]"};
      blocks.sections->faults.block_tails["game_information"] = "after the fields";
      seeds.push_back({"sections-blocks-" + tag, fixture::Serialize(blocks)});
    }
  }
  return seeds;
}

std::vector<Seed> ModelSeeds() {
  std::vector<Seed> seeds;
  for (const std::int32_t version : fixture::kAllVersions) {
    const std::string tag = std::to_string(version);
    Project complete = fixture::CompleteProject(version);
    complete.sections = fixture::CompleteSections(version);
    std::vector<Mark> marks;
    const Bytes bytes = fixture::Serialize(complete, &marks);
    seeds.push_back({"sections-" + tag, bytes});
    // Cut inside a sprite, a room and the tree.
    for (const char* mark : {"sprite[0]", "room[0]", "tree"}) {
      seeds.push_back({std::string("cut-") + mark + "-" + tag,
                       bytes.substr(0, static_cast<std::size_t>(MarkOffset(marks, mark) - 2))});
    }
    Project damaged = complete;
    damaged.loading_image->DamageHeader();
    damaged.sprites[0].subimages[1]->WrongAdler();
    seeds.push_back({"damaged-blocks-" + tag, fixture::Serialize(damaged)});
    Project lying = complete;
    lying.sections->faults.declared["room[0].instances"] = 1 << 30;
    seeds.push_back({"lying-count-" + tag, fixture::Serialize(lying)});
  }
  return seeds;
}

// The damaged projects of the repair's tests, of every version, and a few cuts and changed
// bytes of each: the mutations start from the damage the repair mends.
std::vector<Seed> RepairSeeds() {
  std::vector<Seed> seeds;
  const struct {
    const char* name;
    Damage damage;
    const char* where;
    bool eight_only, up_to_seven;
  } damages[] = {
      {"whole", Damage::None, "", false, false},
      {"cut-in-sprite", Damage::CutInside, "sprite[0]", false, false},
      {"cut-in-objects", Damage::CutInside, "objects", false, false},
      {"cut-in-tree", Damage::CutInside, "tree", false, false},
      {"subimage", Damage::DamagedSubimage, "", false, true},
      {"sound", Damage::DamagedSound, "", false, true},
      {"loading-image", Damage::DamagedLoadingImage, "", false, false},
      {"long-code", Damage::ImpossibleLength, "script[0].code", false, true},
      {"block-tail", Damage::BlockTail, "object[0]", true, false},
      {"no-checksum", Damage::NoChecksum, "path[0]", true, false},
      {"bytes-after-tree", Damage::BytesAfterTree, "", false, false},
  };
  for (const std::int32_t version : kAllVersions) {
    const bool eight = version >= 800;
    for (const auto& d : damages) {
      if ((d.eight_only && !eight) || (d.up_to_seven && eight)) continue;
      seeds.push_back({std::string(d.name) + "-" + std::to_string(version),
                       MakeDamaged(version, d.damage, d.where).bytes});
    }
  }
  return seeds;
}

}  // namespace korvane::hostile
