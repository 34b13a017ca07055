#pragma once

// --everything's gallery page: index.html at the top of the resource folder, which shows
// in a browser what the run wrote: the rooms' pictures, the sprites (their animation, or
// their one subimage, and their strip), the backgrounds, the sounds with a player where a
// browser can play them, the game information as plain text, the scripts, the loading
// images and the icon. It is made by watching the walk, as the manifest is: it reads
// nothing itself and holds a few names per entry, and written at the walk's end as it is
// made, through the output like any item's file.
//
// A file announced beyond the items' own is shown as its kind's gallery role says
// (common/file_kinds.h); the pictures, maps, animations and strips are matched with their
// entries by their names as the store reports them, whichever part of the run made them:
//   Roomy/ROOM.png                 the room's picture (ROOM: the fragment of Roomy/ROOM.json)
//   Roomy/ROOM.tmx                 the room's map
//   Sprity/SPRITE.webp             the sprite's animation (SPRITE: the sprite's fragment)
//   Sprity/SPRITE_stripN.png       the sprite's N frames side by side
// A file no one announced is taken by where it is and how it is named, as one of these. A
// picture, animation or strip whose entry it does not know is shown on its own, under its
// file's name. A file not written, or written empty (an empty icon), is left out: the
// page shows no image that cannot load.
//
// The page needs nothing but the files beside it: no script, no font or style from
// elsewhere, and its own Content-Security-Policy forbids both; every link is relative, each
// part of its path percent-encoded, and every name HTML-escaped and cut, as the log cuts
// it, after kNameShown bytes. A file the project named itself (a sound, a data file) that
// a browser would open as a document or run as a script is named, never linked.
//
// Past kItemsPerPage items in all, the gallery is split so that each page opens quickly:
// index.html keeps the overview, the rooms (their first kItemsPerPage), the game
// information and the loading images; every other kind, and the rooms after the first
// ones, go to pages of at most kItemsPerPage items each, galeria-KIND-N.html beside it, all
// linked from every page's header.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/name_text.h"
#include "common/walk_observer.h"
#include "common/walk_report.h"

namespace korvane {

class GalleryPage final : public WalkObserver {
 public:
  // `project_file` is the project's file name (the last part of its path), the page's title.
  explicit GalleryPage(std::string project_file);
  ~GalleryPage() override;

  void WalkBegun(std::int32_t version) override;
  void LoadingBarMode(std::int32_t /*mode*/) override {}
  void SoundBegun(const std::string& name, const std::string& fragment,
                  const std::string& stored_name, const std::string& stored_fragment) override;
  void SpriteBegun(const std::string& name, const std::string& fragment) override;
  void BackgroundBegun(const std::string& name, const std::string& fragment) override;
  void SoundRead(const SoundProperties& properties) override;
  void SpriteRead(const SpriteProperties& properties) override;
  void BackgroundRead(const BackgroundProperties& properties) override;
  void FileExpected(FilePlace place, std::int32_t index) override;
  void FileStored(Subfolder folder, const FileName& name, const WriteResult& result) override;
  void ResourceFolderFileStored(const FileName& name, const WriteResult& result) override;
  void SectionFileExpected(FileKind kind, const std::string& name) override;
  void PictureScale(std::int32_t scale) override;
  void GameInformationRead(const std::string& rtf, bool whole = true) override;
  void WalkEnded(const WalkReport& /*report*/) override {}

  // Whether the walk began (read the project's version): a walk that never did has nothing
  // to show.
  bool begun() const { return version_.has_value(); }

  // The pages the gallery is written as (at least one: index.html) and each one's file name
  // in the resource folder. Known once the walk is over.
  std::size_t page_count() const;
  std::string PageFile(std::size_t page) const;

  // Writes page `page` into `sink` as UTF-8 HTML, a piece at a time. False when a write
  // failed.
  bool Write(FileSink& sink, std::size_t page = 0) const;

  // The most items one page shows: a page of that many opens in a browser within a few
  // seconds; a project of more is split (see above).
  static constexpr std::size_t kItemsPerPage = 2000;
  // The most bytes of an entry's name the page shows (as the log shows a fragment); a
  // longer name is cut at a character there and ends in "…".
  static constexpr std::size_t kNameShown = 255;

  // The most bytes of the game information's text the page shows; a longer text is cut
  // there, and the page says so beside the link to the whole document.
  static constexpr std::size_t kGameInformationShown = 64 * 1024;

 private:
  class Writer;  // a page, section by section (gallery_page.cpp)
  struct Layout;  // what the pages hold (gallery_page.cpp)

  struct Size {
    std::optional<std::int32_t> width, height;
  };
  // Names are kept as the page shows them: decoded into UTF-8 and cut (ShownName).
  // Fragments and files that no written file can match are cut too (Kept), so that a
  // project of long names costs no more here than one of short ones.
  struct Sound {
    std::string name, file, extension;
  };
  struct Sprite {
    std::string name, fragment;
    Size size;
    std::optional<std::int32_t> count;
    std::string first;  // its first subimage written, empty while none is
  };
  struct Background {
    std::string name, fragment;
    Size size;
    std::string file;
  };
  struct Named {  // a script or a room: its name and its file (a room's JSON file)
    std::string name, file;
    bool written = false;
  };
  // What the file the store reports next is for: an item's file, a file of a kind beyond
  // them (its role then says what), or one no one announced.
  enum class Awaited {
    BackBar, FrontBar, LoadingImage, Icon, Sound, Subimage, Background, Kind, Other
  };

  // A file announced and not yet reported: what it is for, the entry it belongs to (an
  // index into its list: with --png an image is reported after the walk has gone on to
  // later entries) and, for a script, a room or a data file, the entry's name.
  struct Expected {
    Awaited what;
    std::size_t entry = 0;
    std::string name;
    std::int32_t scale = 1;  // a room's picture: drawn at 1:scale
    GalleryRole role = GalleryRole::None;  // Kind: what the page makes of it
  };
  // Whether files of `role` are kept with their entry's name (FileStored).
  static bool KeptWithName(GalleryRole role);

  // A name from the project as the page shows it: its first kNameShown bytes (never half a
  // character), decoded, followed by "…" when it was longer; empty stays empty.
  std::string ShownName(std::string_view bytes) const;
  const Layout& layout() const;
  // The room's picture: ROOM.png beside ROOM.json; room_pictures_.end() when it has none.
  std::unordered_map<std::string, std::string>::const_iterator RoomPictureOf(const Named& room) const;

  void Stored(const Expected& expected, Subfolder folder, const std::string& file, bool written);
  // A written file of `role` beyond the items' own, kept where the page shows it: a room's
  // picture or map, a sprite's animation or strip, the game information's document.
  void StoredAs(GalleryRole role, const std::string& file, std::int32_t scale);

  std::string project_file_;
  std::optional<std::int32_t> version_;
  NameEncoding encoding_ = NameEncoding::Cp1250;
  std::string back_bar_, front_bar_, loading_image_, icon_;
  // Deques: a long list grows without a copy of itself, and without room to spare.
  std::deque<Sound> sounds_;
  std::deque<Sprite> sprites_;
  std::deque<Background> backgrounds_;
  std::deque<Named> scripts_;
  std::deque<Named> rooms_;
  std::deque<Named> data_files_;  // 5.x: each stored file, named by its entry
  std::deque<Expected> awaited_;
  std::string game_information_file_;
  std::string game_text_;  // as plain text, at most kGameInformationShown bytes
  bool game_text_cut_ = false;
  // Files by the fragment they belong to: rooms' pictures, sprites' animations and strips.
  std::unordered_map<std::string, std::string> room_pictures_, animations_, strips_;
  // Rooms' Tiled maps, by fragment: linked beside the room.
  std::unordered_map<std::string, std::string> room_maps_;
  // Rooms' pictures drawn scaled down, by file: the scale (K of 1:K).
  std::unordered_map<std::string, std::int32_t> room_picture_scales_;
  // In the order reported, for those that no entry claims.
  std::vector<std::string> room_picture_order_, animation_order_, strip_order_;
  // Made at the first page asked for, once the walk is over.
  mutable std::unique_ptr<Layout> layout_;
};

}  // namespace korvane
