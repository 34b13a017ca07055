#include "writing/ordered_writer.h"

#include <utility>

#include "common/stop_request.h"
#include "common/walk_failure.h"

namespace korvane {

void OrderedWriter::Heading(const std::string& text) {
  Emit({Pending::Kind::Heading, nullptr, text});
}

void OrderedWriter::Line(const std::string& text) { Emit({Pending::Kind::Line, nullptr, text}); }

void OrderedWriter::Progress(std::int32_t position) {
  // Shown now, the walk has looked at the stop flag just before.
  if (pending_.empty()) {
    log_.Progress(position);
    return;
  }
  Emit({Pending::Kind::Progress, nullptr, {}, position});
}

void OrderedWriter::Submit(std::shared_ptr<ImageJob> job) {
  const bool block = job->source == ImageJob::Source::ZlibFile;
  const std::size_t charge = job->block.size();
  // Room for this one.
  if (block) {
    Flush(kBlocksInFlight - 1);
  } else {
    Flush(InFlight() - 1, charge);
  }
  const int threads = block ? kReadAheadThreads : kConversionThreads;
  if (!workers_) {
    workers_ = std::make_unique<ConversionWorkers>(threads);
  } else {
    workers_->AtLeast(threads);
  }
  workers_->Submit(job);
  pending_.push_back({Pending::Kind::Image, std::move(job), {}, 0, charge});
  ++pending_images_;
  if (block) ++pending_blocks_;
}

void OrderedWriter::Drop() {
  pending_.clear();
  pending_images_ = 0;
  pending_blocks_ = 0;
  if (workers_) workers_->DropWaiting();
}

void OrderedWriter::Emit(Pending entry) {
  if (pending_.empty()) {
    Perform(entry);
    return;
  }
  pending_.push_back(std::move(entry));
  Flush(InFlight());
}

std::size_t OrderedWriter::Held() {
  std::size_t held = 0;
  for (const Pending& entry : pending_) {
    if (entry.kind != Pending::Kind::Image) continue;
    // A job's results are read only once its worker has let it go (Done takes the lock).
    held += workers_->Done(*entry.job) ? entry.job->Held() : entry.charge;
  }
  return held;
}

void OrderedWriter::Flush(std::size_t images, std::optional<std::size_t> adding) {
  while (!pending_.empty()) {
    Pending& head = pending_.front();
    if (head.kind == Pending::Kind::Image && !workers_->Done(*head.job)) {
      const bool room = !adding || pending_images_ < kBlocksInFlight ||
                        Held() + *adding <= kHeldBeyondTwo;
      if (pending_images_ <= images && room && pending_.size() <= kPendingEntries) return;
      workers_->Wait(*head.job);
    }
    Pending entry = std::move(head);
    pending_.pop_front();
    if (entry.kind == Pending::Kind::Image) {
      --pending_images_;
      if (entry.job->source == ImageJob::Source::ZlibFile) --pending_blocks_;
    }
    try {
      Perform(entry);
    } catch (...) {
      failed_ = true;
      throw;
    }
  }
}

void OrderedWriter::Perform(Pending& entry) {
  switch (entry.kind) {
    case Pending::Kind::Image: images_.WriteImage(*entry.job); break;
    case Pending::Kind::Heading: log_.Heading(entry.text); break;
    case Pending::Kind::Line: log_.Line(entry.text); break;
    case Pending::Kind::Progress:
      // The bar is where a run without threads looks at the stop flag between items.
      EndIfStopRequested(stop_);
      log_.Progress(entry.position);
      break;
  }
}

}  // namespace korvane
