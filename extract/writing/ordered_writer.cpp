#include "writing/ordered_writer.h"

#include <algorithm>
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
  if (block) {
    // Room for this one: fewer blocks beside images of --png, and what they hold.
    Flush((pending_images_ == pending_blocks_ ? kBlocksInFlight : kBesideBlocks) - 1);
    MakeRoom(*job);
  } else {
    Flush((pending_blocks_ > 0 ? kBesideBlocks : kImagesInFlight) - 1, charge);
    job->held = kAheadHeld / 2;
  }
  const int threads = block ? kReadAheadThreads : kConversionThreads;
  if (!workers_) {
    workers_ = std::make_unique<ConversionWorkers>(threads);
  } else {
    workers_->AtLeast(threads);
  }
  workers_->Submit(job);
  held_ += job->held;
  pending_.push_back({Pending::Kind::Image, std::move(job), {}, 0, charge});
  ++pending_images_;
  if (block) ++pending_blocks_;
}

void OrderedWriter::MakeRoom(ImageJob& job) {
  const std::size_t wanted = job.room;
  const std::size_t copy = job.copied ? job.block.size() : 0;
  for (;;) {
    // A block inflated already holds its copy and its content, no longer its whole room.
    for (Pending& entry : pending_) {
      if (entry.kind != Pending::Kind::Image || entry.job->source != ImageJob::Source::ZlibFile ||
          !workers_->Done(*entry.job)) {
        continue;
      }
      ImageJob& done = *entry.job;
      const std::size_t content = done.ahead.content ? done.ahead.content->size : 0;
      const std::size_t now = (done.copied ? done.block.size() : 0) + content;
      if (now < done.held) {
        held_ -= done.held - now;
        done.held = now;
      }
    }
    const std::size_t left = kAheadHeld > held_ ? kAheadHeld - held_ : 0;
    if (pending_images_ == 0 || copy + wanted <= left) {
      job.room = wanted;
      break;
    }
    // A block beside a larger one: what is left, when that is worth inflating into.
    if (wanted <= kInflatedAhead && copy + kLeastRoom <= left) {
      job.room = left - copy;
      break;
    }
    Flush(pending_images_ - 1);  // the image at the head written
  }
  job.held = copy + job.room;
}

void OrderedWriter::FinishTakenOver() {
  const auto taken_over = [](const Pending& entry) {
    return entry.kind == Pending::Kind::Image && entry.job->source == ImageJob::Source::ZlibFile &&
           !entry.job->copied;
  };
  while (std::any_of(pending_.begin(), pending_.end(), taken_over)) Flush(pending_images_ - 1);
}

void OrderedWriter::Drop() {
  pending_.clear();
  pending_images_ = 0;
  pending_blocks_ = 0;
  held_ = 0;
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

std::size_t OrderedWriter::HeldByImages() {
  std::size_t held = 0;
  for (const Pending& entry : pending_) {
    if (entry.kind != Pending::Kind::Image) continue;
    // A job's results are read only once its worker has let it go (Done takes the lock).
    held += workers_->Done(*entry.job) ? entry.job->HeldOnceConverted() : entry.charge;
  }
  return held;
}

void OrderedWriter::Flush(std::size_t images, std::optional<std::size_t> adding) {
  while (!pending_.empty()) {
    Pending& head = pending_.front();
    if (head.kind == Pending::Kind::Image && !workers_->Done(*head.job)) {
      const bool room = !adding || pending_images_ < kBesideBlocks ||
                        HeldByImages() + *adding <= kHeldBeyondTwo;
      if (pending_images_ <= images && room && pending_.size() <= kPendingEntries) return;
      workers_->Wait(*head.job);
    }
    Pending entry = std::move(head);
    pending_.pop_front();
    if (entry.kind == Pending::Kind::Image) {
      --pending_images_;
      held_ -= entry.job->held;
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
