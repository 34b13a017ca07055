#pragma once

// What the run adds to the walk beyond the items' own files, as stages the walk calls at
// fixed points: the manifest, the gallery page, the images kept for what is drawn from
// them, the sections after the backgrounds. The walk reads the project and stores the
// items; it knows the outputs only through this interface (and the observer a stage
// listens through), and run/run_outputs.h is the one place that turns options into
// stages. Every call has a default that does nothing: a stage overrides what it needs.
//
// The points, in the order the walk reaches them:
//   Begin            the version is read, the store and the write budget set
//   Sprite*, Background*, Image*
//                    the entries of the sprites and backgrounds and the images they store
//   ReadOn           the items are over: a stage may read the file on to its end
//   StoreLast        after every other file of the walk, a walk cut short too: the last
//                    items of the log
//   WalkEnded        the counts are in the report: files beside the items, not counted

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

#include "common/file_output.h"
#include "common/item_properties.h"
#include "common/walk_observer.h"
#include "common/walk_report.h"
#include "layouts/walk_items.h"
#include "reading/project_reader.h"
#include "writing/item_store.h"

namespace korvane {

// What a stage may use from Begin on, for as long as the walk lasts.
struct StageStart {
  ItemStore& store;
  ResourceOutput& output;
  WalkObserver* observer;  // told of everything the walk meets; null for none
  const std::string& project;  // the project file's path
  std::int32_t version;
  std::uint64_t budget;  // what the run may write
  const std::atomic<bool>* stop;
};

// The walk, as a stage that reads on sees it.
class WalkInProgress {
 public:
  // Between two items: where a request to stop ends the walk; the bar shows where `in` is.
  virtual void SetProgress(const ProjectReader& in) = 0;
  // Whether `failure` lies in the project file (damage, an end too early) rather than in
  // writing, memory or a request to stop.
  virtual bool InProject(std::exception_ptr failure) const = 0;

 protected:
  ~WalkInProgress() = default;
};

class WalkStage {
 public:
  virtual ~WalkStage() = default;

  // The observer this stage learns through, told of everything the walk meets; null for
  // none. Asked once, before the walk begins.
  virtual WalkObserver* observer() { return nullptr; }

  virtual void Begin(const StageStart& /*start*/) {}

  // A sprite's entry in slot `slot`, named as read, its files' fragment claimed; the
  // sprite ended (its last image stored) before the next one or the backgrounds begin.
  virtual void SpriteBegun(std::int32_t /*slot*/, const std::string& /*name*/,
                           const std::string& /*fragment*/) {}
  virtual void SubimageCountRead(std::int32_t /*count*/) {}
  virtual void SpriteRead(const SpriteProperties& /*properties*/) {}
  virtual void SpriteEnded() {}
  virtual void BackgroundBegun(std::int32_t /*slot*/, const std::string& /*fragment*/) {}
  virtual void BackgroundRead(const BackgroundProperties& /*properties*/) {}
  // The image of slot `slot` of the current sprite (a background's: 0), read whole, as
  // stored; `transparent` is the entry's flag (versions before 8).
  virtual void ImageRead(std::int32_t /*slot*/, const BlockBuffer& /*block*/,
                         Content /*content*/, bool /*transparent*/) {}
  // The same image streamed into its file instead: a stage that would see its bytes gives
  // the tap they are shown to (one stage at most), and learns when they are over.
  virtual SourceTap* ImageStreamBegun(std::int32_t /*slot*/, Content /*content*/) {
    return nullptr;
  }
  virtual void ImageStreamEnded() {}

  // The walk's items are over and `in` stands after them.
  virtual void ReadOn(FileReader& /*in*/, WalkInProgress& /*walk*/) {}

  // The last items of the walk's log, once every other file is written; `report` says how
  // the walk ended so far. A failure thrown here ends the walk there, as a failure while
  // reading does: no stage after this one is asked.
  virtual void StoreLast(ItemStore& /*store*/, const WalkReport& /*report*/) {}

  // The walk is over and `report` counts its files: a stage may write a file of its own
  // into the resource folder, beside the items and uncounted, and put what came of it in
  // the report.
  virtual void WalkEnded(ResourceOutput& /*output*/, WalkReport& /*report*/) {}
};

}  // namespace korvane
