// --everything's gallery page end to end: korvane-cli over fixture projects of hostile names
// (quotes, markup, '%', '#', '?', spaces, Polish letters, an empty and a long name), in the
// 6.x and 8.x layouts, with and without --png; each page is opened in Debian's headless
// Chromium (scripts/gallery_in_browser.py), which must find every image loaded, every link
// and player naming a file beside the page, no request but for files and no script. The
// checker is shown a page planted with each of those faults and must name them all. A page
// that cannot be written gets the usual lines and exit status; without --everything there
// is none.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "image_fixture.h"

namespace {

namespace fixture = korvane::fixture;
using fixture::Block;
using fixture::Bytes;
using fixture::TempDir;

// Runs a command line (paths in it need no quoting: they are the test's own); its standard
// output and error into `out`.
int Shell(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (out) out->append(buffer, n);
  }
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A 2 x 2 icon of 32-bit pixels, as a browser reads one.
Bytes Icon() {
  fixture::ByteWriter ico;
  ico.Raw(Bytes("\0\0\1\0\1\0", 6));                              // reserved, icon, one image
  ico.Raw(Bytes("\2\2\0\0\1\0\x20\0", 8)).Int32(64).Int32(22);     // 2 x 2, 32 bits, size, offset
  ico.Int32(40).Int32(2).Int32(4).Raw(Bytes("\1\0\x20\0", 4));     // header: height doubled
  ico.Int32(0).Int32(0).Int32(0).Int32(0).Int32(0).Int32(0);
  for (int i = 0; i < 4; ++i) ico.Raw(Bytes("\x20\x80\xE0\xFF", 4));  // pixels, opaque
  ico.Raw(Bytes(8, '\0'));                                        // the AND mask, nothing masked
  return ico.bytes();
}

// A name in the version's encoding: code page 1250 before 8.1, UTF-8 in 8.1.
Bytes Polish(std::int32_t version) {
  return version >= 810 ? Bytes("zażółć gęślą") : Bytes("za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9");
}

const Bytes kMarkup = "<script>alert(1)</script>";
const Bytes kQuotes = "a\"b'c & d";
const Bytes kUrlish = "50% #1 ?x=y";

// Sprites, backgrounds and sounds of hostile names, a real icon and every later section.
Bytes Project(std::int32_t version) {
  const bool eight = version >= 800;
  fixture::Project p = fixture::CompleteProject(version);
  p.icon = Block::Raw(Icon());
  p.bar_mode = 2;
  p.back_bar = Block::Zlib(fixture::EncodeBmp(fixture::TestPicture(30, 4, 5, 91)));
  p.front_bar = Block::Zlib(fixture::EncodeBmp(fixture::TestPicture(30, 4, 5, 92)));
  p.loading_flag = 1;
  p.loading_image = Block::Zlib(fixture::EncodeBmp(fixture::TestPicture(20, 10, 40, 93)));
  p.sprites.clear();
  p.backgrounds.clear();
  p.sounds.clear();
  const Bytes long_name(200, 'L');
  const std::vector<Bytes> names = {kMarkup, kQuotes, kUrlish, Polish(version), "", long_name,
                                    "spr_ok"};
  std::uint32_t seed = 1;
  for (const Bytes& name : names) {
    fixture::Sprite sprite{true, name, {}, {}, 6, 4};
    const int frames = name == "spr_ok" ? 1 : 2;
    for (int s = 0; s < frames; ++s) {
      const auto picture = fixture::TestPicture(6, 4, 5, seed++);
      Bytes pixels;
      for (const fixture::Rgb c : picture.pixels) {
        pixels += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\xFF'};
      }
      sprite.subimages.push_back(eight ? Block::Raw(pixels)
                                       : Block::Zlib(fixture::EncodeBmp(picture)));
    }
    p.sprites.push_back(sprite);
  }
  for (const Bytes& name : {kQuotes, Polish(version)}) {
    const auto picture = fixture::TestPicture(40, 30, 9, seed++);
    Bytes pixels;
    for (const fixture::Rgb c : picture.pixels) {
      pixels += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\xFF'};
    }
    p.backgrounds.push_back(
        {true, name, {eight ? Block::Raw(pixels) : Block::Zlib(fixture::EncodeBmp(picture))}, {}, 40, 30});
  }
  const struct {
    Bytes name, stored, extension;
  } sounds[] = {{kMarkup, "skok #1.wav", ".wav"},
                {"muzyka", "temat?.mid", ".mid"},
                {kUrlish, "", ".ogg"},
                {Polish(version), "dźwięk.mp3", ".mp3"}};
  for (const auto& s : sounds) {
    fixture::Sound sound;
    sound.name = s.name;
    sound.stored_name = s.stored;
    sound.extension = s.extension;
    sound.data = eight ? Block::Raw("RIFF....WAVE") : Block::Zlib("RIFF....WAVE");
    p.sounds.push_back(sound);
  }
  p.sections = fixture::CompleteSections(version);
  p.sections->scripts.push_back(korvane::sections::ScriptEntry{{0, kQuotes + " " + kUrlish, {}}, "x = 1;"});
  return fixture::Serialize(p);
}

const std::string kCli = KORVANE_CLI_PATH;
const std::string kSource = KORVANE_SOURCE_DIR;
const std::string kResource = "/gra.gmk_(zasoby)";

TEST(GalleryInBrowser, EveryPictureLoadsAndEveryLinkNamesAFileBesideThePage) {
  TempDir dir;
  std::vector<std::string> pages;
  const struct {
    std::int32_t version;
    const char* options;
  } runs[] = {{600, ""}, {600, " --png"}, {810, ""}, {810, " --png --tidy-names"}};
  int run = 0;
  for (const auto& r : runs) {
    const std::string out = dir / ("out" + std::to_string(run++));
    std::filesystem::create_directories(out);
    fixture::WriteFile(dir / "gra.gmk", Project(r.version));
    std::string log;
    ASSERT_EQ(Shell(kCli + " --all-versions --everything --manifest" + r.options + " " +
                        dir / "gra.gmk" + " " + out, &log), 0) << log;
    // The page's heading and line come last of the files, before the summary.
    EXPECT_NE(log.find("Drzewo zasobów\nGaleria:\n Strona galerii\nWyciągnięto "), std::string::npos)
        << log;
    const std::string page = out + kResource + "/index.html";
    const Bytes html = fixture::ReadFile(page);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(html.find(kMarkup), std::string::npos);
    EXPECT_NE(html.find("a&quot;b&#39;c &amp; d"), std::string::npos);
    EXPECT_NE(html.find("zażółć gęślą"), std::string::npos) << r.version;
    EXPECT_NE(html.find("<pre class=\"informacje\">"), std::string::npos);
    std::string report;
    EXPECT_EQ(Shell("/usr/bin/python3 " + kSource + "/scripts/validate-manifest '" + out +
                        kResource + "/manifest.json'", &report), 0) << report;
    EXPECT_NE(fixture::ReadFile(out + kResource + "/manifest.json")
                  .find("\"kind\": \"gallery\",\n      \"name\": \"\",\n      \"file\": {\n        "
                        "\"path\": \"index.html\",\n        \"written\": true"),
              std::string::npos);
    pages.push_back(page);
  }
  // One browser for every page, at a phone's width.
  std::string command = "/usr/bin/python3 " + kSource + "/scripts/gallery_in_browser.py --width 390";
  for (const std::string& page : pages) command += " '" + page + "'";
  std::string report;
  EXPECT_EQ(Shell(command, &report), 0) << report;
  // Every page was opened and showed its pictures: 7 sprites (6 animations, the subimage of
  // the one of a single subimage), the strips of the 6, the room's picture, 2 backgrounds,
  // 3 loading images and the icon.
  for (const std::string& page : pages) {
    EXPECT_NE(report.find(page + ": ok (20 images"), std::string::npos) << report;
  }
}

TEST(GalleryInBrowser, TheCheckerNamesEachFaultOfAPlantedPage) {
  TempDir dir;
  fixture::WriteFile(dir / "ok.png", fixture::ReadFile(kSource + "/docs/screenshot.png"));
  fixture::WriteFile(dir / "index.html",
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                     "<img src=\"ok.png\"><img src=\"brak.png\"><img src=\"http://192.0.2.1/x.png\">"
                     "<a href=\"brak.gml\">a</a><a href=\"#nigdzie\">b</a>"
                     "<audio src=\"..%2F..%2F..%2Fetc%2Fpasswd\"></audio><script>1</script>"
                     "<div style=\"width:2000px\">szeroki</div></body></html>");
  std::string report;
  EXPECT_EQ(Shell("/usr/bin/python3 " + kSource + "/scripts/gallery_in_browser.py '" +
                      dir / "index.html'", &report), 1) << report;
  for (const char* fault : {"image 'brak.png' did not load", "requested http://192.0.2.1/x.png",
                            "link 'brak.gml' names no file", "link '#nigdzie' names no part",
                            "leads outside its folder", "holds 1 script(s)", "wider than a screen"}) {
    EXPECT_NE(report.find(fault), std::string::npos) << fault << "\n" << report;
  }
  EXPECT_EQ(report.find("image 'ok.png' did not load"), std::string::npos) << report;
}

// A folder where the page goes: the usual lines, the run's exit status 6, the manifest
// saying why; without --everything no page at all.
TEST(GalleryCli, APageThatCannotBeWrittenIsLoggedAndCountedAndOnlyEverythingMakesOne) {
  TempDir dir;
  fixture::WriteFile(dir / "gra.gmk", Project(600));
  std::filesystem::create_directories(dir / "out" + kResource + "/index.html");
  std::string log;
  EXPECT_EQ(Shell(kCli + " --all-versions --everything --manifest " + dir / "gra.gmk" + " " +
                      dir / "out", &log), 6) << log;
  EXPECT_NE(log.find("Galeria:\n Strona galerii\n   Nie zapisano: w tym miejscu jest folder.\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find(", nie zapisano 1."), std::string::npos) << log;
  EXPECT_NE(fixture::ReadFile(dir / "out" + kResource + "/manifest.json")
                .find("\"path\": \"index.html\",\n        \"written\": false,\n        \"failure\": "
                      "\"folder-in-the-way\""),
            std::string::npos);

  std::filesystem::create_directories(dir / "plain");
  EXPECT_EQ(Shell(kCli + " --quiet --all-versions --manifest " + dir / "gra.gmk" + " " + dir / "plain"), 0);
  EXPECT_FALSE(fixture::Exists(dir / "plain" + kResource + "/index.html"));
}

}  // namespace
