/*
 * Closes the manifest builder's record once the walk ends, then has the output pull the manifest's
 * bytes from it.
 */
#include "manifest/manifest_stage.h"

#include <cerrno>
#include <new>
#include <utility>

namespace korvane {

ManifestStage::ManifestStage(std::string project_file, bool list_section_files)
    : builder_(std::move(project_file)) {
  if (list_section_files) builder_.ListSectionFiles();
}

void ManifestStage::WalkEnded(ResourceOutput& output, WalkReport& report) {
  try {
    builder_.WalkEnded(report);
    const MadeContent content([this](FileSink& sink) { return builder_.Write(sink); });
    report.manifest = output.WriteResourceFolderFile({ManifestBuilder::kFileName}, content);
  } catch (const std::bad_alloc&) {
    // Reached only from the steps before the write, since WriteResourceFolderFile is noexcept and
    // returns its own failures.
    report.manifest = WriteResult{WriteFailure::Other, ENOMEM};
  }
}

}  // namespace korvane
