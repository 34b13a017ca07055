// The gallery page's text (names escaped in HTML, links percent-encoded part by part, the
// game information's RTF as plain text) in tables of hostile cases, and the page made from
// what an observer is told: rooms' pictures, sprites' animations and strips found by their
// file names, failed files left out, sounds given a player only where a browser plays them.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "gallery/gallery_page.h"
#include "gallery/page_text.h"
#include "text_cases.h"

namespace korvane {
namespace {

using fixture::ExpectEachText;

TEST(GalleryText, EscapesEveryNameForHtml) {
  const std::string long_name(3000, 'x');
  ExpectEachText([](const std::string& s) { return gallery::Escaped(s); },
                 {{"", ""},
                  {"spr_player", "spr_player"},
                  {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
                  {"a\"b'c", "a&quot;b&#39;c"},
                  {"Tom & Jerry", "Tom &amp; Jerry"},
                  {"&amp;", "&amp;amp;"},
                  {"50% #1 ?x=y", "50% #1 ?x=y"},
                  {"zażółć gęślą jaźń", "zażółć gęślą jaźń"},
                  {"tab\tand\nline", "tab\tand\nline"},
                  {std::string("nul\0bell\x07", 9), "nul\xEF\xBF\xBD" "bell\xEF\xBF\xBD"},
                  {"del\x7F", "del\xEF\xBF\xBD"},
                  {"--></pre><img src=x onerror=1>", "--&gt;&lt;/pre&gt;&lt;img src=x onerror=1&gt;"},
                  {long_name, long_name}});
}

TEST(GalleryText, EncodesEveryPartOfALink) {
  ExpectEachText([](const std::string& s) { return gallery::RelativeLink("Sprity", s); },
                 {{"spr_0.bmp", "Sprity/spr_0.bmp"},
                  {"a b.wav", "Sprity/a%20b.wav"},
                  {"50%.png", "Sprity/50%25.png"},
                  {"#1?x=y.png", "Sprity/%231%3Fx%3Dy.png"},
                  {"../../etc/passwd", "Sprity/..%2F..%2Fetc%2Fpasswd"},
                  {"\"quoted\" <b>.png", "Sprity/%22quoted%22%20%3Cb%3E.png"},
                  {"zażółć.png", "Sprity/za%C5%BC%C3%B3%C5%82%C4%87.png"},
                  {"[x]{y}|^`~2.png", "Sprity/%5Bx%5D%7By%7D%7C%5E%60~2.png"},
                  {"back\\slash&amp;.png", "Sprity/back%5Cslash%26amp%3B.png"},
                  {"", "Sprity/"}});
  EXPECT_EQ(gallery::RelativeLink("Obrazy z loadingu", "LoadingImage.bmp"),
            "Obrazy%20z%20loadingu/LoadingImage.bmp");
  EXPECT_EQ(gallery::RelativeLink("", "index.html"), "index.html");
  const std::string long_name(300, 'q');
  EXPECT_EQ(gallery::RelativeLink("Skrypty", long_name), "Skrypty/" + long_name);
}

TEST(GalleryText, ShowsTheGameInformationAsPlainText) {
  ExpectEachText(
      [](const std::string& rtf) { return gallery::RtfPlainText(rtf, NameEncoding::Cp1250, 1000); },
      {// What the program's own editor writes, a NUL after the end.
       {std::string("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang2057{\\fonttbl{\\f0\\fnil\\fcharset0 "
                    "Arial;}}\r\n{\\colortbl ;\\red0\\green0\\blue0;}\r\n\\viewkind4\\uc1\\pard\\cf1"
                    "\\fs24 Press space to jump.\\par\r\n}\r\n") + std::string(1, '\0'),
        "Press space to jump."},
       {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Press space to jump.\\par}",
        "Press space to jump."},
       // Nothing but formatting.
       {"{\\rtf1\\ansi\\pard\\par\\par}", ""},
       // Lines, tabs, and the three symbols written as they are.
       {"{\\rtf1 one\\par two\\line three\\tab four \\{x\\} a\\\\b}",
        "one\ntwo\nthree\tfour {x} a\\b"},
       // Code page 1250 (Polish) and 1252 bytes, and \uN with its one fallback character.
       {"{\\rtf1\\ansi\\ansicpg1250 \\'b9\\'e6\\'ea\\'b3\\'f1\\'9f}", "ąćęłńź"},
       {"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", "café €"},
       {"{\\rtf1\\uc1 \\u380?\\u243?\\u322?w}", "żół" "w"},
       {"{\\rtf1\\uc2 \\u-3913\\'3f\\'3fx}", "\xEF\x82\xB7x"},  // -3913: U+F0B7
       // Pictures, ignorable destinations and field instructions leave nothing.
       {"{\\rtf1 a{\\*\\generator Msftedit;}b{\\pict\\pngblip 89504e47}c"
        "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}d}",
        "abclinkd"},
       // Binary data, braces in it or not, is no text and no group.
       {"{\\rtf1 x{\\bin4 \\}{}}y}", "xy"},
       // Braces that never close, or close too often, and a backslash at the very end.
       {"{\\rtf1 {{{{deep", "deep"},
       {"}}}{\\rtf1 text}}}", "text"},
       {"{\\rtf1 end\\", "end"},
       {"<b>&amp;</b>", "<b>&amp;</b>"}});
}

TEST(GalleryText, CutsALongGameInformationAtACharacter) {
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1250 ";
  for (int i = 0; i < 100; ++i) rtf += "\\'b9";  // ą, two bytes each in UTF-8
  rtf += "}";
  bool cut = false;
  const std::string text = gallery::RtfPlainText(rtf, NameEncoding::Cp1250, 51, &cut);
  EXPECT_TRUE(cut);
  EXPECT_EQ(text.size(), 50u);  // 25 whole letters: never half of one
  EXPECT_EQ(text.substr(0, 2), "ą");
  gallery::RtfPlainText("{\\rtf1 short}", NameEncoding::Cp1250, 51, &cut);
  EXPECT_FALSE(cut);
  // A long run of UTF-8 letters is decoded as it goes, never a sequence split.
  std::string utf8 = "{\\rtf1\\ansi\\ansicpg65001 ";
  for (int i = 0; i < 5000; ++i) utf8 += "\xC4\x85";  // ą
  bool utf8_cut = false;
  const std::string letters = gallery::RtfPlainText(utf8 + "}", NameEncoding::Cp1250, 20000, &utf8_cut);
  EXPECT_FALSE(utf8_cut);
  EXPECT_EQ(letters.size(), 10000u);
  EXPECT_EQ(letters.find("\xEF\xBF\xBD"), std::string::npos);
  // A hostile document of nothing but opening braces costs a bounded stack.
  const std::string deep(1 << 20, '{');
  EXPECT_EQ(gallery::RtfPlainText(deep + "x", NameEncoding::Cp1250, 10), "x");
}

// Collects the page's bytes.
class StringSink final : public FileSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t count) override {
    text.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  std::string text;
};

std::string PageOf(const GalleryPage& page) {
  StringSink sink;
  EXPECT_TRUE(page.Write(sink));
  return sink.text;
}

bool Holds(const std::string& page, const std::string& piece) {
  return page.find(piece) != std::string::npos;
}

constexpr WriteResult kWritten{};
constexpr WriteResult kNoSpace{WriteFailure::NoSpace, 28};

TEST(GalleryPageTest, FindsPicturesAnimationsAndStripsByTheirFileNames) {
  GalleryPage page("gra.gm6");
  page.WalkBegun(600);
  page.SpriteBegun("spr_walk", "spr_walk");
  page.SpriteRead({.width = 16, .height = 8, .subimage_count = 4});
  for (int i = 0; i < 2; ++i) {
    page.FileExpected(FilePlace::Subimage, i);
    const std::string file = "spr_walk_" + std::to_string(i) + ".png";
    page.FileStored(Subfolder::Sprites, {file}, kWritten);
  }
  page.SpriteBegun("spr_one", "spr_one");
  page.SpriteRead({.width = 200, .height = 100, .subimage_count = 1});
  page.FileExpected(FilePlace::Subimage, 0);
  page.FileStored(Subfolder::Sprites, {"spr_one_0.bmp"}, kWritten);
  page.SectionFileExpected(FileKind::Room, "rm_start");
  page.FileStored(Subfolder::Rooms, {"rm_start", ".json"}, kWritten);
  page.SectionFileExpected(FileKind::Room, "rm_empty");
  page.FileStored(Subfolder::Rooms, {"rm_empty", ".json"}, kWritten);
  // Made by another part of the run, announced under their kinds, or not announced at all
  // (then taken by where they are and their names). The room's picture comes after its JSON.
  page.SectionFileExpected(FileKind::RoomPicture, "rm_start");
  page.FileStored(Subfolder::Rooms, {"rm_start", ".png"}, kWritten);
  page.SectionFileExpected(FileKind::RoomMap, "rm_start");
  page.FileStored(Subfolder::Rooms, {"rm_start", ".tmx"}, kWritten);
  page.SectionFileExpected(FileKind::RoomMap, "rm_empty");
  page.FileStored(Subfolder::Rooms, {"rm_empty", ".tmx"}, kNoSpace);  // not there: no link
  page.FileStored(Subfolder::Sprites, {"spr_walk", ".webp"}, kWritten);
  page.FileStored(Subfolder::Sprites, {"spr_walk_strip4", ".png"}, kWritten);
  page.FileStored(Subfolder::Rooms, {"rm_gone", ".png"}, kWritten);           // no such room
  page.FileStored(Subfolder::Sprites, {"spr_other_strip2", ".png"}, kNoSpace);  // not there

  const std::string html = PageOf(page);
  // The animation stands for the sprite of several subimages, scaled up by a whole factor
  // (128 / 16 = 8), its strip below it as tall as the picture; the sprite of one subimage
  // shows it, as it is (200 is wider than the box).
  EXPECT_TRUE(Holds(html, "<img src=\"Sprity/spr_walk.webp\" alt=\"spr_walk\" width=\"128\" class=\"px\">"));
  EXPECT_FALSE(Holds(html, "src=\"Sprity/spr_walk_0.png\""));
  EXPECT_TRUE(Holds(html, "src=\"Sprity/spr_walk_strip4.png\" alt=\"spr_walk_strip4.png\" class=\"px\" style=\"height:64px\""));
  EXPECT_TRUE(Holds(html, "<img src=\"Sprity/spr_one_0.bmp\" alt=\"spr_one\" width=\"200\" class=\"px\">"));
  EXPECT_TRUE(Holds(html, "16 × 8, klatki: 4"));
  // The room's picture in its card, the room without one says so, the picture of no room
  // still shown, the strip that was not written nowhere.
  EXPECT_TRUE(Holds(html, "<img src=\"Roomy/rm_start.png\" alt=\"rm_start\">"));
  EXPECT_TRUE(Holds(html, "<a href=\"Roomy/rm_start.tmx\">rm_start.tmx</a>"));
  EXPECT_FALSE(Holds(html, "rm_empty.tmx"));
  EXPECT_TRUE(Holds(html, "brak obrazu</div>\n<figcaption><span class=\"nazwa\">rm_empty</span>"));
  EXPECT_TRUE(Holds(html, "<img src=\"Roomy/rm_gone.png\" alt=\"\">"));
  EXPECT_TRUE(Holds(html, "<h2>Roomy <span class=\"ile\">3</span></h2>"));
  EXPECT_FALSE(Holds(html, "spr_other_strip2"));
}

// A room's picture drawn scaled down says at which scale in its card's caption; one at the
// room's size, or one not written, says nothing of it.
TEST(GalleryPageTest, ARoomsPictureDrawnScaledDownSaysItsScale) {
  GalleryPage page("gra.gm81");
  page.WalkBegun(810);
  const struct {
    const char* room;
    std::int32_t scale;
    WriteResult picture;
  } rooms[] = {{"rm_big", 4, kWritten}, {"rm_small", 1, kWritten}, {"rm_lost", 2, kNoSpace}};
  for (const auto& r : rooms) {
    page.SectionFileExpected(FileKind::Room, r.room);
    page.FileStored(Subfolder::Rooms, {r.room, ".json"}, kWritten);
    page.SectionFileExpected(FileKind::RoomPicture, r.room);
    page.PictureScale(r.scale);
    page.FileStored(Subfolder::Rooms, {r.room, ".png"}, r.picture);
  }
  // A picture of no room of the walk's, announced so: shown under its name, with its scale.
  page.SectionFileExpected(FileKind::RoomPicture, "rm_orphan");
  page.PictureScale(3);
  page.FileStored(Subfolder::Rooms, {"rm_orphan", ".png"}, kWritten);

  const std::string html = PageOf(page);
  EXPECT_TRUE(Holds(html, "<figcaption><span class=\"nazwa\">rm_big</span><span class=\"info\">skala 1:4</span>"));
  EXPECT_TRUE(Holds(html, "<figcaption><span class=\"nazwa\">rm_small</span><span class=\"info\"><a"));
  EXPECT_TRUE(Holds(html, "<figcaption><span class=\"nazwa\">rm_lost</span><span class=\"info\"><a"));
  EXPECT_TRUE(Holds(html, "rm_orphan.png</span><span class=\"info\">skala 1:3</span></figcaption>"));
  EXPECT_FALSE(Holds(html, "skala 1:1"));
  EXPECT_FALSE(Holds(html, "skala 1:2"));
}

// 5.x data files: a link to each, with its file's name; one a browser would run a script
// of (the project's own document, opened beside the page) is named without a link, and
// one not written is named as not written.
TEST(GalleryPageTest, DataFilesAreLinkedUnlessABrowserWouldRunThem) {
  GalleryPage page("gra.gmd");
  page.WalkBegun(530);
  const struct {
    const char* name;
    const char* file;
    WriteResult result;
  } files[] = {{"dtf_notes", "notes.txt", kWritten},     {"dtf_page", "page.HTML", kWritten},
               {"dtf_logo", "logo.svg", kWritten},       {"dtf_lost", "lost.dat", kNoSpace},
               {"dtf_script", "run.js", kWritten}};
  for (const auto& f : files) {
    page.SectionFileExpected(FileKind::DataFileContent, f.name);
    page.FileStored(Subfolder::DataFiles, {f.file}, f.result);
    page.SectionFileExpected(FileKind::DataFile, f.name);  // its JSON file: not shown
    page.FileStored(Subfolder::DataFiles, {f.name, ".json"}, kWritten);
  }
  const std::string html = PageOf(page);
  EXPECT_TRUE(Holds(html, "<h2>Pliki danych <span class=\"ile\">5</span></h2>"));
  EXPECT_TRUE(Holds(html, "<a href=\"Pliki%20danych/notes.txt\">dtf_notes</a> <span class=\"info\">notes.txt</span>"));
  for (const char* active : {"page.HTML", "logo.svg", "run.js"}) {
    EXPECT_FALSE(Holds(html, std::string("href=\"Pliki%20danych/") + active)) << active;
    EXPECT_TRUE(Holds(html, std::string(active) + " — bez odnośnika")) << active;
  }
  EXPECT_TRUE(Holds(html, "dtf_lost</span> <span class=\"brak\">nie zapisano</span>"));
  EXPECT_FALSE(Holds(html, "dtf_notes.json"));
}

// With --png an image's file is reported once converted, after the walk has begun later
// entries: it still belongs to the entry that announced it.
TEST(GalleryPageTest, AFileReportedAfterLaterEntriesBelongsToItsOwn) {
  GalleryPage page("gra.gm6");
  page.WalkBegun(810);
  page.SpriteBegun("spr_a", "spr_a");
  page.FileExpected(FilePlace::Subimage, 0);
  page.SpriteBegun("spr_b", "spr_b");
  page.FileExpected(FilePlace::Subimage, 0);
  page.BackgroundBegun("bg_a", "bg_a");
  page.FileExpected(FilePlace::Background, 0);
  page.BackgroundBegun("bg_b", "bg_b");
  page.FileStored(Subfolder::Sprites, {"spr_a_0.png"}, kWritten);
  page.FileStored(Subfolder::Sprites, {"spr_b_0.png"}, kWritten);
  page.FileStored(Subfolder::Backgrounds, {"bg_a.png"}, kWritten);
  const std::string html = PageOf(page);
  EXPECT_TRUE(Holds(html, "<img src=\"Sprity/spr_a_0.png\" alt=\"spr_a\""));
  EXPECT_TRUE(Holds(html, "<img src=\"Sprity/spr_b_0.png\" alt=\"spr_b\""));
  EXPECT_TRUE(Holds(html, "<img src=\"Backgroundy/bg_a.png\" alt=\"bg_a\""));
  EXPECT_TRUE(Holds(html, "brak obrazu</div>\n<figcaption><span class=\"nazwa\">bg_b</span>"));
}

TEST(GalleryPageTest, EscapesNamesAndGivesPlayersOnlyWhereABrowserPlays) {
  GalleryPage page("<gra> & \"ty\".gm6");
  page.WalkBegun(600);  // names in code page 1250
  const struct {
    std::string name, file, extension;
  } sounds[] = {{"snd_<b>jump</b>", "snd__b_jump__b_--a_b.WAV", ".wav"},
                {"muzyka", "muzyka--theme.mid", ".mid"},
                {"bez_nazwy_pliku", "bez_nazwy_pliku--", ".ogg"},
                {"dziwny", "dziwny--x.xm", ".xm"},
                {"\xB9", "_--", ""}};  // "ą" in CP1250, stored without name or extension
  for (const auto& s : sounds) {
    page.SoundBegun(s.name, "", "", "");
    page.SoundRead({.extension = s.extension});
    page.FileExpected(FilePlace::Sound, 0);
    page.FileStored(Subfolder::Sounds, {s.file}, kWritten);
  }
  page.SoundBegun("cichy", "cichy", "", "");  // no data: no file
  page.SectionFileExpected(FileKind::Script, "scr_'a'");
  page.FileStored(Subfolder::Scripts, {"scr__a_", ".gml"}, kWritten);
  page.SectionFileExpected(FileKind::Script, "scr_lost");
  page.FileStored(Subfolder::Scripts, {"scr_lost", ".gml"}, kNoSpace);
  page.SectionFileExpected(FileKind::Script, "");
  page.FileStored(Subfolder::Scripts, {"_", ".gml"}, kWritten);
  page.SectionFileExpected(FileKind::Room, "rm_<x>");
  page.FileStored(Subfolder::Rooms, {"rm_<x>", ".json"}, kWritten);
  page.SectionFileExpected(FileKind::Room, "rm_lost");
  page.FileStored(Subfolder::Rooms, {"rm_lost", ".json"}, kNoSpace);
  page.GameInformationRead("{\\rtf1 Skacz <spacj\\'b9>!\\par}");
  page.SectionFileExpected(FileKind::GameInformation, "");
  page.FileStored(Subfolder::Project, {"informacje_o_grze.rtf"}, kWritten);

  const std::string html = PageOf(page);
  EXPECT_TRUE(Holds(html, "<title>&lt;gra&gt; &amp; &quot;ty&quot;.gm6 — galeria</title>"));
  EXPECT_TRUE(Holds(html, "<span class=\"nazwa\">snd_&lt;b&gt;jump&lt;/b&gt;</span> <audio controls "
                          "preload=\"none\" src=\"Soundy/snd__b_jump__b_--a_b.WAV\"></audio>"));
  EXPECT_TRUE(Holds(html, "<a href=\"Soundy/muzyka--theme.mid\">muzyka--theme.mid</a> <span class=\"uwaga\">MIDI"));
  EXPECT_FALSE(Holds(html, "<audio controls preload=\"none\" src=\"Soundy/muzyka"));
  EXPECT_TRUE(Holds(html, "src=\"Soundy/bez_nazwy_pliku--\"></audio>"));
  EXPECT_FALSE(Holds(html, "src=\"Soundy/dziwny--x.xm\"></audio>"));
  EXPECT_TRUE(Holds(html, "<span class=\"nazwa\">ą</span>"));
  EXPECT_TRUE(Holds(html, "<span class=\"nazwa\">cichy</span> <span class=\"brak\">brak dźwięku</span>"));
  EXPECT_TRUE(Holds(html, "<a href=\"Skrypty/scr__a_.gml\">scr_&#39;a&#39;</a>"));
  EXPECT_TRUE(Holds(html, "<span class=\"nazwa\">scr_lost</span> <span class=\"brak\">nie zapisano</span>"));
  EXPECT_FALSE(Holds(html, "Skrypty/scr_lost.gml"));
  EXPECT_TRUE(Holds(html, "<a href=\"Skrypty/_.gml\">(bez nazwy)</a>"));
  EXPECT_TRUE(Holds(html, "<pre class=\"informacje\">Skacz &lt;spacją&gt;!</pre>"));
  // Rooms of which none has a picture are a list of their JSON files.
  EXPECT_TRUE(Holds(html, "<li><a href=\"Roomy/rm_%3Cx%3E.json\">rm_&lt;x&gt;</a></li>"));
  EXPECT_TRUE(Holds(html, "<li><span class=\"nazwa\">rm_lost</span> <span class=\"brak\">nie zapisano</span></li>"));
  EXPECT_FALSE(Holds(html, "brak obrazu"));
  EXPECT_TRUE(Holds(html, "<a href=\"Projekt/informacje_o_grze.rtf\">"));
  // Self-contained: nothing that runs, nothing from elsewhere.
  EXPECT_FALSE(Holds(html, "<script"));
  EXPECT_FALSE(Holds(html, "://"));
  EXPECT_FALSE(Holds(html, "url("));
  // And its policy says so, before anything it loads: no script, nothing from elsewhere.
  EXPECT_TRUE(Holds(html, "<meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" "
                          "content=\"default-src 'none'; img-src 'self'; media-src 'self'; "
                          "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"));
}

// One rule for every file the project named itself, sounds and data files alike: a file a
// browser would open as a document or run as a script, by its extension in any letter
// case, is named and never linked (nor given a player); any other is linked.
struct StoredFileCase {
  const char* file;
  bool linked;
  bool player = false;  // as a sound (recorded as ".wav"): given a player
};

void PrintTo(const StoredFileCase& c, std::ostream* os) { *os << c.file; }

class GalleryStoredFile : public testing::TestWithParam<StoredFileCase> {};

TEST_P(GalleryStoredFile, IsLinkedUnlessABrowserWouldOpenItAsADocument) {
  const StoredFileCase& c = GetParam();
  GalleryPage page("gra.gmd");
  page.WalkBegun(530);
  page.SoundBegun("snd", "", "", "");
  page.SoundRead({.extension = ".wav"});
  page.FileExpected(FilePlace::Sound, 0);
  page.FileStored(Subfolder::Sounds, {c.file}, kWritten);
  page.SectionFileExpected(FileKind::DataFileContent, "dtf");
  page.FileStored(Subfolder::DataFiles, {c.file}, kWritten);
  const std::string html = PageOf(page);
  const std::string file = gallery::RelativeLink("", c.file);
  for (const char* folder : {"Soundy/", "Pliki%20danych/"}) {
    EXPECT_EQ(Holds(html, "href=\"" + (folder + file) + "\""), c.linked) << folder << c.file;
    EXPECT_EQ(Holds(html, "src=\"" + (folder + file) + "\""),
              c.player && folder == std::string("Soundy/")) << folder << c.file;
  }
  // Both named, the unlinked ones with the reason.
  EXPECT_EQ(Holds(html, std::string(c.file) + " — bez odnośnika: przeglądarka otworzyłaby go jako stronę"),
            !c.linked) << c.file;
  EXPECT_EQ(Holds(html, std::string(c.file) + " — bez odnośnika: przeglądarka mogłaby wykonać"),
            !c.linked) << c.file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, GalleryStoredFile,
    testing::Values(StoredFileCase{"sndA--a.html", false}, StoredFileCase{"b.svg", false},
                    StoredFileCase{"c.js", false}, StoredFileCase{"d.xhtml", false},
                    StoredFileCase{"e.htm", false}, StoredFileCase{"f.svgz", false},
                    StoredFileCase{"g.xml", false}, StoredFileCase{"h.shtml", false},
                    StoredFileCase{"I.HTML", false}, StoredFileCase{"j.Mht", false},
                    StoredFileCase{"k.pdf", false}, StoredFileCase{"l.mjs", false},
                    StoredFileCase{"m.xsl", false}, StoredFileCase{"n.url", false},
                    StoredFileCase{"skok.wav", true, true}, StoredFileCase{"a.html.wav", true, true},
                    StoredFileCase{"notes.txt", true}, StoredFileCase{"html", true, true},
                    StoredFileCase{"x.html_", true}, StoredFileCase{"snd--", true, true},
                    StoredFileCase{"dane.json", true}, StoredFileCase{"muzyka.mid", true}),
    [](const testing::TestParamInfo<StoredFileCase>& info) {
      std::string name;
      for (const char c : std::string(info.param.file)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

// A page made of entries of every kind the page names, each named `name`.
std::string PageNamed(const std::string& name, std::int32_t version) {
  GalleryPage page("gra.gm81");
  page.WalkBegun(version);
  page.SpriteBegun(name, "spr");
  page.FileExpected(FilePlace::Subimage, 0);
  page.FileStored(Subfolder::Sprites, {"spr_0.png"}, kWritten);
  page.BackgroundBegun(name, "bg");
  page.FileExpected(FilePlace::Background, 0);
  page.FileStored(Subfolder::Backgrounds, {"bg.png"}, kWritten);
  page.SoundBegun(name, "snd", "", "");
  page.FileExpected(FilePlace::Sound, 0);
  page.FileStored(Subfolder::Sounds, {"snd--a.wav"}, kWritten);
  for (const FileKind kind : {FileKind::Script, FileKind::Room, FileKind::DataFileContent}) {
    page.SectionFileExpected(kind, name);
    // The name too long for a file: not written, reported under the whole name.
    page.FileStored(Subfolder::Scripts, {name, ".gml"},
                    name.size() > 255 ? WriteResult{WriteFailure::NameTooLong, 36} : kWritten);
  }
  return PageOf(page);
}

// Names are cut as the log cuts them: the first 255 bytes, never half a character, and
// "…"; a name of 1 MiB makes the page a name of 256 bytes makes, and one of 255 is whole.
TEST(GalleryPageTest, NamesAreCutAsTheLogCutsThem) {
  const std::string whole(255, 'n');
  EXPECT_EQ(std::string(PageNamed(whole, 600)).find(whole + "…"), std::string::npos);
  EXPECT_NE(PageNamed(whole, 600).find(">" + whole + "<"), std::string::npos);
  const std::string huge = PageNamed(std::string(1 << 20, 'n'), 600);
  EXPECT_EQ(huge, PageNamed(std::string(256, 'n'), 600));
  EXPECT_NE(huge.find(">" + whole + "…<"), std::string::npos);
  EXPECT_EQ(huge.find(whole + "n"), std::string::npos);
  EXPECT_LT(huge.size(), 32u * 1024);
  // UTF-8 (8.1): 'ą' is two bytes; 127 of them fit, never half of the 128th.
  std::string letters;
  for (int i = 0; i < 200; ++i) letters += "ą";
  const std::string utf8 = PageNamed(letters, 810);
  EXPECT_NE(utf8.find(">" + letters.substr(0, 254) + "…<"), std::string::npos);
  EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos);
  // Code page 1250: one byte a letter, each decoded to two.
  std::string decoded;
  for (int i = 0; i < 255; ++i) decoded += "ą";
  const std::string cp1250 = PageNamed(std::string(300, '\xB9'), 600);
  EXPECT_NE(cp1250.find(">" + decoded + "…<"), std::string::npos);
  EXPECT_EQ(cp1250.find(decoded + "ą"), std::string::npos);
}

// An icon or picture written empty, or not written, is left out: no image that cannot load.
TEST(GalleryPageTest, AnEmptyOrMissingPictureIsLeftOut) {
  WriteResult empty;
  empty.empty = true;
  GalleryPage page("gra.gm6");
  page.WalkBegun(600);
  page.FileExpected(FilePlace::Icon, 0);
  page.FileStored(Subfolder::Icon, {"ikona.ico"}, empty);
  page.FileExpected(FilePlace::BackBar, 0);
  page.FileStored(Subfolder::Loading, {"BackLoadingBar.bmp"}, empty);
  page.FileExpected(FilePlace::FrontBar, 0);
  page.FileStored(Subfolder::Loading, {"FrontLoadingBar.bmp"}, kNoSpace);
  page.FileExpected(FilePlace::LoadingImage, 0);
  page.FileStored(Subfolder::Loading, {"LoadingImage.bmp"}, kWritten);
  page.SpriteBegun("spr_empty", "spr_empty");
  page.FileExpected(FilePlace::Subimage, 0);
  page.FileStored(Subfolder::Sprites, {"spr_empty_0.bmp"}, empty);
  page.BackgroundBegun("bg_empty", "bg_empty");
  page.FileExpected(FilePlace::Background, 0);
  page.FileStored(Subfolder::Backgrounds, {"bg_empty.bmp"}, empty);
  page.SoundBegun("snd_empty", "snd_empty", "", "");
  page.FileExpected(FilePlace::Sound, 0);
  page.FileStored(Subfolder::Sounds, {"snd_empty--a.wav"}, empty);
  page.FileStored(Subfolder::Rooms, {"rm_x", ".png"}, empty);  // a picture of no room
  const std::string html = PageOf(page);
  for (const char* file : {"ikona.ico", "BackLoadingBar", "FrontLoadingBar", "spr_empty_0",
                           "bg_empty.bmp", "snd_empty--", "rm_x"}) {
    EXPECT_FALSE(Holds(html, file)) << file;
  }
  EXPECT_TRUE(Holds(html, "<img src=\"Obrazy%20z%20loadingu/LoadingImage.bmp\""));
  EXPECT_TRUE(Holds(html, "<span class=\"nazwa\">snd_empty</span> <span class=\"brak\">brak dźwięku</span>"));
  EXPECT_TRUE(Holds(html, "brak obrazu</div>\n<figcaption><span class=\"nazwa\">spr_empty</span>"));
}

// Each of a page's items by its name: the sprites' cards ("spr_N"), the scripts' and the
// rooms' list items ("scr_N", "rm_N").
std::multiset<std::string> ItemsOf(const std::string& html) {
  std::multiset<std::string> items;
  const struct {
    std::string marker;
    std::size_t skip;  // the marker's bytes before the name
  } markers[] = {{"<span class=\"nazwa\">", 20}, {"\">scr_", 2}, {"\">rm_", 2}};
  for (const auto& m : markers) {
    for (std::size_t at = html.find(m.marker); at != std::string::npos;
         at = html.find(m.marker, at + 1)) {
      const std::size_t from = at + m.skip;
      items.insert(html.substr(from, html.find('<', from) - from));
    }
  }
  return items;
}

// Past kItemsPerPage items the gallery is pages: index.html with the overview and the
// rooms' first page, then each kind's pages of at most kItemsPerPage items, every item on
// exactly one page, every page linked from the header and from its kind's list of pages.
TEST(GalleryPageTest, ALargeGalleryIsSplitIntoLinkedPagesByKindAndCount) {
  constexpr std::size_t kPer = GalleryPage::kItemsPerPage;
  const auto make = [](std::size_t sprites, std::size_t scripts, std::size_t rooms) {
    auto page = std::make_unique<GalleryPage>("gra.gm81");
    page->WalkBegun(810);
    for (std::size_t i = 0; i < sprites; ++i) {
      const std::string name = "spr_" + std::to_string(i);
      page->SpriteBegun(name, name);
      page->FileExpected(FilePlace::Subimage, 0);
      page->FileStored(Subfolder::Sprites, {name + "_0.png"}, kWritten);
    }
    for (std::size_t i = 0; i < scripts; ++i) {
      page->SectionFileExpected(FileKind::Script, "scr_" + std::to_string(i));
      page->FileStored(Subfolder::Scripts, {"scr_" + std::to_string(i), ".gml"}, kWritten);
    }
    for (std::size_t i = 0; i < rooms; ++i) {
      page->SectionFileExpected(FileKind::Room, "rm_" + std::to_string(i));
      page->FileStored(Subfolder::Rooms, {"rm_" + std::to_string(i), ".json"}, kWritten);
    }
    page->GameInformationRead("{\\rtf1 Graj!}");
    return page;
  };
  // At the limit: one page, as ever.
  const auto small = make(kPer - 10, 5, 5);
  ASSERT_EQ(small->page_count(), 1u);
  EXPECT_EQ(small->PageFile(0), "index.html");
  EXPECT_TRUE(Holds(PageOf(*small), "<a href=\"#sprity\">Sprity <span class=\"ile\">"));

  const std::size_t sprites = 2 * kPer + 1, scripts = 7, rooms = kPer + 3;
  const auto large = make(sprites, scripts, rooms);
  const std::vector<std::string> files = {"index.html", "galeria-roomy-2.html",
                                          "galeria-sprity-1.html", "galeria-sprity-2.html",
                                          "galeria-sprity-3.html", "galeria-skrypty-1.html"};
  ASSERT_EQ(large->page_count(), files.size());
  std::multiset<std::string> seen;
  for (std::size_t k = 0; k < files.size(); ++k) {
    EXPECT_EQ(large->PageFile(k), files[k]);
    StringSink sink;
    ASSERT_TRUE(large->Write(sink, k));
    const std::string& html = sink.text;
    const std::multiset<std::string> items = ItemsOf(html);
    EXPECT_LE(items.size(), kPer) << files[k];
    seen.insert(items.begin(), items.end());
    // Every page: the policy, the project's title, a header linking each kind's first page.
    EXPECT_TRUE(Holds(html, "Content-Security-Policy")) << files[k];
    EXPECT_TRUE(Holds(html, "<h1>gra.gm81</h1>")) << files[k];
    EXPECT_TRUE(Holds(html, "href=\"galeria-sprity-1.html\">Sprity <span class=\"ile\">4001</span>")) << files[k];
    EXPECT_TRUE(Holds(html, "href=\"galeria-skrypty-1.html\">Skrypty <span class=\"ile\">7</span>")) << files[k];
    EXPECT_EQ(Holds(html, "<a href=\"index.html\">Przegląd</a>"), k != 0) << files[k];
  }
  // index.html: the rooms' first page, with the game information, and the rooms' pages.
  StringSink index;
  ASSERT_TRUE(large->Write(index, 0));
  EXPECT_TRUE(Holds(index.text, "<a href=\"#roomy\">Roomy <span class=\"ile\">2003</span></a>"));
  EXPECT_TRUE(Holds(index.text, "<nav><span class=\"ile\">Strony:</span><strong>1</strong><a href=\"galeria-roomy-2.html\">2</a></nav>"));
  EXPECT_TRUE(Holds(index.text, ">rm_0</a>"));
  EXPECT_FALSE(Holds(index.text, ">rm_" + std::to_string(kPer) + "</a>"));
  EXPECT_TRUE(Holds(index.text, "<pre class=\"informacje\">Graj!</pre>"));
  EXPECT_FALSE(Holds(index.text, "spr_0"));
  StringSink middle;
  ASSERT_TRUE(large->Write(middle, 3));
  EXPECT_TRUE(Holds(middle.text, "<a href=\"galeria-sprity-1.html\">1</a><strong>2</strong><a href=\"galeria-sprity-3.html\">3</a>"));
  EXPECT_TRUE(Holds(middle.text, "<a href=\"index.html#roomy\">Roomy"));
  EXPECT_TRUE(Holds(middle.text, "<a href=\"index.html#informacje\">"));
  // Every item once, none twice, none lost.
  EXPECT_EQ(seen.size(), sprites + scripts + rooms);
  for (std::size_t i = 0; i < sprites; i += 997) EXPECT_EQ(seen.count("spr_" + std::to_string(i)), 1u) << i;
  EXPECT_EQ(seen.count("spr_" + std::to_string(sprites - 1)), 1u);
  EXPECT_EQ(seen.count("scr_6"), 1u);
  EXPECT_EQ(seen.count("rm_" + std::to_string(rooms - 1)), 1u);
}

}  // namespace
}  // namespace korvane
