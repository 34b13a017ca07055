#include "gallery/gallery_page.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "gallery/page_text.h"
#include "common/texts.h"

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
constexpr char kNotLinkedSound[] =
    "bez odnośnika: przeglądarka otworzyłaby go jako stronę, otwórz go w innym programie";
constexpr char kPages[] = "Strony:";
constexpr char kOverview[] = "Przegląd";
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
// What the page allows itself, before anything else it holds: images and sounds from its
// own folder and its own styles, no script, no frame, no form, no fetch from elsewhere.
constexpr char kPolicy[] =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "img-src 'self'; media-src 'self'; style-src 'unsafe-inline'; base-uri 'none'; "
    "form-action 'none'\">\n";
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

// Whether a browser that opens `file` from the page would show it as a document, which
// can run a script (HTML, SVG, XML and their kin, web archives and bundles, PDF), run it as
// a script or hand it on to something that runs (a shortcut, an application), decided by its
// extension, as a browser opening a local file decides, ignoring letter case. Such a file
// of the project's is named on the page, never linked: a click would open the project's
// own document beside the page, with the page's folder as its own. (A download link is no
// answer: Chromium ignores `download` for a file:// page and opens the document.) A file
// without an extension, or of one a browser does not know, is shown as text or saved.
bool OpensAsDocument(std::string_view file) {
  static constexpr std::string_view kDocuments[] = {
      // HTML and XHTML, server-side and archived HTML
      "htm", "html", "xht", "xhtm", "xhtml", "shtm", "shtml", "stm", "ehtml", "mht", "mhtml",
      "webarchive", "wbn", "swbn",
      // SVG, XML and the XML documents a browser renders or styles
      "svg", "svgz", "xml", "xsl", "xslt", "xbl", "xul", "rdf", "rss", "atom", "mml", "smil",
      "xsd", "dtd",
      // scripts and pages that run: JavaScript, HTML applications, server pages
      "js", "mjs", "cjs", "jsm", "es", "vbs", "wsf", "hta", "htc", "php", "asp", "aspx", "jsp",
      // documents with their own scripts or players
      "pdf", "swf", "xps",
      // shortcuts and launchers that lead elsewhere
      "url", "webloc", "desktop", "lnk", "website", "jnlp"};
  const std::string extension = ExtensionOf(file);
  if (extension.empty()) return false;
  for (std::string_view document : kDocuments) {
    if (extension == document) return true;
  }
  return false;
}

// At most `limit` bytes of a name in `encoding`, never ending inside a UTF-8 sequence.
std::size_t CutAt(std::string_view bytes, std::size_t limit, NameEncoding encoding) {
  if (bytes.size() <= limit) return bytes.size();
  std::size_t cut = limit;
  if (encoding == NameEncoding::Utf8) {
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
  }
  return cut;
}

// A fragment or a file's name kept only to be matched with names of written files, none
// longer than a file name can be: a longer one is cut just past that, where it still
// matches none of them.
std::string Kept(std::string_view name) {
  return std::string(name.substr(0, std::min(name.size(), kLongestFileName + 1)));
}

// The role of a file no one announced, taken from where it is and how it is named: a
// room's map or picture, a sprite's animation or strip; nothing for any other.
GalleryRole UnannouncedRole(Subfolder folder, std::string_view file) {
  if (folder == Subfolder::Rooms) {
    if (StemOf(file, ".tmx")) return GalleryRole::RoomMap;
    if (StemOf(file, ".png")) return GalleryRole::RoomPicture;
  } else if (folder == Subfolder::Sprites) {
    if (StemOf(file, ".webp")) return GalleryRole::SpriteAnimation;
    if (StripOwner(file)) return GalleryRole::SpriteStrip;
  }
  return GalleryRole::None;
}

}  // namespace

GalleryPage::GalleryPage(std::string project_file) : project_file_(std::move(project_file)) {}

GalleryPage::~GalleryPage() = default;

std::string GalleryPage::ShownName(std::string_view bytes) const {
  const std::size_t cut = CutAt(bytes, kNameShown, encoding_);
  std::string shown = DecodeName(bytes.substr(0, cut), encoding_);
  if (cut < bytes.size()) shown += texts::kShortenedName;
  return shown;
}

void GalleryPage::WalkBegun(std::int32_t version) {
  version_ = version;
  encoding_ = NameEncodingOf(version);
}

void GalleryPage::SoundBegun(const std::string& name, const std::string& /*fragment*/,
                             const std::string& /*stored_name*/,
                             const std::string& /*stored_fragment*/) {
  sounds_.push_back({ShownName(name), {}, {}});
}

void GalleryPage::SpriteBegun(const std::string& name, const std::string& fragment) {
  sprites_.push_back({ShownName(name), Kept(fragment), {}, std::nullopt, {}});
}

void GalleryPage::BackgroundBegun(const std::string& name, const std::string& fragment) {
  backgrounds_.push_back({ShownName(name), Kept(fragment), {}, {}});
}

void GalleryPage::SoundRead(const SoundProperties& properties) {
  if (!sounds_.empty() && properties.extension) {
    sounds_.back().extension = Kept(*properties.extension);
  }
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

bool GalleryPage::KeptWithName(GalleryRole role) {
  switch (role) {
    case GalleryRole::Script:
    case GalleryRole::Room:
    case GalleryRole::DataFile: return true;
    case GalleryRole::None:
    case GalleryRole::GameInformation:
    case GalleryRole::RoomPicture:
    case GalleryRole::RoomMap:
    case GalleryRole::SpriteAnimation:
    case GalleryRole::SpriteStrip: return false;
  }
  return false;
}

void GalleryPage::SectionFileExpected(FileKind kind, const std::string& name) {
  const GalleryRole role = RowOf(kind).gallery;
  // Only scripts', rooms' and data files' names are shown; the others' are not kept.
  awaited_.push_back({Awaited::Kind, 0, KeptWithName(role) ? ShownName(name) : std::string(), 1, role});
}

void GalleryPage::PictureScale(std::int32_t scale) {
  if (!awaited_.empty()) awaited_.back().scale = scale;
}

void GalleryPage::GameInformationRead(const std::string& rtf, bool whole) {
  game_text_ = gallery::RtfPlainText(rtf, encoding_, kGameInformationShown, &game_text_cut_);
  // Only the document's first bytes were kept: whatever followed them is not shown either.
  if (!whole) game_text_cut_ = true;
}

// The store reports files in the order the walk asked for them: the oldest awaited is this
// one. A file no one announced (awaited is empty) is taken by its name alone.
void GalleryPage::FileStored(Subfolder folder, const FileName& name, const WriteResult& result) {
  Expected expected{Awaited::Other, 0, {}};
  if (!awaited_.empty()) {
    expected = std::move(awaited_.front());
    awaited_.pop_front();
  }
  // A file not written is named by nothing on the page but its entry's name.
  const std::string file = result.written() ? name.Joined() : Kept(name.Joined());
  if (expected.what == Awaited::Kind && KeptWithName(expected.role)) {
    std::deque<Named>& list = expected.role == GalleryRole::Script ? scripts_
                               : expected.role == GalleryRole::Room ? rooms_
                                                                     : data_files_;
    list.push_back({std::move(expected.name), file, result.written()});
    return;
  }
  // A file not there, or empty, shows nothing: an empty icon or picture is no image.
  Stored(expected, folder, file, result.written() && !result.empty);
}

void GalleryPage::ResourceFolderFileStored(const FileName& /*name*/, const WriteResult& /*result*/) {
  if (!awaited_.empty()) awaited_.pop_front();
}

void GalleryPage::Stored(const Expected& expected, Subfolder folder, const std::string& file,
                         bool written) {
  if (!written) return;  // nothing to show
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
    case Awaited::Kind: StoredAs(expected.role, file, expected.scale); break;
    case Awaited::Other: StoredAs(UnannouncedRole(folder, file), file, expected.scale); break;
  }
}

void GalleryPage::StoredAs(GalleryRole role, const std::string& file, std::int32_t scale) {
  switch (role) {
    case GalleryRole::GameInformation: game_information_file_ = file; break;
    case GalleryRole::RoomMap:
      if (auto stem = StemOf(file, ".tmx")) room_maps_.emplace(std::move(*stem), file);
      break;
    case GalleryRole::RoomPicture:
      if (auto stem = StemOf(file, ".png")) {
        if (room_pictures_.emplace(std::move(*stem), file).second) {
          room_picture_order_.push_back(file);
          if (scale > 1) room_picture_scales_.emplace(file, scale);
        }
      }
      break;
    case GalleryRole::SpriteAnimation:
      if (auto stem = StemOf(file, ".webp")) {
        if (animations_.emplace(std::move(*stem), file).second) animation_order_.push_back(file);
      }
      break;
    case GalleryRole::SpriteStrip:
      if (auto owner = StripOwner(file)) {
        if (strips_.emplace(std::move(*owner), file).second) strip_order_.push_back(file);
      }
      break;
    case GalleryRole::Script:
    case GalleryRole::Room:
    case GalleryRole::DataFile: break;  // kept with their names by FileStored
    case GalleryRole::None: break;
  }
}

namespace {

// The kinds of item a split gallery gives pages of their own, in the order the page shows
// them; each one's anchor and part of its pages' names, and its title.
enum class Kind { Rooms, Sprites, Backgrounds, Sounds, Scripts, DataFiles };
constexpr std::size_t kKinds = 6;
struct KindNames {
  const char* id;
  const char* title;
};
constexpr KindNames kKindNames[kKinds] = {
    {"roomy", texts::kFolderRooms},     {"sprity", texts::kFolderSprites},
    {"backgroundy", texts::kFolderBackgrounds}, {"soundy", texts::kFolderSounds},
    {"skrypty", texts::kFolderScripts}, {"pliki-danych", texts::kFolderDataFiles}};
constexpr const KindNames& NamesOf(Kind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// The file of page `number` (from 1) of a kind: the rooms' first is index.html itself.
std::string PageFileOf(Kind kind, std::size_t number) {
  if (kind == Kind::Rooms && number == 1) return texts::kFileGallery;
  return std::string("galeria-") + NamesOf(kind).id + "-" + std::to_string(number) + ".html";
}

}  // namespace

// What the pages hold, made once the walk is over: which pictures belong to no entry, the
// number of items of each kind, and the pages of a split gallery.
struct GalleryPage::Layout {
  // One page: items [first, end) of `kind`, page `number` of `of` for that kind. The first
  // page (index.html) is the rooms' first and everything else that is not split.
  struct Part {
    Kind kind;
    std::size_t first, end, number, of;
  };
  std::vector<const std::string*> unclaimed_rooms;  // pictures of no room, as reported
  // Animations (false) and then strips (true) of no sprite, as reported.
  std::vector<std::pair<const std::string*, bool>> unclaimed_sprites;
  std::size_t counts[kKinds] = {};
  bool split = false;
  std::vector<Part> pages;

  std::size_t count(Kind kind) const { return counts[static_cast<std::size_t>(kind)]; }
  std::size_t pages_of(Kind kind) const {
    const std::size_t n = count(kind);
    return n == 0 ? 0 : (n + kItemsPerPage - 1) / kItemsPerPage;
  }
};

std::unordered_map<std::string, std::string>::const_iterator GalleryPage::RoomPictureOf(
    const Named& room) const {
  constexpr std::string_view kJson = ".json";
  if (!room.file.ends_with(kJson)) return room_pictures_.end();
  return room_pictures_.find(room.file.substr(0, room.file.size() - kJson.size()));
}

const GalleryPage::Layout& GalleryPage::layout() const {
  if (layout_) return *layout_;
  auto made = std::make_unique<Layout>();
  Layout& l = *made;
  // Which pictures, animations and strips an entry of the walk's has, by their keys in the
  // maps (views of them: nothing is copied, and only pictures found are held here).
  std::unordered_set<std::string_view> rooms_pictured, sprites_shown;
  for (const Named& room : rooms_) {
    if (const auto picture = RoomPictureOf(room); picture != room_pictures_.end()) {
      rooms_pictured.insert(picture->first);
    }
  }
  for (const Sprite& sprite : sprites_) {
    if (const auto found = animations_.find(sprite.fragment); found != animations_.end()) {
      sprites_shown.insert(found->first);
    }
    if (const auto found = strips_.find(sprite.fragment); found != strips_.end()) {
      sprites_shown.insert(found->first);
    }
  }
  for (const std::string& file : room_picture_order_) {
    const auto stem = StemOf(file, ".png");
    if (!(stem && rooms_pictured.contains(*stem))) l.unclaimed_rooms.push_back(&file);
  }
  const auto of_sprite = [&](const std::optional<std::string>& owner) {
    return owner && sprites_shown.contains(*owner);
  };
  for (const std::string& file : animation_order_) {
    if (!of_sprite(StemOf(file, ".webp"))) l.unclaimed_sprites.push_back({&file, false});
  }
  for (const std::string& file : strip_order_) {
    if (!of_sprite(StripOwner(file))) l.unclaimed_sprites.push_back({&file, true});
  }
  const std::size_t counts[kKinds] = {rooms_.size() + l.unclaimed_rooms.size(),
                                      sprites_.size() + l.unclaimed_sprites.size(),
                                      backgrounds_.size(),
                                      sounds_.size(),
                                      scripts_.size(),
                                      data_files_.size()};
  std::size_t total = 0;
  for (std::size_t k = 0; k < kKinds; ++k) {
    l.counts[k] = counts[k];
    total += counts[k];
  }
  l.split = total > kItemsPerPage;
  const std::size_t rooms = l.count(Kind::Rooms);
  l.pages.push_back({Kind::Rooms, 0, l.split ? std::min(rooms, kItemsPerPage) : rooms, 1,
                     l.split ? std::max<std::size_t>(l.pages_of(Kind::Rooms), 1) : 1});
  if (l.split) {
    for (std::size_t k = 0; k < kKinds; ++k) {
      const Kind kind = static_cast<Kind>(k);
      const std::size_t of = l.pages_of(kind);
      // The rooms' first page is index.html, made above.
      for (std::size_t number = kind == Kind::Rooms ? 2 : 1; number <= of; ++number) {
        const std::size_t first = (number - 1) * kItemsPerPage;
        l.pages.push_back({kind, first, std::min(first + kItemsPerPage, l.count(kind)), number, of});
      }
    }
  }
  layout_ = std::move(made);
  return *layout_;
}

std::size_t GalleryPage::page_count() const { return layout().pages.size(); }

std::string GalleryPage::PageFile(std::size_t page) const {
  const Layout::Part& part = layout().pages.at(page);
  return page == 0 ? std::string(texts::kFileGallery) : PageFileOf(part.kind, part.number);
}

// A page's text, gathered a piece at a time and handed to the sink.
class GalleryPage::Writer {
 public:
  Writer(const GalleryPage& page, FileSink& sink, std::size_t number)
      : p_(page), l_(page.layout()), part_(l_.pages.at(number)), index_(number == 0),
        sink_(sink) {}

  bool Page() {
    Head();
    if (!l_.split) {
      Rooms(0, l_.count(Kind::Rooms));
      Sprites(0, l_.count(Kind::Sprites));
      Backgrounds(0, l_.count(Kind::Backgrounds));
      Sounds(0, l_.count(Kind::Sounds));
      GameInformation();
      Scripts(0, l_.count(Kind::Scripts));
      DataFiles(0, l_.count(Kind::DataFiles));
      Loading();
    } else if (index_) {
      Rooms(part_.first, part_.end);
      GameInformation();
      Loading();
    } else {
      switch (part_.kind) {
        case Kind::Rooms: Rooms(part_.first, part_.end); break;
        case Kind::Sprites: Sprites(part_.first, part_.end); break;
        case Kind::Backgrounds: Backgrounds(part_.first, part_.end); break;
        case Kind::Sounds: Sounds(part_.first, part_.end); break;
        case Kind::Scripts: Scripts(part_.first, part_.end); break;
        case Kind::DataFiles: DataFiles(part_.first, part_.end); break;
      }
    }
    if (index_ && Empty()) Put("<p class=\"brak\">").Put(kNothing).Put("</p>\n");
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
  // An entry's name as kept (decoded and cut), or that it has none.
  Writer& Name(const std::string& shown) {
    if (shown.empty()) return Put("<span class=\"nazwa brak\">").Put(kNoName).Put("</span>");
    return Put("<span class=\"nazwa\">").Text(shown).Put("</span>");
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
        Text(item.name);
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

  bool Empty() const {
    for (std::size_t count : l_.counts) {
      if (count != 0) return false;
    }
    return p_.game_information_file_.empty() && p_.game_text_.empty() && p_.back_bar_.empty() &&
           p_.front_bar_.empty() && p_.loading_image_.empty() && p_.icon_.empty();
  }

  // Where page `number` of a kind is, from this page: an anchor of this page, or a file
  // beside it (the rooms' first is index.html).
  Writer& PageLink(Kind kind, std::size_t number) {
    if (!l_.split || (kind == Kind::Rooms && number == 1)) {
      if (!index_) Put(texts::kFileGallery);
      return Put("#").Put(NamesOf(kind).id);
    }
    return Put(PageFileOf(kind, number));
  }
  // A part of index.html, from this page.
  Writer& IndexLink(const char* id) {
    if (!index_) Put(texts::kFileGallery);
    return Put("#").Put(id);
  }

  void Head() {
    const std::string title = DecodeName(p_.project_file_, NameEncoding::Utf8);
    Put("<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"utf-8\">\n")
        .Put(kPolicy)
        .Put("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>")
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
    if (!index_) Put("<a href=\"").Put(texts::kFileGallery).Put("\">").Put(kOverview).Put("</a>");
    NavItem(Kind::Rooms);
    NavItem(Kind::Sprites);
    NavItem(Kind::Backgrounds);
    NavItem(Kind::Sounds);
    if (HasGameInformation()) {
      Put("<a href=\"").IndexLink("informacje").Put("\">").Put(kGameInformation).Put("</a>");
    }
    NavItem(Kind::Scripts);
    NavItem(Kind::DataFiles);
    if (HasLoading()) Put("<a href=\"").IndexLink("loading").Put("\">").Put(texts::kFolderLoading).Put("</a>");
    Put("</nav>\n</header>\n<main>\n");
  }
  void NavItem(Kind kind) {
    const std::size_t count = l_.count(kind);
    if (count == 0) return;
    Put("<a href=\"").PageLink(kind, 1).Put("\">").Put(NamesOf(kind).title).Put(" <span class=\"ile\">")
        .Number(static_cast<std::int64_t>(count)).Put("</span></a>");
  }
  // A section's heading, with the count of its kind; on a split gallery, the kind's pages
  // after it, this one not a link.
  void Heading(Kind kind) {
    const std::size_t count = l_.count(kind);
    Put("<section id=\"").Put(NamesOf(kind).id).Put("\">\n<h2>").Put(NamesOf(kind).title);
    if (count > 0) Put(" <span class=\"ile\">").Number(static_cast<std::int64_t>(count)).Put("</span>");
    Put("</h2>\n");
    const std::size_t of = l_.pages_of(kind);
    if (!l_.split || of < 2) return;
    Put("<nav><span class=\"ile\">").Put(kPages).Put("</span>");
    for (std::size_t number = 1; number <= of; ++number) {
      if (number == part_.number && kind == part_.kind) {
        Put("<strong>").Number(static_cast<std::int64_t>(number)).Put("</strong>");
      } else {
        Put("<a href=\"").PageLink(kind, number).Put("\">").Number(static_cast<std::int64_t>(number))
            .Put("</a>");
      }
    }
    Put("</nav>\n");
  }
  void Grid(bool large) { Put("<div class=\"siatka").Put(large ? " duze" : "").Put("\">\n"); }
  void SectionEnd() { Put("</div>\n</section>\n"); }

  // An image: scaled up by a whole factor when its size is known and small, kept crisp.
  void Image(Subfolder folder, const std::string& file, const std::string& alt, Size size) {
    Put("<img src=\"").Link(folder, file).Put("\" alt=\"");
    if (!alt.empty()) Text(alt);
    Put("\"");
    const std::int32_t scale = ScaleOf(size.width, size.height);
    if (scale > 0) {
      Put(" width=\"").Number(std::int64_t{*size.width} * scale).Put("\" class=\"px\">");
    } else {
      Put(" class=\"px dopasuj\">");
    }
  }
  void NoPicture() { Put("<div class=\"obraz brak\">").Put(kNoPicture).Put("</div>\n"); }

  // Rooms [first, end): the walk's rooms, then the pictures of no room.
  void Rooms(std::size_t first, std::size_t end) {
    if (first >= end) return;
    Heading(Kind::Rooms);
    if (p_.room_pictures_.empty()) {
      // No room has a picture: their names and files as a list, as the scripts are.
      Put("<ul class=\"lista skrypty\">\n");
      for (std::size_t i = first; i < end; ++i) LinkedItem(Subfolder::Rooms, p_.rooms_[i]);
      Put("</ul>\n</section>\n");
      return;
    }
    Grid(true);
    for (std::size_t i = first; i < end; ++i) {
      if (i < p_.rooms_.size()) {
        RoomCard(p_.rooms_[i]);
      } else {
        RoomPictureAlone(*l_.unclaimed_rooms[i - p_.rooms_.size()]);
      }
    }
    SectionEnd();
  }
  void RoomCard(const Named& room) {
    Put("<figure class=\"karta\">\n");
    const auto picture = RoomPicture(room);
    if (picture) {
      // A room is shown fitted to its card, smoothly; the link opens it at full size.
      Put("<a class=\"obraz\" href=\"").Link(Subfolder::Rooms, *picture).Put("\"><img src=\"")
          .Link(Subfolder::Rooms, *picture).Put("\" alt=\"").Text(room.name).Put("\"></a>\n");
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
  void RoomPictureAlone(const std::string& file) {
    Put("<figure class=\"karta\">\n<a class=\"obraz\" href=\"").Link(Subfolder::Rooms, file)
        .Put("\"><img src=\"").Link(Subfolder::Rooms, file).Put("\" alt=\"\"></a>\n<figcaption><span class=\"nazwa\">")
        .Text(file).Put("</span>");
    Scale(file);
    Put("</figcaption>\n</figure>\n");
  }
  // A room's picture drawn scaled down says so under it: "skala 1:K".
  void Scale(const std::string& picture) {
    const auto found = p_.room_picture_scales_.find(picture);
    if (found == p_.room_picture_scales_.end()) return;
    Put("<span class=\"info\">").Put(kScale).Number(found->second).Put("</span>");
  }
  std::optional<std::string> RoomPicture(const Named& room) const {
    const auto found = p_.RoomPictureOf(room);
    if (found == p_.room_pictures_.end()) return std::nullopt;
    return found->second;
  }

  // Sprites [first, end): the walk's sprites, then the animations and strips of none.
  void Sprites(std::size_t first, std::size_t end) {
    if (first >= end) return;
    Heading(Kind::Sprites);
    Grid(false);
    for (std::size_t i = first; i < end; ++i) {
      if (i < p_.sprites_.size()) {
        SpriteCard(p_.sprites_[i]);
        continue;
      }
      const auto& [file, strip] = l_.unclaimed_sprites[i - p_.sprites_.size()];
      Put("<figure class=\"karta\">\n");
      if (strip) {
        Strip(*file, {});
        Put("<figcaption>");
      } else {
        Put("<div class=\"obraz\">");
        Image(Subfolder::Sprites, *file, {}, {});
        Put("</div>\n<figcaption>");
      }
      Put("<span class=\"nazwa\">").Text(*file).Put("</span></figcaption>\n</figure>\n");
    }
    SectionEnd();
  }
  void SpriteCard(const Sprite& sprite) {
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
  // A strip of frames side by side, as tall as the sprite's picture above it; it scrolls
  // sideways when wider than its card.
  void Strip(const std::string& file, Size size) {
    Put("<div class=\"pasek\"><a href=\"").Link(Subfolder::Sprites, file).Put("\"><img src=\"")
        .Link(Subfolder::Sprites, file).Put("\" alt=\"").Text(file).Put("\" class=\"px\"");
    const std::int32_t scale = ScaleOf(size.width, size.height);
    if (scale > 0) Put(" style=\"height:").Number(std::int64_t{*size.height} * scale).Put("px\"");
    Put("></a></div>\n");
  }

  void Backgrounds(std::size_t first, std::size_t end) {
    if (first >= end) return;
    Heading(Kind::Backgrounds);
    Grid(false);
    for (std::size_t i = first; i < end; ++i) {
      const Background& background = p_.backgrounds_[i];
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

  // A file of the project's that a browser would open as a document: its name and why it
  // has no link.
  void NotLinked(const std::string& file, const char* why) {
    Put(" <span class=\"info\">").Text(file).Put(" — ").Put(why).Put("</span>");
  }

  void Sounds(std::size_t first, std::size_t end) {
    if (first >= end) return;
    Heading(Kind::Sounds);
    Put("<ul class=\"lista dzwieki\">\n");
    for (std::size_t i = first; i < end; ++i) {
      const Sound& sound = p_.sounds_[i];
      Put("<li>").Name(sound.name);
      if (sound.file.empty()) {
        Put(" <span class=\"brak\">").Put(kNoSound).Put("</span></li>\n");
        continue;
      }
      if (OpensAsDocument(sound.file)) {
        NotLinked(sound.file, kNotLinkedSound);
        Put("</li>\n");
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

  void Scripts(std::size_t first, std::size_t end) {
    if (first >= end) return;
    Heading(Kind::Scripts);
    Put("<ul class=\"lista skrypty\">\n");
    for (std::size_t i = first; i < end; ++i) LinkedItem(Subfolder::Scripts, p_.scripts_[i]);
    Put("</ul>\n</section>\n");
  }

  // 5.x data files: a link to each, with its file's name, except a file a browser would
  // open as a document (OpensAsDocument): that one is named without a link.
  void DataFiles(std::size_t first, std::size_t end) {
    if (first >= end) return;
    Heading(Kind::DataFiles);
    Put("<ul class=\"lista pliki-danych\">\n");
    for (std::size_t i = first; i < end; ++i) {
      const Named& file = p_.data_files_[i];
      if (!file.written) {
        LinkedItem(Subfolder::DataFiles, file);  // named, "nie zapisano"
        continue;
      }
      Put("<li>");
      if (OpensAsDocument(file.file)) {
        Name(file.name);
        NotLinked(file.file, kNotLinked);
      } else {
        Put("<a href=\"").Link(Subfolder::DataFiles, file.file).Put("\">");
        if (file.name.empty()) {
          Put(kNoName);
        } else {
          Text(file.name);
        }
        Put("</a> <span class=\"info\">").Text(file.file).Put("</span>");
      }
      Put("</li>\n");
    }
    Put("</ul>\n</section>\n");
  }

  bool HasLoading() const {
    return !p_.back_bar_.empty() || !p_.front_bar_.empty() || !p_.loading_image_.empty();
  }
  void Loading() {
    if (!HasLoading()) return;
    Put("<section id=\"loading\">\n<h2>").Put(texts::kFolderLoading).Put("</h2>\n");
    Grid(true);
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
  const Layout& l_;
  const Layout::Part& part_;
  const bool index_;  // index.html: the overview, the first of the pages
  FileSink& sink_;
  std::string buffer_;
  bool ok_ = true;
};

bool GalleryPage::Write(FileSink& sink, std::size_t page) const {
  return Writer(*this, sink, page).Page();
}

}  // namespace korvane
