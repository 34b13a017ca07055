// Writes the seed corpus of every fuzz target: make_seeds FOLDER gives FOLDER/run,
// FOLDER/block, FOLDER/reader, FOLDER/versions, FOLDER/bmp, FOLDER/model and FOLDER/repair,
// one file per seed.

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "scratch.h"
#include "seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  ::mkdir(folder.c_str(), 0777);
  const struct {
    const char* target;
    std::vector<korvane::hostile::Seed> seeds;
  } corpora[] = {{"run", korvane::hostile::RunSeeds()},
                 {"block", korvane::hostile::BlockSeeds()},
                 {"reader", korvane::hostile::ReaderSeeds()},
                 {"versions", korvane::hostile::VersionSeeds()},
                 {"bmp", korvane::hostile::BmpSeeds()},
                 {"model", korvane::hostile::ModelSeeds()},
                 {"repair", korvane::hostile::RepairSeeds()}};
  for (const auto& corpus : corpora) {
    const std::string target_folder = folder + "/" + corpus.target;
    korvane::hostile::RemoveTree(target_folder);
    ::mkdir(target_folder.c_str(), 0777);
    for (const auto& seed : corpus.seeds) {
      korvane::hostile::PutFile(target_folder + "/" + seed.name, seed.bytes);
    }
    std::printf("%s: %zu seeds\n", corpus.target, corpus.seeds.size());
  }
  return 0;
}
