#include "writer_calls.h"

#include <cstddef>
#include <cstdint>

#include "allocation_watch.h"
#include "resource_output.h"

// The linker's --wrap=SYMBOL sends every reference to SYMBOL to __wrap_SYMBOL and makes
// __real_SYMBOL name the original. The symbols are the mangled names of
// korvane::InflateBlockToFile and korvane::WriteBlockToFile; fuzz/support/CMakeLists.txt
// passes the same names to the linker.
#define KORVANE_INFLATE _ZN7korvane18InflateBlockToFileEPKhmRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE
#define KORVANE_WRITE _ZN7korvane16WriteBlockToFileEPKhmRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE
#define KORVANE_JOIN(a, b) a##b
#define KORVANE_WRAPPED(prefix, symbol) KORVANE_JOIN(prefix, symbol)

using WriterSignature = void(const std::uint8_t*, std::size_t, const std::string&) noexcept;

extern "C" WriterSignature KORVANE_WRAPPED(__real_, KORVANE_INFLATE);
extern "C" WriterSignature KORVANE_WRAPPED(__real_, KORVANE_WRITE);

namespace korvane::hostile {
namespace {

std::vector<WriterCall>& Calls() {
  static std::vector<WriterCall> calls;
  return calls;
}

void Record(WriterCall::Kind kind, const std::uint8_t* data, std::size_t count,
            const std::string& path) {
  const Unwatched bookkeeping;
  Calls().push_back({kind, path, std::string(reinterpret_cast<const char*>(data), count)});
}

}  // namespace

const std::vector<WriterCall>& WriterCalls() { return Calls(); }
void ClearWriterCalls() {
  const Unwatched bookkeeping;
  Calls().clear();
  Calls().shrink_to_fit();
}

bool WriterCallsAreCaught() {
  static const bool caught = [] {
    const std::size_t before = Calls().size();
    // A path in a folder that cannot exist: the writer fails quietly and makes nothing.
    WriteBlockToFile(nullptr, 0, "/proc/self/korvane-no-such-folder/probe");
    const bool seen = Calls().size() == before + 1;
    if (seen) Calls().pop_back();
    return seen;
  }();
  return caught;
}

}  // namespace korvane::hostile

extern "C" void KORVANE_WRAPPED(__wrap_, KORVANE_INFLATE)(const std::uint8_t* data,
                                                          std::size_t count,
                                                          const std::string& path) noexcept {
  korvane::hostile::Record(korvane::hostile::WriterCall::Kind::Inflate, data, count, path);
  KORVANE_WRAPPED(__real_, KORVANE_INFLATE)(data, count, path);
}

extern "C" void KORVANE_WRAPPED(__wrap_, KORVANE_WRITE)(const std::uint8_t* data,
                                                        std::size_t count,
                                                        const std::string& path) noexcept {
  korvane::hostile::Record(korvane::hostile::WriterCall::Kind::Write, data, count, path);
  KORVANE_WRAPPED(__real_, KORVANE_WRITE)(data, count, path);
}
