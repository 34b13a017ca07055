#include "everything/kept_names.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>


namespace korvane {

void KeptNames::Keep(std::int32_t index, std::string_view name) {
  if (index < 0) return;
  const auto at = static_cast<std::size_t>(index);
  if (at >= records_.size()) records_.resize(at + 1);
  records_[at] = {};
  if (name.empty() || broken_ || name.size() > UINT32_MAX) return;
  if (!opened_) {
    opened_ = true;
    WriteResult failure;
    scratch_ = output_.OpenScratch(folder_, failure);
    // Only an output that keeps no files at all has the names held in memory; one whose
    // folder cannot take a scratch file (a file in its way, a full disk) keeps none.
    broken_ = !scratch_ && failure.error != ENOTSUP;
    if (broken_) return;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  if (scratch_) {
    if (!scratch_->Write(bytes, name.size())) {
      broken_ = true;  // not kept; nor is any later one
      return;
    }
  } else {
    memory_.append(name);
  }
  records_[at] = {size_, static_cast<std::uint32_t>(name.size())};
  size_ += name.size();
}

bool KeptNames::Has(std::int32_t index) const {
  return index >= 0 && static_cast<std::size_t>(index) < records_.size() &&
         records_[static_cast<std::size_t>(index)].size > 0;
}

std::optional<std::string> KeptNames::Get(std::int32_t index) const {
  if (!Has(index)) return std::nullopt;
  const Record& record = records_[static_cast<std::size_t>(index)];
  if (!scratch_) return memory_.substr(record.offset, record.size);
  std::string name(record.size, '\0');
  std::size_t done = 0;
  while (done < name.size()) {
    const ssize_t n = ::pread(scratch_->fd(), name.data() + done, name.size() - done,
                              static_cast<off_t>(record.offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return name;
}

}  // namespace korvane
