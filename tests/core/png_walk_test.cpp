// The walk with --png: every image converted on worker threads, and the window, the files
// and the counts exactly those of a run without it, but for the .png names and the line
// that names an image which could not be converted.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "image_fixture.h"
#include "run/project_walk.h"
#include "recording_window.h"
#include "common/texts.h"

namespace korvane {
namespace {

using namespace fixture;
using Files = std::map<std::string, Bytes>;

const std::string kNotConverted = std::string("log.add ") + texts::kLineNotConvertedBefore;

// What a converted image must decode to: R, G, B, A, top row first; for a sprite or
// background of a version before 8, with the pixels of `key` transparent when its entry's
// transparent flag is set.
struct Expected {
  std::uint32_t width, height;
  Bytes rgba;
  std::optional<fixture::Rgb> key{};
  std::string entry{};  // the sprite or background the image belongs to
};

// A project of many small images in every place images stand, with the cases that are not
// converted among them: a loading image compressed with RLE, a subimage that is no BMP,
// a damaged block (8.x: pixels that do not fill the declared size).
struct ManyImages {
  Project project;
  std::map<std::string, Expected> converted;  // path below the resource folder
};

Bytes Rgba(const fixture::Picture& picture) {
  Bytes rgba;
  for (const fixture::Rgb& c : picture.pixels) {
    rgba += static_cast<char>(c.r);
    rgba += static_cast<char>(c.g);
    rgba += static_cast<char>(c.b);
    rgba += '\xff';
  }
  return rgba;
}

// The picture as 8.x stores it, with alpha that varies from pixel to pixel.
Bytes BgraWithAlpha(const fixture::Picture& picture, Bytes& rgba) {
  Bytes bgra;
  rgba.clear();
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const fixture::Rgb c = picture.pixels[i];
    const char alpha = static_cast<char>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 128);
    bgra += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), alpha};
    rgba += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), alpha};
  }
  return bgra;
}

ManyImages MakeManyImages(std::int32_t version, int sprites) {
  ManyImages m;
  Project& p = m.project;
  p.version = version;
  const bool eight = version >= 800;
  const auto bmp = [](std::int32_t w, std::int32_t h, std::uint32_t seed) {
    return fixture::TestPicture(w, h, 12, seed);
  };
  p.bar_mode = 2;
  const auto back = bmp(6, 2, 1), front = bmp(5, 3, 2);
  p.back_bar = Block::Zlib(fixture::EncodeBmp(back));
  p.front_bar = Block::Zlib(fixture::EncodeBmp(front, {.bits = 8}));
  m.converted["Obrazy z loadingu/BackLoadingBar.png"] = {6, 2, Rgba(back)};
  m.converted["Obrazy z loadingu/FrontLoadingBar.png"] = {5, 3, Rgba(front)};
  p.loading_flag = 1;
  Bytes rle = fixture::EncodeBmp(bmp(4, 4, 3), {.bits = 8});
  rle[30] = 1;  // compression: RLE8
  p.loading_image = Block::Zlib(rle);
  p.sounds = {Sound{true, "snd_a", "a.wav", Block::Zlib("RIFF a")},
              Sound{true, "snd_b", "b.wav", eight ? Block::Raw("RIFF b") : Block::Zlib("RIFF b")}};
  for (int i = 0; i < sprites; ++i) {
    Sprite sprite;
    sprite.name = "spr_" + std::to_string(i);
    sprite.width = 3 + i % 4;
    sprite.height = 2 + i % 3;
    for (int s = 0; s < 3; ++s) {
      const std::string path = "Sprity/spr_" + std::to_string(i) + "_" + std::to_string(s) + ".png";
      if (i % 7 == 3 && s == 1) {
        sprite.subimages.push_back(std::nullopt);  // an empty slot
        continue;
      }
      const auto picture = bmp(sprite.width, sprite.height, static_cast<std::uint32_t>(100 * i + s));
      if (i == 5 && s == 2) {
        // Damaged: the block cannot be inflated; 8.x: fewer pixels than declared.
        sprite.subimages.push_back(eight ? Block::Raw("short")
                                         : Block::Zlib(fixture::EncodeBmp(picture)).DamageHeader());
        continue;
      }
      if (i == 8 && s == 0 && !eight) {
        sprite.subimages.push_back(Block::Zlib("not a picture"));
        continue;
      }
      if (eight) {
        Bytes rgba;
        sprite.subimages.push_back(Block::Raw(BgraWithAlpha(picture, rgba)));
        m.converted[path] = {static_cast<std::uint32_t>(sprite.width),
                             static_cast<std::uint32_t>(sprite.height), rgba};
      } else {
        sprite.subimages.push_back(Block::Zlib(fixture::EncodeBmp(picture, {.top_down = s == 1})));
        m.converted[path] = {static_cast<std::uint32_t>(sprite.width),
                             static_cast<std::uint32_t>(sprite.height), Rgba(picture),
                             picture.at(0, sprite.height - 1), sprite.name};
      }
    }
    p.sprites.push_back(std::move(sprite));
  }
  for (int i = 0; i < 3; ++i) {
    const auto picture = bmp(7, 4, static_cast<std::uint32_t>(900 + i));
    Background background{true, "bg_" + std::to_string(i), {}, {}, 7, 4};
    const std::string path = "Backgroundy/bg_" + std::to_string(i) + ".png";
    if (eight) {
      Bytes rgba;
      background.images.push_back(Block::Raw(BgraWithAlpha(picture, rgba)));
      m.converted[path] = {7, 4, rgba};
    } else {
      background.images.push_back(Block::Zlib(fixture::EncodeBmp(picture, {.bits = 4})));
      m.converted[path] = {7, 4, Rgba(picture), picture.at(0, 3), background.name};
    }
    p.backgrounds.push_back(std::move(background));
  }
  return m;
}

// Whether an entry's transparent flag is set in the project of Serialized: every other one.
bool Flagged(const std::string& entry) { return (entry.back() - '0') % 2 == 0; }

// The project's bytes with the transparent flag of every sprite and background of versions
// 500 to 600 set as Flagged says: the flag stands 28 bytes after a sprite's name and 12
// after a background's, in both layouts. (701 encodes its bytes and 8.x has no flag: the
// builder's bytes stand.)
Bytes Serialized(const ManyImages& m) {
  Bytes bytes = fixture::Serialize(m.project);
  if (m.project.version >= 701) return bytes;
  const auto set = [&](const std::string& name, std::size_t distance) {
    const Bytes field = fixture::ByteWriter().String(name).bytes();
    const std::size_t at = bytes.find(field);
    ASSERT_NE(at, Bytes::npos) << name;
    const Bytes flag = fixture::ByteWriter().Int32(Flagged(name) ? 1 : 0).bytes();
    bytes.replace(at + field.size() + distance, 4, flag);
  };
  for (const Sprite& sprite : m.project.sprites) set(sprite.name, 28);
  for (const Background& background : m.project.backgrounds) set(background.name, 12);
  return bytes;
}

// Checks a decoded PNG against what it must show.
void ExpectPixels(const std::string& path, const fixture::DecodedPng& decoded,
                  const Expected& image, std::int32_t version) {
  ASSERT_TRUE(decoded.ok) << path;
  EXPECT_EQ(decoded.width, image.width) << path;
  EXPECT_EQ(decoded.height, image.height) << path;
  const Bytes got(decoded.rgba.begin(), decoded.rgba.end());
  if (!image.key) {
    EXPECT_EQ(got, image.rgba) << path;
    return;
  }
  Bytes keyed = image.rgba;
  for (std::size_t i = 0; i < keyed.size(); i += 4) {
    if (fixture::Rgb{static_cast<std::uint8_t>(keyed[i]), static_cast<std::uint8_t>(keyed[i + 1]),
                     static_cast<std::uint8_t>(keyed[i + 2])} == *image.key) {
      keyed[i + 3] = 0;
    }
  }
  if (version == 701) {
    // The flag is the builder's: either way the image is whole.
    EXPECT_TRUE(got == keyed || got == image.rgba) << path;
  } else {
    EXPECT_EQ(got, Flagged(image.entry) ? keyed : image.rgba) << path;
  }
}

// One run, plain or with --png, into a folder of its own.
struct Extraction {
  Extraction(const std::string& project, const std::string& folder) : window(project, folder) {}
  fixture::RecordingWindow window;
  WalkReport report;
  Files files;
};

class PngWalk : public ::testing::TestWithParam<std::int32_t> {
 protected:
  // Runs the project with and without --png; `setup` prepares each run's window and options.
  std::unique_ptr<Extraction> Extract(const Bytes& project, bool png, const std::string& name,
                               const std::function<void(Extraction&, RunOptions&)>& setup = {}) {
    const std::string folder = dir_ / name;
    std::filesystem::create_directories(folder);
    fixture::WriteFile(dir_ / "gra.gm6", project);
    auto run = std::make_unique<Extraction>(dir_ / "gra.gm6", folder);
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.png = png;
    if (setup) setup(*run, options);
    run->report = ExtractResources(run->window, options);
    const std::string resource = folder + "/gra.gm6_(zasoby)";
    if (std::filesystem::exists(resource)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(resource)) {
        if (entry.is_regular_file()) {
          run->files[std::filesystem::relative(entry.path(), resource).string()] =
              fixture::ReadFile(entry.path().string());
        }
      }
    }
    return run;
  }

  // A --png run that ended as the plain run of the same project did: the same operations
  // but for the "not converted" lines, the same end and count of files written, and the
  // same files but for the .png names of the images in `converted`. The byte at which a
  // run asked to stop says it stopped is not compared: the two notice the stop at different
  // bytes of the file.
  static void ExpectEndedAsThePlainRun(const Extraction& png, const Extraction& plain,
                                       const std::set<std::string>& converted) {
    EXPECT_EQ(WithoutNotConverted(png.window.operations), plain.window.operations);
    EXPECT_EQ(png.report.end, plain.report.end);
    EXPECT_EQ(png.report.written, plain.report.written);
    EXPECT_EQ(Names(png.files), PngNames(plain.files, converted));
  }

  // The operations of a --png run without its "not converted" lines.
  static std::vector<std::string> WithoutNotConverted(const std::vector<std::string>& operations) {
    std::vector<std::string> kept;
    for (const std::string& op : operations) {
      if (op.rfind(kNotConverted, 0) != 0) kept.push_back(op);
    }
    return kept;
  }

  // The files of a plain run as --png names them: the converted images as .png.
  static std::set<std::string> PngNames(const Files& plain, const std::set<std::string>& converted) {
    std::set<std::string> names;
    for (const auto& [path, content] : plain) {
      std::string png = path;
      if (png.ends_with(".bmp")) png.replace(png.size() - 4, 4, ".png");
      names.insert(converted.count(png) ? png : path);
    }
    return names;
  }

  static std::set<std::string> Names(const Files& files) {
    std::set<std::string> names;
    for (const auto& [path, content] : files) names.insert(path);
    return names;
  }

  fixture::TempDir dir_;
};

// Every image converted decodes to its pixels, with the alpha of its version; the window
// sees the plain run's operations in the same order, with the "not converted" line right
// after the line of each image that could not be converted; every other file is the same.
TEST_P(PngWalk, ConvertsEveryImageAndKeepsTheWindowsOrder) {
  const std::int32_t version = GetParam();
  const ManyImages m = MakeManyImages(version, 60);
  const Bytes project = Serialized(m);
  const auto plain = Extract(project, false, "plain");
  const auto png = Extract(project, true, "png");

  EXPECT_EQ(png->report.end, WalkEnd::Completed);
  EXPECT_EQ(WithoutNotConverted(png->window.operations), plain->window.operations);
  EXPECT_EQ(png->report.written, plain->report.written);
  EXPECT_EQ(png->report.not_written, plain->report.not_written);
  EXPECT_EQ(png->report.not_written, 1);  // the damaged subimage

  // The lines that say an image was not converted, each after its image's line.
  std::vector<std::string> notes;
  const auto& ops = png->window.operations;
  for (std::size_t i = 1; i < ops.size(); ++i) {
    if (ops[i].rfind(kNotConverted, 0) == 0) notes.push_back(ops[i - 1] + " | " + ops[i]);
  }
  std::vector<std::string> want = {
      std::string("log.add  Loading image | ") + kNotConverted + texts::kBmpRle + "."};
  if (version < 800) {
    want.push_back(std::string("log.add ") + texts::kLineSubimage + "0 | " + kNotConverted +
                   texts::kBmpNotBmp + ".");
  }
  EXPECT_EQ(notes, want);

  std::set<std::string> converted;
  for (const auto& [path, image] : m.converted) converted.insert(path);
  EXPECT_EQ(Names(png->files), PngNames(plain->files, converted));
  int keyed = 0;
  for (const auto& [path, image] : m.converted) {
    const auto found = png->files.find(path);
    ASSERT_NE(found, png->files.end()) << path;
    const fixture::DecodedPng decoded = fixture::DecodePng(found->second);
    ExpectPixels(path, decoded, image, version);
    keyed += image.key && decoded.has_alpha;
  }
  if (version < 701) {
    EXPECT_GT(keyed, 30);
  }
  // What was not converted is the plain run's file, byte for byte.
  for (const auto& [path, content] : png->files) {
    if (converted.count(path)) continue;
    ASSERT_TRUE(plain->files.count(path)) << path;
    EXPECT_EQ(content, plain->files.at(path)) << path;
  }
}

// A run asked to stop at any item line ends where the plain run asked at the same line
// ends: the same operations, the same files, the same counts; nothing of the images still
// in conversion is written or shown.
TEST_P(PngWalk, AStopEndsItAsItEndsAPlainRun) {
  const ManyImages m = MakeManyImages(GetParam(), 30);
  const Bytes project = Serialized(m);
  std::set<std::string> converted;
  for (const auto& [path, image] : m.converted) converted.insert(path);
  for (const int at : {1, 2, 5, 17, 40, 77, 88, 95}) {
    std::atomic<bool> stop_plain{false}, stop_png{false};
    const auto stopper = [at](std::atomic<bool>& stop) {
      return [at, &stop, seen = 0](Extraction& run, RunOptions& options) mutable {
        options.stop = &stop;
        run.window.after_operation = [at, &stop, seen](const std::string& op) mutable {
          if (op.rfind("log.add ", 0) == 0 && op.rfind(kNotConverted, 0) != 0 && ++seen == at) {
            stop = true;
          }
        };
      };
    };
    SCOPED_TRACE(at);
    const auto plain = Extract(project, false, "plain" + std::to_string(at), stopper(stop_plain));
    const auto png = Extract(project, true, "png" + std::to_string(at), stopper(stop_png));
    ExpectEndedAsThePlainRun(*png, *plain, converted);
  }
}

// A project cut off anywhere: the images read before the cut are all written and logged,
// as in the plain run, before the walk ends; the same files, lines and counts.
TEST_P(PngWalk, AWalkCutShortFinishesTheImagesReadBeforeTheCut) {
  const ManyImages m = MakeManyImages(GetParam(), 12);
  const Bytes whole = Serialized(m);
  std::set<std::string> converted;
  for (const auto& [path, image] : m.converted) converted.insert(path);
  for (std::size_t cut = 40; cut < whole.size(); cut += whole.size() / 23) {
    SCOPED_TRACE(cut);
    const Bytes project = whole.substr(0, cut);
    const auto plain = Extract(project, false, "plain" + std::to_string(cut));
    const auto png = Extract(project, true, "png" + std::to_string(cut));
    ExpectEndedAsThePlainRun(*png, *plain, converted);
    EXPECT_EQ(png->report.stop_reason, plain->report.stop_reason);
  }
}

// Writes that fail (a folder in the way of every other sprite file) fail for the same items,
// with the same lines, as in the plain run; the files written are counted.
TEST_P(PngWalk, FailedWritesAreNamedAsInAPlainRun) {
  const ManyImages m = MakeManyImages(GetParam(), 10);
  const Bytes project = Serialized(m);
  // Under both names: an image that is not converted keeps its .bmp name under --png.
  const auto block = [](Extraction& run, RunOptions&) {
    const std::string sprites = run.window.OutputFolderPath() + "/gra.gm6_(zasoby)/Sprity/";
    for (int i = 0; i < 10; i += 2) {
      for (const char* extension : {".bmp", ".png"}) {
        std::filesystem::create_directories(sprites + "spr_" + std::to_string(i) + "_0" + extension);
      }
    }
  };
  const auto plain = Extract(project, false, "plain", block);
  const auto png = Extract(project, true, "png", block);
  EXPECT_EQ(WithoutNotConverted(png->window.operations), plain->window.operations);
  EXPECT_EQ(png->report.not_written, plain->report.not_written);
  EXPECT_EQ(png->report.not_written, 6);  // five in the way, and the damaged one
  EXPECT_EQ(png->report.written, plain->report.written);
}

INSTANTIATE_TEST_SUITE_P(Versions, PngWalk, ::testing::ValuesIn(fixture::kAllVersions),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

class PngWalkEdges : public PngWalk {};

// Thousands of sprites without subimages, whose lines and bar positions may queue behind an
// image in conversion past the queue's bound (then the walk waits for the image): the
// order stays the plain run's, and the image after them is written.
TEST_F(PngWalkEdges, ManyOperationsBehindOneImageKeepTheirOrder) {
  ManyImages m = MakeManyImages(600, 2);
  for (int i = 0; i < 6000; ++i) m.project.sprites.push_back(Sprite{true, "e" + std::to_string(i), {}, {}});
  m.project.sprites.push_back(m.project.sprites[0]);
  m.project.sprites.back().name = "last";
  const Bytes project = fixture::Serialize(m.project);
  const auto plain = Extract(project, false, "plain");
  const auto png = Extract(project, true, "png");
  EXPECT_EQ(WithoutNotConverted(png->window.operations), plain->window.operations);
  EXPECT_EQ(png->report.written, plain->report.written);
  EXPECT_TRUE(png->files.count("Sprity/last_0.png"));
}

// A name too long for any file is refused as without --png, with the same lines, and the
// images around it keep their order.
TEST_F(PngWalkEdges, ANameTooLongIsRefusedAsWithoutPng) {
  ManyImages m = MakeManyImages(600, 4);
  m.project.sprites[1].name = std::string(300, 'n');
  const Bytes project = fixture::Serialize(m.project);
  const auto plain = Extract(project, false, "plain");
  const auto png = Extract(project, true, "png");
  EXPECT_EQ(WithoutNotConverted(png->window.operations), plain->window.operations);
  EXPECT_EQ(png->report.not_written, plain->report.not_written);
  const std::string refused = std::string("log.add ") + texts::kLineNotWrittenBefore +
                              texts::kReasonNameTooLong + texts::kLineNotWrittenAfter;
  EXPECT_EQ(std::count(png->window.operations.begin(), png->window.operations.end(), refused), 3);
}

}  // namespace
}  // namespace korvane
