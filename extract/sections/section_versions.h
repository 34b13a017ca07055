#pragma once

// The versions the sections after the backgrounds store, by name (docs/project-format.md,
// "Section and entry versions"). Every 8.x section of entries is kSection8; its entries keep
// the versions named here unless an ...8 constant says otherwise. Where the versions of one
// layout differ (the room order's version, the resource tree's roots, whether the data files
// are known), the row of the table of versions says it.

#include <cstdint>

namespace korvane::sections::versions {

inline constexpr std::int32_t kSection8 = 800;
inline constexpr std::int32_t kPaths = 420;
inline constexpr std::int32_t kPath = 530;
inline constexpr std::int32_t kScripts = 400;
inline constexpr std::int32_t kScript = 400;
inline constexpr std::int32_t kScript8 = 800;
inline constexpr std::int32_t kDataFiles = 440;  // 5.x, where later versions have the fonts
inline constexpr std::int32_t kDataFile = 440;
inline constexpr std::int32_t kFonts = 540;
inline constexpr std::int32_t kFont = 540;
inline constexpr std::int32_t kFont8 = 800;
inline constexpr std::int32_t kTimelines = 500;
inline constexpr std::int32_t kTimeline = 500;
inline constexpr std::int32_t kObjects = 400;
inline constexpr std::int32_t kObject = 430;
inline constexpr std::int32_t kActions = 400;
inline constexpr std::int32_t kAction = 440;
inline constexpr std::int32_t kRooms = 420;
inline constexpr std::int32_t kRoom500 = 500;  // 5.0 and 5.1
inline constexpr std::int32_t kRoom520 = 520;  // 5.3: adds the isometric grid, stretch
inline constexpr std::int32_t kRoom = 541;     // 6.x to 8.x
inline constexpr std::int32_t kIncludeFiles = 620;       // 7.0
inline constexpr std::int32_t kExtensionPackages = 700;  // 7.0 and 8.x
inline constexpr std::int32_t kGameInformation5 = 430;
inline constexpr std::int32_t kGameInformation = 600;
inline constexpr std::int32_t kGameInformation8 = 800;
inline constexpr std::int32_t kLibraryCreationCode = 500;

// The number that ends an object's list of events of one type.
inline constexpr std::int32_t kEventListEnd = -1;

}  // namespace korvane::sections::versions
