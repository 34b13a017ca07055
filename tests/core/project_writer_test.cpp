// The project model (extract/project_file/): ReadProjectModel and WriteProject on fixtures
// of every version. A project read whole is written back byte for byte, 701 through its
// encoding and 8.x with its blocks as stored; a model whose 8.x blocks are laid out from
// their fields again, or whose fields were changed, is written so that it reads back to the
// same model; a file cut short stops the reading where it was cut with what came before it
// kept; a damaged image block does not stop it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/item_properties.h"
#include "gm6_fixture.h"
#include "largest_allocation.h"
#include "project_file/model_blocks.h"
#include "project_file/model_reader.h"
#include "project_file/project_writer.h"

namespace korvane {
namespace {

using fixture::Bytes;
using fixture::Project;
using project_file::ModelReading;
using project_file::Part;
using project_file::ProjectBytes;
using project_file::ProjectModel;

Project WithSections(std::int32_t version) {
  Project p = fixture::CompleteProject(version);
  p.sections = fixture::CompleteSections(version);
  return p;
}

Bytes AsBytes(const project_file::Bytes& bytes) { return Bytes(bytes.begin(), bytes.end()); }

// "identical", or where `written` first differs from `expected` (a readable failure for
// files of thousands of bytes).
std::string Comparison(const Bytes& written, const Bytes& expected) {
  if (written == expected) return "identical";
  std::size_t at = 0;
  while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
  return "differs at " + std::to_string(at) + " (written " + std::to_string(written.size()) +
         " bytes, expected " + std::to_string(expected.size()) + ")";
}

// Everything but how the 8.x blocks were stored: what a model laid out again must keep.
ProjectModel WithoutStoredBlocks(ProjectModel model) {
  project_file::ForEachBlock8(model, [](project_file::Block8& block) { block = {}; });
  return model;
}

class ModelFile : public ::testing::Test {
 protected:
  ModelReading Read(const Bytes& bytes) {
    fixture::WriteFile(path_, bytes);
    return project_file::ReadProjectModel(path_);
  }
  ModelReading Read(const project_file::Bytes& bytes) { return Read(AsBytes(bytes)); }

  fixture::TempDir dir_;
  std::string path_ = dir_ / "gra.gmk";
};

std::string StopText(const project_file::ReadStop& stop) {
  return std::string(project_file::PartName(stop.part)) + " entry " +
         std::to_string(stop.entry) + " at " + std::to_string(stop.offset) + ": " +
         (stop.failure ? stop.failure->what() : "no failure");
}

class EveryVersion : public ModelFile, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(EveryVersion, ReadWholeAndWrittenBackByteForByte) {
  const Project project = WithSections(GetParam());
  const Bytes bytes = fixture::Serialize(project);
  const ModelReading reading = Read(bytes);
  ASSERT_TRUE(reading.stop.whole) << StopText(reading.stop);
  EXPECT_EQ(reading.stop.part, Part::End);
  EXPECT_EQ(reading.stop.offset, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(Comparison(AsBytes(ProjectBytes(reading.model)), bytes), "identical");

  // The model holds the fields themselves, as the project was described.
  const ProjectModel& m = reading.model;
  const fixture::ProjectSections& s = *project.sections;
  ASSERT_EQ(m.rooms.slots.size(), s.rooms.size());
  for (std::size_t i = 0; i < s.rooms.size(); ++i) {
    ASSERT_EQ(m.rooms.slots[i].exists, s.rooms[i].has_value()) << i;
    if (!s.rooms[i]) continue;
    const project_file::Room& room = m.rooms.slots[i].entry;
    EXPECT_EQ(room.fields, s.rooms[i]->room);
    EXPECT_EQ(room.instances, s.rooms[i]->instances);
    EXPECT_EQ(room.tiles, s.rooms[i]->tiles);
    EXPECT_EQ(room.editor, s.rooms[i]->editor);
  }
  ASSERT_EQ(m.objects.slots.size(), s.objects.size());
  for (std::size_t i = 0; i < s.objects.size(); ++i) {
    if (!s.objects[i]) continue;
    EXPECT_EQ(m.objects.slots[i].entry.fields, s.objects[i]->object);
    ASSERT_EQ(m.objects.slots[i].entry.events.size(), s.objects[i]->events.size());
    for (std::size_t e = 0; e < s.objects[i]->events.size(); ++e) {
      EXPECT_EQ(m.objects.slots[i].entry.events[e].actions, s.objects[i]->events[e].actions);
    }
  }
  EXPECT_EQ(m.tree.nodes, s.tree);
  EXPECT_EQ(m.game_information.fields.text, s.game_information.text);
  ASSERT_EQ(m.sprites.slots.size(), project.sprites.size());
  EXPECT_EQ(m.sprites.slots[0].name.name, project.sprites[0].name);
  EXPECT_EQ(m.sounds.slots[0].name.name, project.sounds[0].name);
}

TEST_P(EveryVersion, FieldsLaidOutAgainReadBackToTheSameModel) {
  const ModelReading reading = Read(fixture::Serialize(WithSections(GetParam())));
  ASSERT_TRUE(reading.stop.whole) << StopText(reading.stop);

  // Unchanged, every 8.x block laid out from its fields inflates to the very bytes the
  // file's own block inflates to.
  ProjectModel relaid = reading.model;
  project_file::ForgetStoredBlocks(relaid);
  const ModelReading relaid_read = Read(ProjectBytes(relaid));
  ASSERT_TRUE(relaid_read.stop.whole) << StopText(relaid_read.stop);
  std::vector<Bytes> before, after;
  auto inflated = [](std::vector<Bytes>& into) {
    return [&into](const project_file::Block8& block) {
      into.push_back(fixture::InflateWhatIsThere(Bytes(block.stored.begin(), block.stored.end()),
                                                 std::size_t{1} << 20));
    };
  };
  project_file::ForEachBlock8(reading.model, inflated(before));
  project_file::ForEachBlock8(relaid_read.model, inflated(after));
  EXPECT_EQ(before, after);
  if (GetParam() >= 800) {
    EXPECT_GT(std::count_if(before.begin(), before.end(), [](const Bytes& b) { return !b.empty(); }),
              10);
  }

  ProjectModel changed = reading.model;
  // Changed fields of several kinds; their 8.x blocks are laid out from the fields.
  project_file::ForgetStoredBlocks(changed);
  changed.scripts.slots[0].entry.code = "show_message(\"naprawiony\");";
  changed.scripts.slots[0].name.name = "scr_renamed";
  project_file::Room& room = changed.rooms.slots[0].entry;
  room.fields.caption = "Nowy pokój";
  room.instances.at(0).x += 16;
  room.instances.pop_back();
  changed.sprites.slots[0].name.name = "spr_other";
  changed.tree.nodes.at(0).name = "Sprites!";

  const ModelReading again = Read(ProjectBytes(changed));
  ASSERT_TRUE(again.stop.whole) << StopText(again.stop);
  EXPECT_EQ(WithoutStoredBlocks(again.model), WithoutStoredBlocks(changed));
  // A model written twice gives the same bytes.
  EXPECT_EQ(Comparison(AsBytes(ProjectBytes(again.model)), AsBytes(ProjectBytes(changed))),
            "identical");
}

TEST_P(EveryVersion, DamagedImageBlockKeptAsStoredWithoutStoppingTheReading) {
  // The loading image is a zlib block in every version (in 8.x inside the settings' block).
  Project project = WithSections(GetParam());
  ASSERT_TRUE(project.loading_image && project.back_bar);
  project.loading_image->DamageHeader();
  const Bytes bytes = fixture::Serialize(project);
  const ModelReading reading = Read(bytes);
  ASSERT_TRUE(reading.stop.whole) << StopText(reading.stop);
  const project_file::Settings& s = reading.model.settings;
  const bool eight = GetParam() >= 800;
  EXPECT_FALSE((eight ? s.loading_image8.block : s.loading_image.block).inflates);
  EXPECT_TRUE((eight ? s.back_bar8.block : s.back_bar.block).inflates);
  EXPECT_EQ(Comparison(AsBytes(ProjectBytes(reading.model)), bytes), "identical");
}

// The media's fields land where the model names them, in each layout.
TEST_P(EveryVersion, MediaFieldsWhereTheModelNamesThem) {
  const std::int32_t version = GetParam();
  const bool five = version < 600;
  const bool eight = version >= 800;
  Project project = WithSections(version);
  project.sounds[0].properties =
      SoundProperties{.kind = 1, .effects = 3, .volume = 0.75, .pan = -0.25, .preload = false};
  SpriteProperties sprite;
  sprite.width = 2;
  sprite.height = 2;
  sprite.origin_x = 7;
  sprite.origin_y = 9;
  sprite.bounding_box = BoundingBox{1, 30, 20, 2};
  sprite.bounding_box_mode = 2;
  sprite.mask_shape = 3;
  sprite.alpha_tolerance = 128;
  project.sprites[0].properties = sprite;
  BackgroundProperties background;
  background.width = 3;
  background.height = 1;
  background.tiling = Tiling{true, 16, 8, 1, 2, 3, 4};
  project.backgrounds[0].properties = background;
  const ModelReading reading = Read(fixture::Serialize(project));
  ASSERT_TRUE(reading.stop.whole) << StopText(reading.stop);
  const ProjectModel& m = reading.model;

  const project_file::Sound& sound = m.sounds.slots.at(0).entry;
  EXPECT_EQ(sound.kind, 1);
  EXPECT_EQ(sound.extension, ".wav");
  if (five) {
    EXPECT_EQ(sound.tail5, (std::array<std::int32_t, 3>{0, 1, 1}));  // load only on use
  } else {
    EXPECT_EQ(sound.file_name, "boom.wav");
    EXPECT_EQ(sound.effects, 3);
    EXPECT_EQ(sound.volume, 0.75);
    EXPECT_EQ(sound.pan, -0.25);
    EXPECT_EQ(sound.preload, 0);
    EXPECT_EQ(eight ? Bytes(sound.raw.begin(), sound.raw.end()) : Bytes(),
              eight ? Bytes("RIFF boom") : Bytes());
  }

  const project_file::Sprite& s = m.sprites.slots.at(0).entry;
  if (eight) {
    EXPECT_EQ(s.origin_x, 7);
    EXPECT_EQ(s.origin_y, 9);
    EXPECT_EQ(s.tail8, (std::array<std::int32_t, 8>{3, 128, 0, 2, 1, 30, 20, 2}));
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_EQ(s.frames[1].width, 2);
    EXPECT_EQ(Bytes(s.frames[1].pixels.begin(), s.frames[1].pixels.end()),
              fixture::BgraPixels(2, 2));
  } else {
    EXPECT_EQ(s.fields[0], 2);                                 // width
    EXPECT_EQ(s.fields[2], 1);                                 // the box's left
    EXPECT_EQ(s.fields[five ? 7 : 9], 2);                      // the box's mode
    EXPECT_EQ((std::array{s.fields[11], s.fields[12]}), (std::array{7, 9}));  // origin
    ASSERT_EQ(s.slots.size(), 2u);
    EXPECT_NE(s.slots[1].marker, project_file::kNoImageMarker);
  }

  const project_file::Background& b = m.backgrounds.slots.at(0).entry;
  if (eight) {
    EXPECT_EQ(b.tiling8, (std::array<std::int32_t, 7>{1, 16, 8, 1, 2, 3, 4}));
    EXPECT_EQ(b.image8.width, 3);
    EXPECT_EQ(Bytes(b.image8.pixels.begin(), b.image8.pixels.end()), fixture::BgraPixels(3, 1));
  } else if (five) {
    EXPECT_EQ(b.fields, (std::vector<std::int32_t>{3, 1, 0, 0, 0}));  // load only on use: 0
  } else {
    EXPECT_EQ(b.fields, (std::vector<std::int32_t>{3, 1, 0, 0, 0, 1, 16, 8, 1, 2, 3, 4}));
    EXPECT_EQ(b.has_image, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(AllVersions, EveryVersion, ::testing::ValuesIn(fixture::kAllVersions),
                         [](const auto& info) { return std::to_string(info.param); });

// --- 7.0's encoding -------------------------------------------------------------------------

struct Encoding {
  std::int32_t seed;
  std::int32_t junk_before;
  std::int32_t junk_after;
};

class EncodedFile : public ModelFile, public ::testing::WithParamInterface<Encoding> {};

TEST_P(EncodedFile, SeedAndJunkKeptAndEveryByteEncodedBack) {
  Project project = WithSections(701);
  project.seed = GetParam().seed;
  project.junk_before_seed = GetParam().junk_before;
  project.junk_after_seed = GetParam().junk_after;
  const Bytes bytes = fixture::Serialize(project);
  const ModelReading reading = Read(bytes);
  ASSERT_TRUE(reading.stop.whole) << StopText(reading.stop);
  EXPECT_EQ(reading.model.header.seed, GetParam().seed);
  EXPECT_EQ(reading.model.header.junk_before_seed.size(),
            static_cast<std::size_t>(GetParam().junk_before));
  EXPECT_EQ(reading.model.header.junk_after_seed.size(),
            static_cast<std::size_t>(GetParam().junk_after));
  EXPECT_EQ(Comparison(AsBytes(ProjectBytes(reading.model)), bytes), "identical");

  // Changed, the model is encoded again as a whole: it reads back to itself.
  ProjectModel changed = reading.model;
  changed.settings.author = "Ktoś inny";
  changed.header.seed = GetParam().seed / 3 + 1;
  const ModelReading again = Read(ProjectBytes(changed));
  ASSERT_TRUE(again.stop.whole) << StopText(again.stop);
  EXPECT_EQ(again.model, changed);
}

// Seeds at the edges of the table's two parts (seed mod 250, seed div 250).
INSTANTIATE_TEST_SUITE_P(Seeds, EncodedFile,
                         ::testing::Values(Encoding{0, 0, 0}, Encoding{249, 1, 0},
                                           Encoding{250, 0, 4}, Encoding{123456789, 3, 2},
                                           Encoding{2147483647, 7, 7}));

// --- A file cut short -----------------------------------------------------------------------

struct Cut {
  const char* kept;     // the mark up to which the written model is the file, byte for byte
  const char* cut_in;   // the file is cut 2 bytes before this mark
  Part part;            // where the reading stops
  std::int32_t entry;   // the entry it stops in (-1: outside an entry)
};

class CutFile : public ModelFile,
                public ::testing::WithParamInterface<std::tuple<std::int32_t, Cut>> {};

TEST_P(CutFile, StopsWhereCutWithWhatCameBeforeKept) {
  const auto& [version, cut] = GetParam();
  std::vector<fixture::Mark> marks;
  const Bytes bytes = fixture::Serialize(WithSections(version), &marks);
  const std::int64_t at = fixture::MarkOffset(marks, cut.cut_in) - 2;
  const ModelReading reading = Read(bytes.substr(0, static_cast<std::size_t>(at)));
  const project_file::ReadStop& stop = reading.stop;

  EXPECT_FALSE(stop.whole);
  ASSERT_TRUE(stop.failure);
  EXPECT_EQ(stop.failure->kind(), WalkFailureKind::CutShort) << stop.failure->what();
  EXPECT_EQ(stop.part, cut.part) << StopText(stop);
  EXPECT_EQ(stop.entry, cut.entry) << StopText(stop);
  EXPECT_LE(stop.offset, at);
  EXPECT_EQ(stop.size, at);
  EXPECT_EQ(reading.model.tree.read, cut.part == Part::ResourceTree);
  // 8.x: the block cut short, found by its start, whose stored length runs past the cut.
  if (version >= 800 && cut.part != Part::ResourceTree) {
    const std::int64_t kept_end = fixture::MarkOffset(marks, cut.kept);
    ASSERT_GE(stop.block_start, kept_end);
    ASSERT_LT(stop.block_start + 4, at);
    std::int32_t length = 0;
    for (int i = 3; i >= 0; --i) {
      length = length << 8 | static_cast<std::uint8_t>(bytes[stop.block_start + i]);
    }
    EXPECT_GT(stop.block_start + 4 + length, at);
  } else {
    EXPECT_EQ(stop.block_start, -1);
  }

  // The entries before the one it stopped in are whole, that one is not.
  const ProjectModel& m = reading.model;
  auto check = [&](const auto& section, Part part) {
    for (const auto& slot : section.slots) {
      const bool stopped_here = part == stop.part && slot.name.index == stop.entry;
      EXPECT_EQ(slot.whole, !stopped_here) << project_file::PartName(part) << " "
                                           << slot.name.index;
    }
    if (part > stop.part) {
      EXPECT_FALSE(section.read) << project_file::PartName(part);
    }
  };
  check(m.sounds, Part::Sounds);
  check(m.sprites, Part::Sprites);
  check(m.backgrounds, Part::Backgrounds);
  check(m.paths, Part::Paths);
  check(m.scripts, Part::Scripts);
  check(m.objects, Part::Objects);
  check(m.rooms, Part::Rooms);

  // The partial model is written, and what came before the cut part as it was stored.
  const Bytes written = AsBytes(ProjectBytes(m));
  const auto kept = static_cast<std::size_t>(fixture::MarkOffset(marks, cut.kept));
  ASSERT_GE(written.size(), kept);
  EXPECT_EQ(Comparison(written.substr(0, kept), bytes.substr(0, kept)), "identical");
}

INSTANTIATE_TEST_SUITE_P(
    AllVersions, CutFile,
    ::testing::Combine(::testing::ValuesIn(fixture::kAllVersions),
                       ::testing::Values(Cut{"sounds", "sprite[0]", Part::Sprites, 0},
                                         Cut{"objects", "room[0]", Part::Rooms, 0},
                                         Cut{"room_order", "tree", Part::ResourceTree, -1})),
    [](const auto& info) {
      std::string name = std::to_string(std::get<0>(info.param)) + "_" +
                         project_file::PartName(std::get<1>(info.param).part);
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

// --- Hostile input --------------------------------------------------------------------------

// Every third byte of a small project changed, and the file cut at every 7th byte: the
// reading never throws, asks for no single allocation beyond the file's size and the
// readers' fixed buffers, and a model read whole is written so that it reads back whole
// to the same model.
TEST_P(EveryVersion, HostileBytesReadWithinBoundsAndWholeOnesWrittenBack) {
  Project project = fixture::CompleteProject(GetParam());
  project.sections = fixture::CompleteSections(GetParam());
  const Bytes bytes = fixture::Serialize(project);
  constexpr std::size_t kFixedBuffers = 512 * 1024;
  std::vector<Bytes> inputs;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    Bytes changed = bytes;
    changed[i] = static_cast<char>(changed[i] ^ (i % 2 ? 0x80 : 0xFF));
    inputs.push_back(std::move(changed));
  }
  for (std::size_t i = 0; i < bytes.size(); i += 7) inputs.push_back(bytes.substr(0, i));
  std::size_t whole = 0;
  for (const Bytes& input : inputs) {
    fixture::WriteFile(path_, input);
    testing_support::LargestAllocation largest;
    const ModelReading reading = project_file::ReadProjectModel(path_);
    ASSERT_LE(largest.Bytes(), input.size() + kFixedBuffers) << StopText(reading.stop);
    if (!reading.stop.whole) continue;
    // Read whole, it is written back to a file that reads as the same model (a bool stored
    // as another value than 0 or 1 is written as 1).
    ++whole;
    fixture::WriteFile(path_, AsBytes(ProjectBytes(reading.model)));
    const ModelReading again = project_file::ReadProjectModel(path_);
    ASSERT_TRUE(again.stop.whole) << StopText(again.stop);
    ASSERT_EQ(WithoutStoredBlocks(again.model), WithoutStoredBlocks(reading.model));
  }
  EXPECT_GT(whole, 0u);
}

TEST_F(ModelFile, ModelsTheVersionCannotStoreAreRefused) {
  // Each a model a damaged file can leave, or a change can make, which the writer must not
  // write as it stands.
  struct Case {
    const char* what;
    std::int32_t version;
    std::function<void(ProjectModel&)> damage;
  };
  const Case cases[] = {
      {"an include file", 800,
       [](ProjectModel& m) {
         auto& include = m.include_files.slots.emplace_back();
         include.exists = true;
         include.name.name = "data.txt";
       }},
      {"an object whose last event type would cost gigabytes of empty lists", 701,
       [](ProjectModel& m) { m.objects.slots.at(1).entry.fields.last_event_type = 1 << 30; }},
      {"a background saying it has more images than the model holds", 600,
       [](ProjectModel& m) { m.backgrounds.slots.at(0).entry.has_image = 1 << 30; }},
      {"a version without a row", 800,
       [](ProjectModel& m) {
         m.row = nullptr;
         m.header.version = 520;
       }},
  };
  for (const Case& c : cases) {
    ProjectModel model = Read(fixture::Serialize(WithSections(c.version))).model;
    ASSERT_NO_THROW(ProjectBytes(model)) << c.what;
    c.damage(model);
    EXPECT_THROW(ProjectBytes(model), project_file::UnwritableModel) << c.what;
  }
}

// The writer hands the whole file to the sink, and says when the sink refused it.
TEST_F(ModelFile, WriteProjectSaysWhetherTheSinkTookTheFile) {
  struct Sink final : FileSink {
    bool refuse = false;
    Bytes taken;
    bool Write(const std::uint8_t* data, std::size_t count) override {
      if (refuse) return false;
      taken.append(reinterpret_cast<const char*>(data), count);
      return true;
    }
  };
  const Bytes bytes = fixture::Serialize(WithSections(701));
  const ProjectModel model = Read(bytes).model;
  Sink sink;
  EXPECT_TRUE(project_file::WriteProject(model, sink));
  EXPECT_EQ(Comparison(sink.taken, bytes), "identical");
  Sink refusing;
  refusing.refuse = true;
  EXPECT_FALSE(project_file::WriteProject(model, refusing));
}

TEST_F(ModelFile, NotAProjectStopsAtTheHeader) {
  for (const Bytes& bytes : {Bytes("not a project file"), Bytes()}) {
    const ModelReading reading = Read(bytes);
    EXPECT_FALSE(reading.stop.whole);
    EXPECT_EQ(reading.stop.part, Part::Header);
    ASSERT_TRUE(reading.stop.failure);
    EXPECT_TRUE(reading.stop.failure->in_project());
  }
  fixture::ByteWriter unknown;
  unknown.Int32(1234321).Int32(520).Int32(0);
  const ModelReading reading = Read(unknown.bytes());
  ASSERT_TRUE(reading.stop.failure);
  EXPECT_EQ(reading.stop.failure->kind(), WalkFailureKind::UnknownVersion);
  EXPECT_EQ(reading.model.row, nullptr);
  const ModelReading missing = project_file::ReadProjectModel(dir_ / "missing.gmk");
  ASSERT_TRUE(missing.stop.failure);
  EXPECT_EQ(missing.stop.failure->kind(), WalkFailureKind::NotOpened);
}

}  // namespace
}  // namespace korvane
