#pragma once

// --everything: a sprite of more than one subimage seen in motion, written after its
// subimages' files into Sprity/:
//
//   FRAGMENT.webp             the subimages as one lossless animated WebP that loops, each
//                             shown kFrameMs (a sprite stores no speed; an instance's image
//                             speed of 1 shows one subimage a step, and 30 steps a second is
//                             a room's usual speed), colours and alpha exactly as kept
//   FRAGMENT_stripN.png       the N subimages side by side, left to right, with their
//                             transparency (RGBA)
//
// FRAGMENT is the sprite's claimed fragment, so the names cannot meet another entry's.
// A sprite with a slot not kept (empty, damaged), subimages of different sizes, or more
// slots than SpriteFrames::kMostFrames gets neither, and a line saying why. A picture
// larger than the formats or the memory allow is refused as too large (its line, then
// "Nie zapisano: plik zbyt duży"); an animation whose encoder would hold more than
// kAnimationMemory is left out with a line of its own, and the strip is still written.

#include <cstdint>

#include "everything/kept_images.h"
#include "writing/item_store.h"
#include "common/walk_observer.h"

namespace korvane {

inline constexpr std::int32_t kFrameMs = 33;  // 1000 / 30
// The most pixels of a frame that is animated: the encoder holds a few frames' worth.
inline constexpr std::int64_t kLargestAnimatedFrame = std::int64_t{1} << 20;
// The most the animation's encoder may hold (WebpAnimationFits), within the few MiB a run
// may use besides its file: a sprite whose frames would make it hold more gets its strip,
// and a line that says why it has no animation.
inline constexpr std::uint64_t kAnimationMemory = std::uint64_t{16} << 20;

void StoreSpriteMotion(ItemStore& store, WalkObserver* observer, const KeptImages& kept,
                       const SpriteFrames& sprite);

}  // namespace korvane
