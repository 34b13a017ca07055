#include "writer_calls.h"

#include <memory>

#include "allocation_watch.h"

namespace korvane::hostile {
namespace {

std::vector<WriterCall>& Calls() {
  static std::vector<WriterCall> calls;
  return calls;
}

// Notes each file the walk asks for, then has the real output write it.
class RecordingOutput final : public ResourceOutput {
 public:
  RecordingOutput(const std::string& resource_folder, const std::atomic<bool>* stop)
      : resource_folder_(resource_folder), real_(resource_folder, stop) {}

  WriteResult WriteFile(Subfolder folder, const FileName& name,
                        const FileContent& content) noexcept override {
    std::size_t index = 0;
    {
      const Unwatched bookkeeping;
      const auto source = content.source();
      Calls().push_back({content.form() == FileContent::Form::Zlib ? WriterCall::Kind::Inflate
                                                                   : WriterCall::Kind::Write,
                         resource_folder_ + "/" + SubfolderName(folder) + "/" + name.Joined(),
                         std::string(reinterpret_cast<const char*>(source.data()), source.size()),
                         {}});
      index = Calls().size() - 1;
    }
    const WriteResult result = real_.WriteFile(folder, name, content);
    Calls()[index].result = result;
    return result;
  }

 private:
  std::string resource_folder_;
  OutputFolder real_;
};

}  // namespace

const std::vector<WriterCall>& WriterCalls() { return Calls(); }

void ClearWriterCalls() {
  const Unwatched bookkeeping;
  Calls().clear();
  Calls().shrink_to_fit();
}

RunOptions RecordingRunOptions() {
  RunOptions options;
  options.make_output = [](const std::string& resource_folder, const std::atomic<bool>* stop) {
    return std::make_unique<RecordingOutput>(resource_folder, stop);
  };
  return options;
}

}  // namespace korvane::hostile
