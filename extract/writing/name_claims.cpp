#include "writing/name_claims.h"

#include <utility>

#include "common/texts.h"
#include "common/file_output.h"
#include "writing/resource_output.h"

namespace korvane {
namespace {

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

bool NameClaims::ClaimKey(NameKind kind, std::string_view key) {
  return claims_[static_cast<int>(kind)].insert(Lowercase(key)).second;
}

std::string NameClaims::ClaimEntry(NameKind kind, std::string name) {
  return Claim(kind, SafeFileName(std::move(name)), {}, {});
}

std::string NameClaims::ClaimSafe(NameKind kind, std::string safe_name) {
  return Claim(kind, std::move(safe_name), {}, {});
}

std::string NameClaims::ClaimFile(NameKind kind, std::string safe_stem,
                                  std::string_view extension) {
  return Claim(kind, std::move(safe_stem), {}, extension);
}

std::string NameClaims::ClaimSound(std::string name, const std::string& stored_fragment) {
  return Claim(NameKind::Sound, SafeFileName(std::move(name)), "--", stored_fragment);
}

// Claims the whole name the entry's files share, `fragment + separator + rest`, or the
// first of `fragment~2 + ...`, `fragment~3 + ...` not claimed yet, and returns the fragment
// as used. A name too long to be a file name is returned unclaimed, and never joined.
//
// Every name of the form `fragment~k + separator + rest` (ignoring case) shares one
// family, which remembers the lowest k that may still be free: claims are never given
// back, so every k below it is taken for good and is not tried again. A project of
// thousands of entries of one name costs one try per entry, not one per earlier entry.
std::string NameClaims::Claim(NameKind kind, std::string fragment, std::string_view separator,
                              std::string_view rest) {
  const std::size_t tail = separator.size() + rest.size();
  if (fragment.size() + tail > kLongestFileName) return fragment;
  if (ClaimKey(kind, std::string(fragment).append(separator).append(rest))) return fragment;
  std::string family = Lowercase(fragment);
  family.append(1, '\0').append(separator).append(1, '\0').append(Lowercase(rest));
  int& next = next_suffix_[static_cast<int>(kind)].try_emplace(std::move(family), 2).first->second;
  for (;; ++next) {
    std::string candidate = fragment + texts::kClaimSuffix + std::to_string(next);
    // Too long to be a file name: returned unclaimed, as every later clash will be.
    if (candidate.size() + tail > kLongestFileName) return candidate;
    if (ClaimKey(kind, std::string(candidate).append(separator).append(rest))) {
      ++next;
      return candidate;
    }
  }
}

std::string NameClaims::Shown(std::string_view fragment) {
  if (fragment.size() <= kLongestFileName) return std::string(fragment);
  return std::string(fragment.substr(0, kLongestFileName)) + texts::kShortenedName;
}

}  // namespace korvane
