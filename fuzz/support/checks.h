#pragma once

// The promises that a hostile or damaged project file must not break, checked on one input
// at a time. The fuzz targets call these on every input they make; the normal test suite
// calls them on the seed corpus and on the inputs that once broke a promise.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::hostile {

// Every promise that one input broke, as a sentence each; empty when all held.
using Findings = std::vector<std::string>;

// A single allocation may cost the input's size plus this: the project reader's read-ahead
// buffer (64 KiB) is the largest fixed one, ahead of the writer's 60 KiB scratch piece and
// zlib's 32 KiB window.
inline constexpr std::size_t kAllocationSlack = 64 * 1024;

// The whole run (Execute: folder test, header check, walk) with `project` as the project
// file, into an empty output folder, through a window that records every operation. Checks:
//  - the operations follow the run's grammar: EDPath read, Logwin disabled, EFPath read;
//    then either the header check's failure text (the one these bytes call for) or the
//    walk: log cleared first, bar set to 0..file size, headings bold and in their order,
//    only the lines each section may add, bar positions rising and within the maximum,
//    then the bar set to its maximum, the summary "Wyciągnięto N plik(ów.)", and BOpen,
//    BSelect, BExtract, Logwin enabled, in that order, as the last operations; no box;
//  - N equals the number of writer calls, and the writer calls are exactly those that the
//    item lines announce, in order, with the right writer and path;
//  - every folder and file on disk afterwards lies inside the resource folder and is one a
//    writer call or the walk named; no link, device or other kind of entry appears; every
//    written file whose name the file system accepts exists and holds what its last writer
//    call should have left (the block itself, or the block inflated as zlib defines it);
//  - the project file is unchanged;
//  - no file descriptor is left open;
//  - no single allocation exceeds the project file's size plus the fast inflater's room
//    (kInflatedInMemory) plus kAllocationSlack (where the sanitizer runtime lets
//    allocations be watched).
Findings CheckWholeRun(std::string_view project);

// The whole run under --all-versions (every version's layout) with `project` as the project
// file, run twice: by default, and with --everything (every section to the file's end).
// Each run checks: no unexpected error; every file the walk asked for was counted (written or
// not); every file made holds what its writer call should have left (WrongFile: an 8.x
// image a 32-bit BMP of exactly its pixels at its declared size, or an empty file counted
// as damaged when the pixels do not fill that size; code decoded into UTF-8; a JSON
// document that parses); no more bytes written than 1032 times the file and 16 MiB; the bar never runs backwards or past
// its maximum; nothing is left outside the resource folder and only folders and files
// inside it; no file descriptor is left open; no single allocation exceeds the largest
// item's bytes (or the project's size) plus 16 MiB.
Findings CheckAllVersionsRun(std::string_view project);

// --repair (repair/repair_run.h) under --all-versions with `project` as the project file,
// into an empty folder, with --force. Checks: no unexpected error, and never "not written"
// into that empty folder; a repair that writes nothing leaves nothing; one that writes
// leaves exactly the file and its report (JSON that parses, "untouched" as the outcome); a
// whole project is written back byte for byte; the repaired file reads whole to its last
// byte and a second repair of it finds it whole and writes the same bytes; the project file
// is unchanged; no file descriptor is left open; no single allocation exceeds twice the
// project's size plus 16 MiB.
Findings CheckRepair(std::string_view project);

// InflateBlockToFile and WriteBlockToFile on `block`, each over an existing file. Checks
// that the inflated file holds exactly what zlib's own one-shot inflation gives (nothing
// when the stream is damaged, what the bytes give when it is cut short), that the raw file
// holds exactly the block, that nothing else is created, that no descriptor stays open and
// that no allocation exceeds the block's size plus the fast inflater's room
// (kInflatedInMemory) plus kAllocationSlack. The fast inflater itself must say Done only for
// a stream zlib inflates whole, to the same bytes.
Findings CheckBlockWriters(std::string_view block);

// ProjectReader on an arbitrary stream. The input's first byte gives the number of reads
// (0-47), the next bytes choose them (int32, skip, skipped string, ReadBlock, ReadName), the
// rest is the file. Checks every result, failure kind and read position against a plain
// model of the format, that a length beyond the end fails before anything is allocated for
// it (no allocation exceeds the file's size plus kAllocationSlack), that the file is
// unchanged and that no descriptor stays open.
Findings CheckReaders(std::string_view input);

// The BMP reader and BmpToPng (--png) on `file`, read from a buffer of exactly its size.
// Checks that a refused file gives one of the reader's reasons, the same from BmpToPng,
// and that an accepted one has a size within the limits and converts, with and without
// the transparent key, to a PNG that libpng decodes to exactly the rows the reader gives,
// the bottom-left pixel's colour transparent when keyed and every other pixel opaque.
Findings CheckBmpConversion(std::string_view file);

// ReadProjectModel and ProjectBytes (extract/project_file/) on `project`. Checks that the
// reading never throws, leaves no descriptor open and makes no single allocation beyond the
// input's size (or the largest blob the model keeps inflated) plus 16 MiB and
// kAllocationSlack; that its stop says whole exactly when there was no failure, the tree
// ended at the file's last byte and every block ended after its fields, and places a
// failure inside the file; that the writer writes any model read, or refuses
// it with UnwritableModel; and that a model read whole, written, reads back whole to the
// same fields.
Findings CheckProjectModel(std::string_view project);

// The bytes that InflateBlockToFile must leave in its file for `block`.
std::string ExpectedInflatedContent(std::string_view block);

// How a fuzz target reports: prints the findings and aborts when there are any.
void AbortOnFindings(const Findings& findings, const char* target);

}  // namespace korvane::hostile
