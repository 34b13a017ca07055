#pragma once

// The seed inputs of the fuzz targets, made with the GM6 fixture builder: every section,
// every flag and marker, every fault kind of a block, lying lengths and counts, hostile
// names. Deterministic: the same bytes on every build.

#include <string>
#include <vector>

namespace korvane::hostile {

struct Seed {
  std::string name;   // says what the input is, e.g. "blocks-wrong-adler"
  std::string bytes;
};

std::vector<Seed> RunSeeds();     // project files
std::vector<Seed> BlockSeeds();   // blocks for the writers
std::vector<Seed> ReaderSeeds();  // read scripts and streams for the reader
std::vector<Seed> VersionSeeds(); // project files of every version, for --all-versions
std::vector<Seed> BmpSeeds();     // BMP files of every variant read, and damaged ones
// Project files of every version with every section after the backgrounds, whole, cut and
// damaged, for the project model's reader and writer.
std::vector<Seed> ModelSeeds();
std::vector<Seed> RepairSeeds();  // damaged project files of every version, for --repair

}  // namespace korvane::hostile
