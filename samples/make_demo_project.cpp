// korvane-make-demo OUTPUT: writes the demo project, a small GM6 game project with real media
// drawn and synthesised in code, to OUTPUT. The same program always writes the same bytes.

#include <exception>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "bmp_image.h"
#include "demo_backgrounds.h"
#include "demo_icon.h"
#include "demo_loading.h"
#include "demo_sounds.h"
#include "demo_sprites.h"
#include "gm6_fixture.h"
#include "ico_icon.h"
#include "wav_sound.h"

namespace korvane::samples {

namespace {

using fixture::Block;
using fixture::Slot;

Block Image(const Canvas& canvas) { return Block::Zlib(EncodeBmp24(canvas)); }

std::vector<Slot> ImageSlots(const std::vector<Canvas>& frames) {
  std::vector<Slot> slots;
  for (const Canvas& frame : frames) slots.emplace_back(Image(frame));
  return slots;
}

fixture::Sound Sound(const char* name, const char* stored_name, const Samples& samples) {
  return {true, name, stored_name, Block::Zlib(EncodeWav16Mono(samples, kSampleRate))};
}

fixture::Sprite Sprite(const char* name, std::vector<Slot> subimages) {
  return {true, name, std::move(subimages), std::nullopt};
}

fixture::Background Background(const char* name, const Canvas& image) {
  return {true, name, {Image(image)}, std::nullopt};
}

fixture::Project DemoProject() {
  fixture::Project project;
  project.bar_mode = 2;  // the game's own loading-bar images
  project.back_bar = Image(LoadingBarBack());
  project.front_bar = Image(LoadingBarFront());
  project.loading_flag = 1;
  project.loading_image = Image(LoadingImage());
  project.icon = Block::Raw(EncodeIco({GameIcon(16), GameIcon(32), GameIcon(48)}));

  project.sounds = {
      Sound("snd_beep", "beep.wav", Beep()),
      Sound("snd_skok", "skok.wav", JumpChirp()),
      Sound("snd_moneta", "moneta.wav", CoinPickup()),
  };

  // The slime's middle frame was deleted in the editor: its slot stays, empty, so its files
  // are numbered 0 and 2. The deleted sprite between the star and the coin leaves an entry
  // with no content, as the editor keeps one for every deleted resource.
  const std::vector<Canvas> slime = SlimeFrames();
  fixture::Sprite deleted;
  deleted.present = false;
  project.sprites = {
      Sprite("spr gracz", ImageSlots(WalkingFigureFrames())),  // the space becomes "_"
      Sprite("spr_pilka", ImageSlots(BouncingBallFrames())),
      Sprite("spr_gwiazda", ImageSlots(SpinningStarFrames())),
      deleted,
      Sprite("spr_moneta", ImageSlots(SpinningCoinFrames())),
      Sprite("spr_wrog", {Image(slime[0]), std::nullopt, Image(slime[1])}),
  };

  project.backgrounds = {
      Background("bg_niebo", SkyBackground()),
      Background("bg_cegly", BrickWall()),
  };
  return project;
}

}  // namespace

}  // namespace korvane::samples

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: korvane-make-demo OUTPUT.gm6\n";
    return 2;
  }
  try {
    korvane::fixture::WriteFile(argv[1], korvane::fixture::Serialize(korvane::samples::DemoProject()));
  } catch (const std::exception& error) {
    std::cerr << "korvane-make-demo: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
