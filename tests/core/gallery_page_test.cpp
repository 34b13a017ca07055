// The gallery page's text (names escaped in HTML, links percent-encoded part by part, the
// game information's RTF as plain text) in tables of hostile cases, and the page made from
// what an observer is told: rooms' pictures, sprites' animations and strips found by their
// file names, failed files left out, sounds given a player only where a browser plays them.

#include <gtest/gtest.h>

#include <string>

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
  page.SectionFileExpected("room", "rm_start");
  page.FileStored(Subfolder::Rooms, {"rm_start", ".json"}, kWritten);
  page.SectionFileExpected("room", "rm_empty");
  page.FileStored(Subfolder::Rooms, {"rm_empty", ".json"}, kWritten);
  // Made by another part of the run, announced under a kind the page does not know, or
  // not announced at all: taken by their names. The room's picture comes after its JSON.
  page.SectionFileExpected("room_picture", "rm_start");
  page.FileStored(Subfolder::Rooms, {"rm_start", ".png"}, kWritten);
  page.SectionFileExpected("room_map", "rm_start");
  page.FileStored(Subfolder::Rooms, {"rm_start", ".tmx"}, kWritten);
  page.SectionFileExpected("room_map", "rm_empty");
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
    page.SectionFileExpected("room", r.room);
    page.FileStored(Subfolder::Rooms, {r.room, ".json"}, kWritten);
    page.SectionFileExpected("room_picture", r.room);
    page.PictureScale(r.scale);
    page.FileStored(Subfolder::Rooms, {r.room, ".png"}, r.picture);
  }
  // A picture of no room of the walk's, announced so: shown under its name, with its scale.
  page.SectionFileExpected("room_picture", "rm_orphan");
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
    page.SectionFileExpected("data_file_content", f.name);
    page.FileStored(Subfolder::DataFiles, {f.file}, f.result);
    page.SectionFileExpected("data_file", f.name);  // its JSON file: not shown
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
  page.SectionFileExpected("script", "scr_'a'");
  page.FileStored(Subfolder::Scripts, {"scr__a_", ".gml"}, kWritten);
  page.SectionFileExpected("script", "scr_lost");
  page.FileStored(Subfolder::Scripts, {"scr_lost", ".gml"}, kNoSpace);
  page.SectionFileExpected("script", "");
  page.FileStored(Subfolder::Scripts, {"_", ".gml"}, kWritten);
  page.SectionFileExpected("room", "rm_<x>");
  page.FileStored(Subfolder::Rooms, {"rm_<x>", ".json"}, kWritten);
  page.SectionFileExpected("room", "rm_lost");
  page.FileStored(Subfolder::Rooms, {"rm_lost", ".json"}, kNoSpace);
  page.GameInformationRead("{\\rtf1 Skacz <spacj\\'b9>!\\par}");
  page.SectionFileExpected("game_information", "");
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
  EXPECT_FALSE(Holds(html, "http"));
  EXPECT_FALSE(Holds(html, "url("));
}

}  // namespace
}  // namespace korvane
