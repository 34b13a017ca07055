#include "everything/object_names.h"

#include <exception>

#include "common/stop_request.h"
#include "common/walk_failure.h"

namespace korvane {
namespace {

using namespace sections;

// Takes the objects' names and ends the reading when the objects end.
class ObjectNames final : public SectionItems {
 public:
  ObjectNames(const std::atomic<bool>* stop, const TakeObjectName& take)
      : stop_(stop), take_(take) {}

  struct Done {};  // the objects have all been read

  void BeginSection(Section, std::int32_t) override {}
  void EndSection(Section section) override {
    if (section == Section::Objects) throw Done{};
  }
  void Path(const PathEntry&) override {}
  void PathPoint(const struct PathPoint&) override {}
  void Script(const ScriptEntry&) override {}
  // Passed over as a block is: an int32 length and that many bytes.
  void ScriptContent(const ScriptEntry&, ProjectReader& in) override { PassBlock(in); }
  void DataFileContent(const DataFileEntry&, ProjectReader& in) override { PassBlock(in); }
  void DataFile(const DataFileEntry&) override {}
  void Font(const FontEntry&) override {}
  void Timeline(const TimelineEntry&) override {}
  void Moment(const TimelineMoment&) override {}
  void Object(const ObjectEntry& object) override {
    take_(object.entry.index, std::string_view(object.entry.name).substr(0, kLongestObjectName));
  }
  void Event(const ObjectEvent&) override {}
  void ActionCode(struct Action&, ProjectReader& in) override { PassBlock(in); }
  void Action(const struct Action&) override {}
  void Room(const RoomEntry&) override {}
  void Instance(const RoomInstance&) override {}
  void Tile(const RoomTile&) override {}
  void Editor(const RoomEditor&) override {}
  void DamagedBlock(Section, std::int32_t, BlockEnding) override {}
  void EndEntry(Section, std::int32_t) override {}
  void LastIds(const struct LastIds&) override { throw Done{}; }
  void ExtensionPackage(const ListItem&) override {}
  void GameInformation(const struct GameInformation&) override {}
  void LibraryCreationCode(const ListItem&) override {}
  void RoomOrder(const RoomOrderItem&) override {}
  void Node(const TreeNode&) override {}
  void SetProgress(const ProjectReader&) override {
    EndIfStopRequested(stop_);
  }

 private:
  const std::atomic<bool>* stop_;
  const TakeObjectName& take_;
};

}  // namespace

void ReadObjectNamesAhead(const ReadSectionsAgain& read_again, const std::atomic<bool>* stop,
                          const TakeObjectName& take) {
  ObjectNames names(stop, take);
  try {
    read_again(names);
  } catch (const ObjectNames::Done&) {
  } catch (const WalkFailure& failure) {
    if (failure.kind() == WalkFailureKind::Stopped) throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A fault before the objects end: the names read so far; the walk reports the fault
    // when it reaches it.
  }
}

}  // namespace korvane
