// --everything's gallery page end to end: korvane-cli over fixture projects of hostile names
// (quotes, markup, '%', '#', '?', spaces, Polish letters, an empty and a long name), in the
// 6.x and 8.x layouts, with and without --png; each page is opened in Debian's headless
// Chromium (scripts/gallery_in_browser.py), which must find every image loaded, every link
// and player naming a file beside the page, no request but for files and no script. Every
// file linked from a page of the project's own documents is opened as a click would open
// it; a gallery of 100,000 items opens page by page. The checker is shown a page planted
// with each of those faults and must name them all. A page
// that cannot be written gets the usual lines and exit status; without --everything there
// is none.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gallery/gallery_page.h"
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

// Sprites, backgrounds and sounds of hostile names, a real icon, real loading images and
// every later section.
fixture::Project ProjectOf(std::int32_t version) {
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
  return p;
}

Bytes Project(std::int32_t version) { return fixture::Serialize(ProjectOf(version)); }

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

// The project's own documents (the stored names of sounds and of 5.x data files), each
// with a script and a request to elsewhere in it, as a browser would open them.
const char* const kDocuments[] = {"a.html", "b.svg", "c.js",    "d.xhtml", "e.htm",
                                  "f.svgz", "g.xml", "h.shtml", "I.HTML"};

Bytes DocumentOf(const std::string& file) {
  if (file.ends_with(".js")) return "document.title = 'ran'; fetch('http://192.0.2.1/x');";
  if (file.find(".svg") != std::string::npos || file.ends_with(".xml")) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>document.title='ran'</script>"
           "<image href=\"http://192.0.2.1/x.png\"/></svg>";
  }
  return "<html><body><script>document.title='ran'</script><img src=\"http://192.0.2.1/x.png\">"
         "</body></html>";
}

// Every file the gallery links, opened in the browser as a click would open it, runs no
// script and asks for nothing outside the folder: the project's documents, stored as
// sounds (6.x) or data files (5.3), are named on the page and never linked.
TEST(GalleryInBrowser, NoLinkedFileRunsAScriptOrFetchesFromElsewhere) {
  TempDir dir;
  std::vector<std::string> pages;
  for (const std::int32_t version : {600, 530}) {
    fixture::Project p = ProjectOf(version);
    std::int32_t index = 0;
    for (const char* document : kDocuments) {
      if (version >= 600) {
        fixture::Sound sound;
        sound.name = "snd_" + std::to_string(index);
        sound.stored_name = document;
        sound.data = Block::Zlib(DocumentOf(document));
        p.sounds.push_back(sound);
      } else {
        p.sections->data_files.push_back(fixture::DataFileItem{
            korvane::sections::DataFileEntry{{index, "dtf_" + std::to_string(index), std::nullopt},
                                             document, true, 0, {true, true, true}},
            DocumentOf(document)});
      }
      ++index;
    }
    const std::string name = version >= 600 ? "gra.gmk" : "gra.gmd";
    const std::string out = dir / ("out" + std::to_string(version));
    std::filesystem::create_directories(out);
    fixture::WriteFile(dir / name, fixture::Serialize(p));
    std::string log;
    ASSERT_EQ(Shell(kCli + " --quiet --all-versions --everything " + dir / name + " " + out, &log), 0)
        << log;
    const std::string page = out + "/" + name + "_(zasoby)/index.html";
    const Bytes html = fixture::ReadFile(page);
    const std::string folder = version >= 600 ? "Soundy/" : "Pliki%20danych/";
    for (const char* document : kDocuments) {
      EXPECT_EQ(html.find(document + std::string("\"")), std::string::npos) << document;
      EXPECT_NE(html.find(document + std::string(" — bez odnośnika")), std::string::npos) << document;
    }
    pages.push_back(page);
  }
  std::string command =
      "/usr/bin/python3 " + kSource + "/scripts/gallery_in_browser.py --width 390 --follow-links";
  for (const std::string& page : pages) command += " '" + page + "'";
  std::string report;
  EXPECT_EQ(Shell(command, &report), 0) << report;
  for (const std::string& page : pages) {
    EXPECT_NE(report.find(page + ": ok ("), std::string::npos) << report;
  }
  EXPECT_NE(report.find("linked files opened"), std::string::npos) << report;
}

// 100,000 sprites: pages of at most GalleryPage::kItemsPerPage each, linked from index.html,
// every one of which opens in the browser with its pictures loaded.
TEST(GalleryInBrowser, AGalleryOfAHundredThousandItemsOpensPageByPage) {
  constexpr std::size_t kSprites = 100000;
  constexpr std::size_t kPer = korvane::GalleryPage::kItemsPerPage;
  TempDir dir;
  fixture::Project p = ProjectOf(600);
  p.sprites.clear();
  const Block picture = Block::Zlib(fixture::EncodeBmp(fixture::TestPicture(8, 8, 5, 7)));
  for (std::size_t i = 0; i < kSprites; ++i) {
    p.sprites.push_back({true, "spr_" + std::to_string(i), {picture}, {}, 8, 8});
  }
  fixture::WriteFile(dir / "gra.gmk", fixture::Serialize(p));
  std::filesystem::create_directories(dir / "out");
  std::string log;
  ASSERT_EQ(Shell(kCli + " --all-versions --everything --manifest " + dir / "gra.gmk" + " " +
                      dir / "out", &log), 0)
      << log.substr(log.size() - std::min<std::size_t>(log.size(), 4000));
  const std::string folder = dir / "out" + kResource;
  // Each page is a file of the manifest's, the pages after index.html too.
  std::string report;
  EXPECT_EQ(Shell("/usr/bin/python3 " + kSource + "/scripts/validate-manifest '" + folder +
                      "/manifest.json'", &report), 0) << report;
  EXPECT_NE(fixture::ReadFile(folder + "/manifest.json")
                .find("\"kind\": \"gallery\",\n      \"name\": \"\",\n      \"file\": {\n        "
                      "\"path\": \"galeria-sprity-50.html\",\n        \"written\": true"),
            std::string::npos);
  const std::size_t pages = (kSprites + kPer - 1) / kPer;
  std::size_t cards = 0;
  for (std::size_t n = 1; n <= pages; ++n) {
    const std::string file = "galeria-sprity-" + std::to_string(n) + ".html";
    EXPECT_NE(log.find(" Strona galerii " + file + "\n"), std::string::npos) << file;
    const Bytes html = fixture::ReadFile(folder + "/" + file);
    std::size_t here = 0;
    for (std::size_t at = html.find("<figure"); at != std::string::npos; at = html.find("<figure", at + 1)) {
      ++here;
    }
    EXPECT_LE(here, kPer) << file;
    cards += here;
  }
  EXPECT_EQ(cards, kSprites);
  EXPECT_FALSE(fixture::Exists(folder + "/galeria-sprity-" + std::to_string(pages + 1) + ".html"));
  // The overview holds no sprite, and links to their first page.
  const Bytes index = fixture::ReadFile(folder + "/index.html");
  EXPECT_EQ(index.find("<figure"), index.find("<figure class=\"karta\">\n<a class=\"obraz\" href=\"Roomy/"));
  EXPECT_NE(index.find("href=\"galeria-sprity-1.html\">Sprity <span class=\"ile\">100000</span>"),
            std::string::npos);
  report.clear();
  EXPECT_EQ(Shell("/usr/bin/python3 " + kSource + "/scripts/gallery_in_browser.py --width 1280 '" +
                      folder + "/index.html' '" + folder + "/galeria-sprity-1.html' '" + folder +
                      "/galeria-sprity-" + std::to_string(pages) + ".html'", &report), 0)
      << report;
  EXPECT_NE(report.find("galeria-sprity-1.html: ok (2001 images"), std::string::npos) << report;
}

TEST(GalleryInBrowser, TheCheckerNamesEachFaultOfAPlantedPage) {
  TempDir dir;
  fixture::WriteFile(dir / "ok.png", fixture::ReadFile(kSource + "/docs/screenshot.png"));
  fixture::WriteFile(dir / "index.html",
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                     "<img src=\"ok.png\"><img src=\"brak.png\"><img src=\"http://192.0.2.1/x.png\">"
                     "<a href=\"brak.gml\">a</a><a href=\"#nigdzie\">b</a><a href=\"strona.html\">c</a>"
                     "<audio src=\"..%2F..%2F..%2Fetc%2Fpasswd\"></audio><script>1</script>"
                     "<div style=\"width:2000px\">szeroki</div></body></html>");
  fixture::WriteFile(dir / "strona.html", DocumentOf("strona.html"));
  std::string report;
  EXPECT_EQ(Shell("/usr/bin/python3 " + kSource + "/scripts/gallery_in_browser.py --follow-links '" +
                      dir / "index.html'", &report), 1) << report;
  for (const char* fault : {"image 'brak.png' did not load", "requested http://192.0.2.1/x.png",
                            "link 'brak.gml' names no file", "link '#nigdzie' names no part",
                            "leads outside its folder", "holds 1 script(s)", "wider than a screen",
                            "link 'strona.html' opened a page that ran a script",
                            "link 'strona.html' requested http://192.0.2.1/x.png"}) {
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
