#include "gallery/gallery_page.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "gallery/page_text.h"
#include "run/texts.h"

namespace korvane {
namespace {

using gallery::AppendEscaped;
using gallery::RelativeLink;

// The page's own texts, in the Polish of the rest of the program.
constexpr char kTitleAfter[] = " — galeria";
constexpr char kMadeBy[] = "Zasoby wyciągnięte przez Korvane";
constexpr char kFormatVersion[] = "wersja formatu ";
constexpr char kGameInformation[] = "Informacje o grze";
constexpr char kNoPicture[] = "brak obrazu";
constexpr char kScale[] = "skala 1:";
constexpr char kNoSound[] = "brak dźwięku";
constexpr char kNoName[] = "(bez nazwy)";
constexpr char kNotWritten[] = "nie zapisano";
constexpr char kNotLinked[] =
    "bez odnośnika: przeglądarka mogłaby wykonać zawarty w nim skrypt, otwórz go w innym programie";
constexpr char kFrames[] = "klatki: ";
constexpr char kMidiNote[] = "MIDI: przeglądarka go nie odtworzy, otwórz plik w odtwarzaczu.";
constexpr char kOtherSoundNote[] = "przeglądarka go nie odtworzy.";
constexpr char kRtfNote[] = "cały tekst z formatowaniem (RTF)";
constexpr char kCutNote[] = "Tekst skrócony; cały jest w pliku RTF.";
constexpr char kNothing[] = "Ten projekt nie zostawił plików do pokazania.";
constexpr char kFooter[] =
    "Strona zapisana przez Korvane razem z plikami, które pokazuje; działa bez sieci.";

// The page's look: a grid of cards that fits a phone and a desktop, pixel art kept crisp.
constexpr char kStyle[] = R"(:root{color-scheme:light dark;--tlo:#f3f0e8;--karta:#fff;--tekst:#222;--slaby:#6b645a;--ramka:#d9d2c3;--akcent:#8a3b0f}
@media (prefers-color-scheme:dark){:root{--tlo:#1c1a17;--karta:#29251f;--tekst:#ece8e1;--slaby:#a39b8f;--ramka:#4a443a;--akcent:#f2a66e}}
*{box-sizing:border-box}
body{margin:0;background:var(--tlo);color:var(--tekst);font:16px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif}
header,main,footer{max-width:75rem;margin:0 auto;padding:.75rem 1rem}
a{color:var(--akcent)}
.tytul{display:flex;gap:.75rem;align-items:center}
.tytul img{width:48px;height:48px;image-rendering:pixelated;flex:none}
h1{font-size:1.5rem;margin:0;overflow-wrap:anywhere}
h2{font-size:1.2rem;margin:1.5rem 0 .6rem;border-bottom:2px solid var(--ramka);padding-bottom:.2rem}
.ile{color:var(--slaby);font-weight:normal;font-size:.9em}
.opis,.info,.uwaga,footer{color:var(--slaby);font-size:.9rem}
.opis{margin:.2rem 0 0}
nav{display:flex;flex-wrap:wrap;gap:.3rem 1rem;margin-top:.6rem}
.siatka{display:grid;gap:.75rem;grid-template-columns:repeat(auto-fill,minmax(min(100%,10rem),1fr))}
.siatka.duze{grid-template-columns:repeat(auto-fill,minmax(min(100%,18rem),1fr))}
.karta{margin:0;min-width:0;display:flex;flex-direction:column;gap:.4rem;padding:.5rem;background:var(--karta);border:1px solid var(--ramka);border-radius:.4rem}
.obraz{display:flex;align-items:center;justify-content:center;min-height:5rem;overflow:hidden;border-radius:.2rem;background:repeating-conic-gradient(#0000001a 0 25%,#0000 0 50%) 0 0/16px 16px}
.obraz img{display:block;max-width:100%;height:auto}
.duze .obraz img{width:100%}
img.px{image-rendering:pixelated}
img.dopasuj{width:6rem}
.brak{color:var(--slaby);font-style:italic}
.obraz.brak{font-size:.9rem;min-height:2.5rem}
figcaption{display:flex;flex-direction:column;gap:.1rem;min-width:0}
.nazwa{font-weight:600;overflow-wrap:anywhere}
.pasek{overflow-x:auto;background:repeating-conic-gradient(#0000001a 0 25%,#0000 0 50%) 0 0/16px 16px}
.pasek img{display:block;width:auto;max-width:none}
.lista{list-style:none;margin:0;padding:0}
.dzwieki li{display:flex;flex-wrap:wrap;align-items:center;gap:.3rem .75rem;padding:.45rem 0;border-bottom:1px solid var(--ramka)}
.dzwieki audio{width:min(100%,20rem);height:2.2rem}
.skrypty{columns:14rem;column-gap:1.5rem}
.skrypty li{overflow-wrap:anywhere;padding:.1rem 0;break-inside:avoid}
pre.informacje{white-space:pre-wrap;overflow-wrap:anywhere;background:var(--karta);border:1px solid var(--ramka);border-radius:.4rem;padding:.75rem;font:inherit;margin:0 0 .5rem}
)";

// The box a small image is scaled up to fit, by a whole factor, in CSS pixels.
constexpr std::int32_t kThumbnailBox = 128;
constexpr std::int32_t kLargestFactor = 8;
// Bytes gathered before they go to the sink.
constexpr std::size_t kPiece = 64 * 1024;

// The whole factor that brings an image of `width` x `height` closest to the box without
// passing it (1 for one that fills it already); 0 when the size is unknown.
std::int32_t ScaleOf(std::optional<std::int32_t> width, std::optional<std::int32_t> height) {
  if (!width || !height || *width <= 0 || *height <= 0) return 0;
  const std::int32_t larger = std::max(*width, *height);
  return std::clamp(kThumbnailBox / larger, 1, kLargestFactor);
}

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The extension of a file name, lowercase, without its dot; empty when it has none.
std::string ExtensionOf(std::string_view file) {
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return {};
  return Lowercase(file.substr(dot + 1));
}

bool Playable(const std::string& extension) {
  return extension == "wav" || extension == "mp3" || extension == "ogg" || extension == "oga" ||
         extension == "opus" || extension == "flac";
}

bool Midi(const std::string& extension) {
  return extension == "mid" || extension == "midi" || extension == "rmi";
}

// "FRAGMENT_stripN.png": FRAGMENT, or nothing when `file` is not named so.
std::optional<std::string> StripOwner(std::string_view file) {
  constexpr std::string_view kPng = ".png";
  constexpr std::string_view kStrip = "_strip";
  if (!file.ends_with(kPng)) return std::nullopt;
  std::string_view stem = file.substr(0, file.size() - kPng.size());
  std::size_t digits = 0;
  while (digits < stem.size() && stem[stem.size() - 1 - digits] >= '0' &&
         stem[stem.size() - 1 - digits] <= '9') {
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  stem.remove_suffix(digits);
  if (!stem.ends_with(kStrip)) return std::nullopt;
  stem.remove_suffix(kStrip.size());
  return std::string(stem);
}

// "NAME.EXT": NAME, or nothing when `file` does not end in `ext`.
std::optional<std::string> StemOf(std::string_view file, std::string_view ext) {
  if (!file.ends_with(ext) || file.size() == ext.size()) return std::nullopt;
  return std::string(file.substr(0, file.size() - ext.size()));
}

// Whether a browser that opens `file` from the page would read it as a document that can
// run scripts (HTML, SVG, XML and their kin) or run it as a script, by its extension, as a
// browser opening a local file decides.
bool BrowserMayRun(std::string_view file) {
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension(file.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::string_view kActive[] = {
      "htm", "html", "xht", "xhtml", "shtm", "shtml", "mht", "mhtml", "svg", "svgz", "xml",
      "xsl", "xslt", "js", "mjs", "hta", "php", "pdf", "swf", "url", "webloc", "desktop"};
  for (std::string_view active : kActive) {
    if (extension == active) return true;
  }
  return false;
}

}  // namespace

GalleryPage::GalleryPage(std::string project_file) : project_file_(std::move(project_file)) {}

void GalleryPage::WalkBegun(std::int32_t version) {
  version_ = version;
  encoding_ = NameEncodingOf(version);
}

void GalleryPage::SoundBegun(const std::string& name, const std::string& /*fragment*/,
                             const std::string& /*stored_name*/,
                             const std::string& /*stored_fragment*/) {
  sounds_.push_back({name, {}, {}});
}

void GalleryPage::SpriteBegun(const std::string& name, const std::string& fragment) {
  sprites_.push_back({name, fragment, {}, std::nullopt, {}});
}

void GalleryPage::BackgroundBegun(const std::string& name, const std::string& fragment) {
  backgrounds_.push_back({name, fragment, {}, {}});
}

void GalleryPage::SoundRead(const SoundProperties& properties) {
  if (!sounds_.empty() && properties.extension) sounds_.back().extension = *properties.extension;
}

void GalleryPage::SpriteRead(const SpriteProperties& properties) {
  if (sprites_.empty()) return;
  sprites_.back().size = {properties.width, properties.height};
  sprites_.back().count = properties.subimage_count;
}

void GalleryPage::BackgroundRead(const BackgroundProperties& properties) {
  if (!backgrounds_.empty()) backgrounds_.back().size = {properties.width, properties.height};
}

void GalleryPage::FileExpected(FilePlace place, std::int32_t /*index*/) {
  const auto last = [](const auto& entries) { return entries.empty() ? 0 : entries.size() - 1; };
  switch (place) {
    case FilePlace::BackBar: awaited_.push_back({Awaited::BackBar, 0, {}}); break;
    case FilePlace::FrontBar: awaited_.push_back({Awaited::FrontBar, 0, {}}); break;
    case FilePlace::LoadingImage: awaited_.push_back({Awaited::LoadingImage, 0, {}}); break;
    case FilePlace::Icon: awaited_.push_back({Awaited::Icon, 0, {}}); break;
    case FilePlace::Sound:
      awaited_.push_back({sounds_.empty() ? Awaited::Other : Awaited::Sound, last(sounds_), {}});
      break;
    case FilePlace::Subimage:
      awaited_.push_back({sprites_.empty() ? Awaited::Other : Awaited::Subimage, last(sprites_), {}});
      break;
    case FilePlace::Background:
      awaited_.push_back(
          {backgrounds_.empty() ? Awaited::Other : Awaited::Background, last(backgrounds_), {}});
      break;
  }
}

void GalleryPage::SectionFileExpected(const char* kind, const std::string& name) {
  Awaited what = Awaited::Other;
  if (std::strcmp(kind, "script") == 0) what = Awaited::Script;
  if (std::strcmp(kind, "room") == 0) what = Awaited::Room;
  if (std::strcmp(kind, "data_file_content") == 0) what = Awaited::DataFile;
  if (std::strcmp(kind, "game_information") == 0) what = Awaited::GameInformation;
  // Only scripts', rooms' and data files' names are shown; the others' are not kept.
  const bool named = what == Awaited::Script || what == Awaited::Room || what == Awaited::DataFile;
  awaited_.push_back({what, 0, named ? name : std::string()});
}

void GalleryPage::PictureScale(std::int32_t scale) {
  if (!awaited_.empty()) awaited_.back().scale = scale;
}

void GalleryPage::GameInformationRead(const std::string& rtf) {
  game_text_ = gallery::RtfPlainText(rtf, encoding_, kGameInformationShown, &game_text_cut_);
}

// The store reports files in the order the walk asked for them: the oldest awaited is this
// one. A file no one announced (awaited is empty) is taken by its name alone.
void GalleryPage::FileStored(Subfolder folder, const FileName& name, const WriteResult& result) {
  Expected expected{Awaited::Other, 0, {}};
  if (!awaited_.empty()) {
    expected = std::move(awaited_.front());
    awaited_.pop_front();
  }
  const std::string file = name.Joined();
  if (expected.what == Awaited::Script || expected.what == Awaited::Room ||
      expected.what == Awaited::DataFile) {
    std::vector<Named>& list = expected.what == Awaited::Script ? scripts_
                               : expected.what == Awaited::Room ? rooms_
                                                                 : data_files_;
    list.push_back({std::move(expected.name), file, result.written()});
    return;
  }
  Stored(expected, folder, file, result.written());
}

void GalleryPage::ResourceFolderFileStored(const FileName& /*name*/, const WriteResult& /*result*/) {
  if (!awaited_.empty()) awaited_.pop_front();
}

void GalleryPage::Stored(const Expected& expected, Subfolder folder, const std::string& file,
                         bool written) {
  if (!written) return;  // a file not there, or empty: nothing to show
  switch (expected.what) {
    case Awaited::BackBar: back_bar_ = file; break;
    case Awaited::FrontBar: front_bar_ = file; break;
    case Awaited::LoadingImage: loading_image_ = file; break;
    case Awaited::Icon: icon_ = file; break;
    case Awaited::Sound: sounds_[expected.entry].file = file; break;
    case Awaited::Subimage:
      if (sprites_[expected.entry].first.empty()) sprites_[expected.entry].first = file;
      break;
    case Awaited::Background: backgrounds_[expected.entry].file = file; break;
    case Awaited::GameInformation: game_information_file_ = file; break;
    case Awaited::Script:
    case Awaited::Room:
    case Awaited::DataFile: break;  // kept with their names by FileStored
    case Awaited::Other: Unclaimed(folder, file, expected.scale); break;
  }
}

void GalleryPage::Unclaimed(Subfolder folder, const std::string& file, std::int32_t scale) {
  if (folder == Subfolder::Rooms) {
    if (auto stem = StemOf(file, ".tmx")) {
      room_maps_.emplace(std::move(*stem), file);
    } else if (auto stem = StemOf(file, ".png")) {
      if (room_pictures_.emplace(std::move(*stem), file).second) {
        room_picture_order_.push_back(file);
        if (scale > 1) room_picture_scales_.emplace(file, scale);
      }
    }
  } else if (folder == Subfolder::Sprites) {
    if (auto stem = StemOf(file, ".webp")) {
      if (animations_.emplace(std::move(*stem), file).second) animation_order_.push_back(file);
    } else if (auto owner = StripOwner(file)) {
      if (strips_.emplace(std::move(*owner), file).second) strip_order_.push_back(file);
    }
  }
}

// The page's text, gathered a piece at a time and handed to the sink.
class GalleryPage::Writer {
 public:
  Writer(const GalleryPage& page, FileSink& sink) : p_(page), sink_(sink) {
    for (const Named& room : p_.rooms_) {
      if (auto stem = StemOf(room.file, ".json")) room_stems_.insert(std::move(*stem));
    }
    for (const Sprite& sprite : p_.sprites_) sprite_fragments_.insert(sprite.fragment);
  }

  bool Page() {
    Head();
    Rooms();
    Sprites();
    Backgrounds();
    Sounds();
    GameInformation();
    Scripts();
    DataFiles();
    Loading();
    if (Empty()) Put("<p class=\"brak\">").Put(kNothing).Put("</p>\n");
    Put("</main>\n<footer>").Put(kFooter).Put("</footer>\n</body>\n</html>\n");
    Flush();
    return ok_;
  }

 private:
  Writer& Put(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kPiece) Flush();
    return *this;
  }
  Writer& Text(std::string_view utf8) {
    AppendEscaped(buffer_, utf8);
    if (buffer_.size() >= kPiece) Flush();
    return *this;
  }
  // A name as stored, decoded from the project's encoding.
  Writer& Name(const std::string& bytes) {
    if (bytes.empty()) return Put("<span class=\"nazwa brak\">").Put(kNoName).Put("</span>");
    return Put("<span class=\"nazwa\">").Text(DecodeName(bytes, p_.encoding_)).Put("</span>");
  }
  // A list item that names a script or a room and links to its file, or says that its
  // file was not written.
  void LinkedItem(Subfolder folder, const Named& item) {
    Put("<li>");
    if (item.written) {
      Put("<a href=\"").Link(folder, item.file).Put("\">");
      if (item.name.empty()) {
        Put(kNoName);
      } else {
        Text(DecodeName(item.name, p_.encoding_));
      }
      Put("</a>");
    } else {
      Name(item.name).Put(" <span class=\"brak\">").Put(kNotWritten).Put("</span>");
    }
    Put("</li>\n");
  }

  Writer& Link(Subfolder folder, std::string_view file) {
    return Put(RelativeLink(SubfolderName(folder), file));
  }
  Writer& Number(std::int64_t value) { return Put(std::to_string(value)); }
  void Flush() {
    if (ok_ && !buffer_.empty()) {
      ok_ = sink_.Write(reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size());
    }
    buffer_.clear();
  }

  std::size_t RoomCount() const {
    std::size_t unclaimed = 0;
    for (const std::string& file : p_.room_picture_order_) unclaimed += RoomOf(file) ? 0 : 1;
    return p_.rooms_.size() + unclaimed;
  }
  // Whether a room of the walk's has this picture: ROOM.png beside ROOM.json.
  bool RoomOf(const std::string& picture) const {
    const auto stem = StemOf(picture, ".png");
    return stem && room_stems_.contains(*stem);
  }
  // Whether a sprite of the walk's has this animation (SPRITE.webp) or strip.
  bool SpriteOf(const std::string& file) const {
    auto owner = StemOf(file, ".webp");
    if (!owner) owner = StripOwner(file);
    return owner && sprite_fragments_.contains(*owner);
  }
  bool Empty() const {
    return p_.rooms_.empty() && p_.room_picture_order_.empty() && p_.sprites_.empty() &&
           p_.animation_order_.empty() && p_.strip_order_.empty() && p_.backgrounds_.empty() &&
           p_.sounds_.empty() && p_.game_information_file_.empty() && p_.game_text_.empty() &&
           p_.scripts_.empty() && p_.data_files_.empty() && p_.back_bar_.empty() &&
           p_.front_bar_.empty() &&
           p_.loading_image_.empty() && p_.icon_.empty();
  }

  void Head() {
    const std::string title = DecodeName(p_.project_file_, NameEncoding::Utf8);
    Put("<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>")
        .Text(title).Put(kTitleAfter).Put("</title>\n");
    if (!p_.icon_.empty()) Put("<link rel=\"icon\" href=\"").Link(Subfolder::Icon, p_.icon_).Put("\">\n");
    Put("<style>\n").Put(kStyle).Put("</style>\n</head>\n<body>\n<header>\n<div class=\"tytul\">");
    if (!p_.icon_.empty()) {
      Put("<img src=\"").Link(Subfolder::Icon, p_.icon_).Put("\" alt=\"\">");
    }
    Put("<div><h1>").Text(title).Put("</h1>\n<p class=\"opis\">").Put(kMadeBy);
    if (p_.version_) {
      Put(" · ").Put(kFormatVersion).Number(*p_.version_ / 100).Put(".").Number(*p_.version_ % 100 / 10);
    }
    Put("</p></div></div>\n<nav>");
    NavItem("roomy", texts::kFolderRooms, RoomCount());
    NavItem("sprity", texts::kFolderSprites, p_.sprites_.size() + UnclaimedSprites());
    NavItem("backgroundy", texts::kFolderBackgrounds, p_.backgrounds_.size());
    NavItem("soundy", texts::kFolderSounds, p_.sounds_.size());
    if (HasGameInformation()) Put("<a href=\"#informacje\">").Put(kGameInformation).Put("</a>");
    NavItem("skrypty", texts::kFolderScripts, p_.scripts_.size());
    NavItem("pliki-danych", texts::kFolderDataFiles, p_.data_files_.size());
    if (HasLoading()) Put("<a href=\"#loading\">").Put(texts::kFolderLoading).Put("</a>");
    Put("</nav>\n</header>\n<main>\n");
  }
  void NavItem(const char* id, const char* title, std::size_t count) {
    if (count == 0) return;
    Put("<a href=\"#").Put(id).Put("\">").Put(title).Put(" <span class=\"ile\">").Number(
        static_cast<std::int64_t>(count)).Put("</span></a>");
  }
  void SectionHead(const char* id, const char* title, std::size_t count, bool large) {
    Put("<section id=\"").Put(id).Put("\">\n<h2>").Put(title);
    if (count > 0) Put(" <span class=\"ile\">").Number(static_cast<std::int64_t>(count)).Put("</span>");
    Put("</h2>\n<div class=\"siatka").Put(large ? " duze" : "").Put("\">\n");
  }
  void SectionEnd() { Put("</div>\n</section>\n"); }

  // An image: scaled up by a whole factor when its size is known and small, kept crisp.
  void Image(Subfolder folder, const std::string& file, const std::string& alt, Size size) {
    Put("<img src=\"").Link(folder, file).Put("\" alt=\"");
    if (!alt.empty()) Text(DecodeName(alt, p_.encoding_));
    Put("\"");
    const std::int32_t scale = ScaleOf(size.width, size.height);
    if (scale > 0) {
      Put(" width=\"").Number(std::int64_t{*size.width} * scale).Put("\" class=\"px\">");
    } else {
      Put(" class=\"px dopasuj\">");
    }
  }
  void NoPicture() { Put("<div class=\"obraz brak\">").Put(kNoPicture).Put("</div>\n"); }

  void Rooms() {
    const std::size_t count = RoomCount();
    if (count == 0) return;
    if (p_.room_pictures_.empty()) {
      // No room has a picture: their names and files as a list, as the scripts are.
      Put("<section id=\"roomy\">\n<h2>").Put(texts::kFolderRooms).Put(" <span class=\"ile\">")
          .Number(static_cast<std::int64_t>(count)).Put("</span></h2>\n<ul class=\"lista skrypty\">\n");
      for (const Named& room : p_.rooms_) LinkedItem(Subfolder::Rooms, room);
      Put("</ul>\n</section>\n");
      return;
    }
    SectionHead("roomy", texts::kFolderRooms, count, true);
    for (const Named& room : p_.rooms_) {
      Put("<figure class=\"karta\">\n");
      const auto picture = RoomPicture(room);
      if (picture) {
        // A room is shown fitted to its card, smoothly; the link opens it at full size.
        Put("<a class=\"obraz\" href=\"").Link(Subfolder::Rooms, *picture).Put("\"><img src=\"")
            .Link(Subfolder::Rooms, *picture).Put("\" alt=\"").Text(DecodeName(room.name, p_.encoding_))
            .Put("\"></a>\n");
      } else {
        NoPicture();
      }
      Put("<figcaption>").Name(room.name);
      if (picture) Scale(*picture);
      if (room.written) {
        Put("<span class=\"info\"><a href=\"").Link(Subfolder::Rooms, room.file).Put("\">")
            .Text(room.file).Put("</a></span>");
      }
      // Its Tiled map, beside it.
      if (room.file.ends_with(".json")) {
        const auto map = p_.room_maps_.find(room.file.substr(0, room.file.size() - 5));
        if (map != p_.room_maps_.end()) {
          Put("<span class=\"info\"><a href=\"").Link(Subfolder::Rooms, map->second).Put("\">")
              .Text(map->second).Put("</a></span>");
        }
      }
      Put("</figcaption>\n</figure>\n");
    }
    for (const std::string& file : p_.room_picture_order_) {
      if (RoomOf(file)) continue;
      Put("<figure class=\"karta\">\n<a class=\"obraz\" href=\"").Link(Subfolder::Rooms, file)
          .Put("\"><img src=\"").Link(Subfolder::Rooms, file).Put("\" alt=\"\"></a>\n<figcaption><span class=\"nazwa\">")
          .Text(file).Put("</span>");
      Scale(file);
      Put("</figcaption>\n</figure>\n");
    }
    SectionEnd();
  }
  // A room's picture drawn scaled down says so under it: "skala 1:K".
  void Scale(const std::string& picture) {
    const auto found = p_.room_picture_scales_.find(picture);
    if (found == p_.room_picture_scales_.end()) return;
    Put("<span class=\"info\">").Put(kScale).Number(found->second).Put("</span>");
  }
  std::optional<std::string> RoomPicture(const Named& room) const {
    constexpr std::string_view kJson = ".json";
    if (!room.file.ends_with(kJson)) return std::nullopt;
    const auto found = p_.room_pictures_.find(room.file.substr(0, room.file.size() - kJson.size()));
    if (found == p_.room_pictures_.end()) return std::nullopt;
    return found->second;
  }

  std::size_t UnclaimedSprites() const {
    std::size_t count = 0;
    for (const std::string& file : p_.animation_order_) count += SpriteOf(file) ? 0 : 1;
    for (const std::string& file : p_.strip_order_) count += SpriteOf(file) ? 0 : 1;
    return count;
  }

  void Sprites() {
    const std::size_t count = p_.sprites_.size() + UnclaimedSprites();
    if (count == 0) return;
    SectionHead("sprity", texts::kFolderSprites, count, false);
    for (const Sprite& sprite : p_.sprites_) {
      Put("<figure class=\"karta\">\n");
      const auto animation = p_.animations_.find(sprite.fragment);
      if (animation != p_.animations_.end()) {
        Put("<div class=\"obraz\">");
        Image(Subfolder::Sprites, animation->second, sprite.name, sprite.size);
        Put("</div>\n");
      } else if (!sprite.first.empty()) {
        Put("<div class=\"obraz\">");
        Image(Subfolder::Sprites, sprite.first, sprite.name, sprite.size);
        Put("</div>\n");
      } else {
        NoPicture();
      }
      Put("<figcaption>").Name(sprite.name);
      if (sprite.size.width && sprite.size.height) {
        Put("<span class=\"info\">").Number(*sprite.size.width).Put(" × ").Number(*sprite.size.height);
        if (sprite.count) Put(", ").Put(kFrames).Number(*sprite.count);
        Put("</span>");
      } else if (sprite.count) {
        Put("<span class=\"info\">").Put(kFrames).Number(*sprite.count).Put("</span>");
      }
      Put("</figcaption>\n");
      const auto strip = p_.strips_.find(sprite.fragment);
      if (strip != p_.strips_.end()) Strip(strip->second, sprite.size);
      Put("</figure>\n");
    }
    for (const std::string& file : p_.animation_order_) {
      if (SpriteOf(file)) continue;
      Put("<figure class=\"karta\">\n<div class=\"obraz\">");
      Image(Subfolder::Sprites, file, {}, {});
      Put("</div>\n<figcaption><span class=\"nazwa\">").Text(file).Put("</span></figcaption>\n</figure>\n");
    }
    for (const std::string& file : p_.strip_order_) {
      if (SpriteOf(file)) continue;
      Put("<figure class=\"karta\">\n");
      Strip(file, {});
      Put("<figcaption><span class=\"nazwa\">").Text(file).Put("</span></figcaption>\n</figure>\n");
    }
    SectionEnd();
  }
  // A strip of frames side by side, as tall as the sprite's picture above it; it scrolls
  // sideways when wider than its card.
  void Strip(const std::string& file, Size size) {
    Put("<div class=\"pasek\"><a href=\"").Link(Subfolder::Sprites, file).Put("\"><img src=\"")
        .Link(Subfolder::Sprites, file).Put("\" alt=\"").Text(file).Put("\" class=\"px\"");
    const std::int32_t scale = ScaleOf(size.width, size.height);
    if (scale > 0) Put(" style=\"height:").Number(std::int64_t{*size.height} * scale).Put("px\"");
    Put("></a></div>\n");
  }

  void Backgrounds() {
    if (p_.backgrounds_.empty()) return;
    SectionHead("backgroundy", texts::kFolderBackgrounds, p_.backgrounds_.size(), false);
    for (const Background& background : p_.backgrounds_) {
      Put("<figure class=\"karta\">\n");
      if (!background.file.empty()) {
        Put("<a class=\"obraz\" href=\"").Link(Subfolder::Backgrounds, background.file).Put("\">");
        Image(Subfolder::Backgrounds, background.file, background.name, background.size);
        Put("</a>\n");
      } else {
        NoPicture();
      }
      Put("<figcaption>").Name(background.name);
      if (background.size.width && background.size.height) {
        Put("<span class=\"info\">").Number(*background.size.width).Put(" × ")
            .Number(*background.size.height).Put("</span>");
      }
      Put("</figcaption>\n</figure>\n");
    }
    SectionEnd();
  }

  void Sounds() {
    if (p_.sounds_.empty()) return;
    Put("<section id=\"soundy\">\n<h2>").Put(texts::kFolderSounds).Put(" <span class=\"ile\">")
        .Number(static_cast<std::int64_t>(p_.sounds_.size())).Put("</span></h2>\n<ul class=\"lista dzwieki\">\n");
    for (const Sound& sound : p_.sounds_) {
      Put("<li>").Name(sound.name);
      if (sound.file.empty()) {
        Put(" <span class=\"brak\">").Put(kNoSound).Put("</span></li>\n");
        continue;
      }
      // The file's own extension decides; a file stored without one, the project's record.
      std::string extension = ExtensionOf(sound.file);
      if (extension.empty() || sound.file.ends_with("--")) extension = ExtensionOf(sound.extension);
      if (Playable(extension)) {
        Put(" <audio controls preload=\"none\" src=\"").Link(Subfolder::Sounds, sound.file).Put("\"></audio>");
      }
      Put(" <a href=\"").Link(Subfolder::Sounds, sound.file).Put("\">").Text(sound.file).Put("</a>");
      if (Midi(extension)) {
        Put(" <span class=\"uwaga\">").Put(kMidiNote).Put("</span>");
      } else if (!Playable(extension)) {
        Put(" <span class=\"uwaga\">").Put(kOtherSoundNote).Put("</span>");
      }
      Put("</li>\n");
    }
    Put("</ul>\n</section>\n");
  }

  bool HasGameInformation() const {
    return !p_.game_information_file_.empty() || !p_.game_text_.empty();
  }
  void GameInformation() {
    if (!HasGameInformation()) return;
    Put("<section id=\"informacje\">\n<h2>").Put(kGameInformation).Put("</h2>\n");
    if (!p_.game_text_.empty()) Put("<pre class=\"informacje\">").Text(p_.game_text_).Put("</pre>\n");
    if (p_.game_text_cut_) Put("<p class=\"uwaga\">").Put(kCutNote).Put("</p>\n");
    if (!p_.game_information_file_.empty()) {
      Put("<p><a href=\"").Link(Subfolder::Project, p_.game_information_file_).Put("\">")
          .Text(p_.game_information_file_).Put("</a> <span class=\"info\">").Put(kRtfNote)
          .Put("</span></p>\n");
    }
    Put("</section>\n");
  }

  void Scripts() {
    if (p_.scripts_.empty()) return;
    Put("<section id=\"skrypty\">\n<h2>").Put(texts::kFolderScripts).Put(" <span class=\"ile\">")
        .Number(static_cast<std::int64_t>(p_.scripts_.size())).Put("</span></h2>\n<ul class=\"lista skrypty\">\n");
    for (const Named& script : p_.scripts_) LinkedItem(Subfolder::Scripts, script);
    Put("</ul>\n</section>\n");
  }

  // 5.x data files: a link to each, with its file's name, except a file a browser would
  // run a script of when opened from the page (the project's own document, beside the
  // page): that one is named without a link.
  void DataFiles() {
    if (p_.data_files_.empty()) return;
    Put("<section id=\"pliki-danych\">\n<h2>").Put(texts::kFolderDataFiles)
        .Put(" <span class=\"ile\">").Number(static_cast<std::int64_t>(p_.data_files_.size()))
        .Put("</span></h2>\n<ul class=\"lista pliki-danych\">\n");
    for (const Named& file : p_.data_files_) {
      if (!file.written) {
        LinkedItem(Subfolder::DataFiles, file);  // named, "nie zapisano"
        continue;
      }
      const bool linked = !BrowserMayRun(file.file);
      Put("<li>");
      if (linked) {
        Put("<a href=\"").Link(Subfolder::DataFiles, file.file).Put("\">");
        if (file.name.empty()) {
          Put(kNoName);
        } else {
          Text(DecodeName(file.name, p_.encoding_));
        }
        Put("</a>");
      } else {
        Name(file.name);
      }
      Put(" <span class=\"info\">").Text(file.file);
      if (!linked) Put(" — ").Put(kNotLinked);
      Put("</span></li>\n");
    }
    Put("</ul>\n</section>\n");
  }

  bool HasLoading() const {
    return !p_.back_bar_.empty() || !p_.front_bar_.empty() || !p_.loading_image_.empty();
  }
  void Loading() {
    if (!HasLoading()) return;
    SectionHead("loading", texts::kFolderLoading, 0, true);
    LoadingCard(p_.back_bar_, texts::kLineBackBar);
    LoadingCard(p_.front_bar_, texts::kLineFrontBar);
    LoadingCard(p_.loading_image_, texts::kLineLoadingImage);
    SectionEnd();
  }
  void LoadingCard(const std::string& file, const char* line) {
    if (file.empty()) return;
    Put("<figure class=\"karta\">\n<a class=\"obraz\" href=\"").Link(Subfolder::Loading, file).Put("\">");
    Image(Subfolder::Loading, file, {}, {});
    Put("</a>\n<figcaption><span class=\"nazwa\">").Put(std::string_view(line).substr(1))
        .Put("</span></figcaption>\n</figure>\n");
  }

  const GalleryPage& p_;
  FileSink& sink_;
  // The rooms' fragments (their JSON files' names) and the sprites': whose pictures,
  // animations and strips are theirs.
  std::unordered_set<std::string> room_stems_, sprite_fragments_;
  std::string buffer_;
  bool ok_ = true;
};

bool GalleryPage::Write(FileSink& sink) const { return Writer(*this, sink).Page(); }

}  // namespace korvane
