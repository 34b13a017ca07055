#pragma once

// What reaches a terminal from a project: names, stored file names, paths and messages that
// quote them are the project's bytes, and some of those bytes would act on the terminal
// (clear the screen, plant a link, move the cursor back over a line, turn the text round)
// instead of being shown. On a terminal they are shown as visible escapes, as ls shows
// them; into a pipe or a file every byte goes as it is, so that scripts see what they
// always saw.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace korvane::cli {

// The length of the well-formed UTF-8 sequence at text[i], or 0 when none begins there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// `text` as a terminal is to show it. Shown as escapes: the C0 controls (\a \b \t \n \v \f
// \r; ESC, which begins CSI and OSC sequences, and the others as \x1b and the like), DEL
// (\x7f), the C1 controls, the bidirectional formatting characters and the line and
// paragraph separators (\u009b, \u202e, ...), and each byte that is not well-formed UTF-8
// (\xc5). Everything else passes as it is.
std::string TerminalText(std::string_view text);

// A JSON text as a terminal is to show it: the characters above that JSON lets stand inside
// a string (DEL, the C1 controls, the bidirectional and separator characters) as \u
// escapes, which mean the same to a JSON reader; every other byte as it is.
std::string TerminalJson(std::string_view json);

// Whether `stream` (standard output or standard error) is a terminal; asked once for each.
bool IsTerminal(std::FILE* stream);

// Writes `text` to `stream`: as TerminalText shows it where the stream is a terminal, as it
// is otherwise. Needs no memory of its own (a message about running out of memory is
// printed so). True when every byte was handed over.
bool PutShown(std::FILE* stream, std::string_view text);

// Writes the JSON text `json` to `stream`: as TerminalJson shows it where the stream is a
// terminal, as it is otherwise. True when every byte was handed over.
bool PutJson(std::FILE* stream, std::string_view json);

// `text` as `stream` is to be given it: TerminalText on a terminal, unchanged otherwise.
std::string ShownOn(std::FILE* stream, std::string_view text);

}  // namespace korvane::cli
