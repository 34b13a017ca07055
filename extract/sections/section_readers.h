#pragma once

// The readers of each section after the backgrounds, shared by the layout families where
// their layouts agree and one per family where they differ (rooms, game information, the
// tree's roots). sections5.cpp, sections6.cpp and sections8.cpp put them in each family's
// order.

#include <cstdint>

#include "reading/project_reader.h"
#include "reading/reader_layers.h"
#include "sections/section_items.h"

namespace korvane::sections::detail {

// Where a family's sections are read from and handed to.
struct Reading {
  ProjectReader& in;  // the project file (701: the decoding layer over it)
  SectionItems& items;
  // 8.x: every entry of a section of entries is a compressed block, read through this one
  // inflating layer over `in`, opened and closed per block; null up to 7.0.
  InflatingReader* blocks = nullptr;

  bool Eight() const { return blocks != nullptr; }
};

// Sections of entries. Each reads the section's version (`section_version`), its count and
// its entries, loose up to 7.0 and each in its own block in 8.x.
void Paths(Reading& r, std::int32_t section_version);
void Scripts(Reading& r, std::int32_t section_version, std::int32_t entry_version);
// 5.x: a present data file of 5.0 or 5.1 (`established` false: no known file of those
// versions holds one) is a WalkFailure (NotEstablished).
void DataFiles(Reading& r, bool established);
void Fonts(Reading& r, std::int32_t section_version, std::int32_t entry_version);
void Timelines(Reading& r, std::int32_t section_version);
void Objects(Reading& r, std::int32_t section_version);
// 5.x rooms: entry version 500 or 520, as each entry says; later: 541.
void Rooms5(Reading& r);
void Rooms(Reading& r, std::int32_t section_version);
// 701, 8.x: no known file holds an include file, so a present one is a WalkFailure
// (NotEstablished).
void IncludeFiles(Reading& r, std::int32_t section_version);

void LastIds(Reading& r);
void ExtensionPackages(Reading& r);
void GameInformation5(Reading& r);
void GameInformation6(Reading& r);
void GameInformation8(Reading& r);
void LibraryCreationCode(Reading& r);
void RoomOrder(Reading& r, std::int32_t section_version);
// `roots` roots; with `twelfth_if_more` (600) a twelfth, the extension packages' root
// without children, when the file holds more bytes after the eleventh.
void ResourceTree(Reading& r, std::int32_t roots, bool twelfth_if_more);

}  // namespace korvane::sections::detail
