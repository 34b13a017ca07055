#pragma once

#include <QString>

namespace korvane {

// One entry of the folder tree's top level (folder_browser.h lists them; accessibility.h
// describes them).
struct TopLevelFolder {
  enum class Kind { Home, Volume, Root };
  Kind kind;
  QString path;   // the folder's full path, as chosen when this entry is selected
  QString label;  // what the tree shows: the home folder and the root by their paths, a
                  // volume by its folder's name (the name the automounter gave it)
};

}  // namespace korvane
