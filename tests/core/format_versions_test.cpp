// The table of format versions (extract/common/format_versions.h) against what reads it and
// what must agree with it: each row's layout reads a project of its version to the last byte
// through the walk and through the section readers; a version without a row is refused by
// the header check in both modes and, reaching the walk or the section readers anyway, is
// refused there before anything is read or written; the help texts, the manual pages, the
// package's type file, desktop entries, completion and check list name what the table holds.
#include "common/format_versions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gm6_fixture.h"
#include "common/name_text.h"
#include "reading/header_check.h"
#include "reading/project_reader.h"
#include "recording_window.h"
#include "run/project_walk.h"
#include "common/texts.h"
#include "section_recorder.h"
#include "sections/sections.h"
#include "sections/whole_project.h"

#include "failure_kind.h"

namespace korvane {
namespace {

using fixture::Bytes;
using fixture::ByteWriter;

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs of white space (line breaks, a manual page's tabs) as one space.
std::string OneSpaced(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

// What `program --help` prints on standard output.
std::string HelpOf(const std::string& program) {
  const std::string command = "'" + program + "' --help";
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << program;
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << program;
  return text;
}

std::string Of(std::string_view text) { return std::string(text); }

// A project file of `version` with the sections of a small game after the backgrounds.
Bytes ProjectOf(std::int32_t version) {
  fixture::Project p = fixture::CompleteProject(version);
  p.sections = fixture::CompleteSections(version);
  return fixture::Serialize(p);
}

Bytes HeaderOnly(std::int32_t version) {
  return ByteWriter().Int32(kProjectSignature).Int32(version).Filler(64).bytes();
}

class FormatVersionRow : public ::testing::TestWithParam<FormatVersion> {
 protected:
  fixture::TempDir dir_;
};

std::string RowName(const ::testing::TestParamInfo<FormatVersion>& info) {
  return "v" + std::to_string(info.param.version);
}

// The section readers and the media walk chosen by the row read the file to its last byte.
TEST_P(FormatVersionRow, ItsLayoutReadsAProjectOfItsVersionToTheLastByte) {
  const FormatVersion& row = GetParam();
  const Bytes bytes = ProjectOf(row.version);
  const std::string path = dir_ / ("gra." + Of(row.extension));
  fixture::WriteFile(path, bytes);
  fixture::SectionRecorder recorder;
  const sections::ProjectEnd end = sections::ReadWholeProject(path, recorder);
  EXPECT_EQ(end.version, row.version);
  EXPECT_EQ(end.end, static_cast<std::int64_t>(bytes.size()));
  EXPECT_TRUE(recorder.damaged.empty());
}

// The walk (media, then with --everything the sections) reaches the file's end and is
// accepted by the header check under --all-versions, and without it only for the default.
TEST_P(FormatVersionRow, TheRunReadsItUnderTheOptionAndTheDefaultRowWithout) {
  const FormatVersion& row = GetParam();
  const std::string name = "gra." + Of(row.extension);
  fixture::WriteFile(dir_ / name, ProjectOf(row.version));
  EXPECT_EQ(InspectProjectHeader(dir_ / name, AcceptedVersions::All).outcome, HeaderCheck::Valid);
  EXPECT_EQ(InspectProjectHeader(dir_ / name, AcceptedVersions::Gm6Only).outcome,
            row.by_default ? HeaderCheck::Valid : HeaderCheck::UnsupportedVersion);
  fixture::RecordingWindow window(dir_ / name, dir_.path());
  RunOptions options;
  options.accepted = AcceptedVersions::All;
  options.everything = true;
  const WalkReport report = ExtractResources(window, options);
  EXPECT_EQ(report.end, WalkEnd::Completed) << report.stop_reason;
  EXPECT_GT(report.written, 0);
  const std::vector<std::string> log = window.LogLines();
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find(texts::kLineBytesLeftBefore) != std::string::npos;
  }));
  EXPECT_EQ(NameEncodingOf(row.version), row.names);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, FormatVersionRow, ::testing::ValuesIn(kFormatVersions),
                         RowName);

TEST(FormatVersions, OneRowPerVersionOneDefaultAndTheFixtureBuildsEveryRow) {
  std::vector<std::int32_t> versions;
  for (const FormatVersion& row : kFormatVersions) versions.push_back(row.version);
  EXPECT_TRUE(std::is_sorted(versions.begin(), versions.end()));
  EXPECT_EQ(std::adjacent_find(versions.begin(), versions.end()), versions.end());
  EXPECT_EQ(versions, std::vector<std::int32_t>(std::begin(fixture::kAllVersions),
                                                std::end(fixture::kAllVersions)));
  EXPECT_EQ(std::count_if(std::begin(kFormatVersions), std::end(kFormatVersions),
                          [](const FormatVersion& row) { return row.by_default; }),
            1);
  EXPECT_EQ(DefaultVersion().version, kProjectVersion);
  for (const FormatVersion& row : kFormatVersions) {
    EXPECT_EQ(FindVersion(row.version), &row);
    EXPECT_EQ(&RequireVersion(row.version), &row);
  }
}

constexpr std::int32_t kWithoutRow[] = {0, 520, 599, 601, 700, 702, 820, -1, INT_MAX, INT_MIN};

// Refused by the header check with the status text and cause it always gave, in both modes.
TEST(FormatVersions, AVersionWithoutARowIsRefusedByTheHeaderCheckInBothModes) {
  fixture::TempDir dir;
  for (const std::int32_t version : kWithoutRow) {
    EXPECT_EQ(FindVersion(version), nullptr) << version;
    EXPECT_EQ(fixture::FailureKindOf([&] { RequireVersion(version); }),
              WalkFailureKind::UnknownVersion)
        << version;
    fixture::WriteFile(dir / "gra.gm6", HeaderOnly(version));
    for (const AcceptedVersions accepted : {AcceptedVersions::Gm6Only, AcceptedVersions::All}) {
      EXPECT_FALSE(IsAcceptedVersion(version, accepted)) << version;
      fixture::RecordingWindow window(dir / "gra.gm6", dir.path());
      const HeaderReport report = CheckProjectHeaderReport(window, dir / "gra.gm6", accepted);
      EXPECT_EQ(report.outcome, HeaderCheck::UnsupportedVersion) << version;
      EXPECT_EQ(report.cause, "version " + std::to_string(version));
      EXPECT_EQ(window.operations,
                std::vector<std::string>{"status " + std::string(texts::kUnsupportedVersion)});
    }
  }
}

// A file whose version changed after the header check: the walk refuses it right after the
// version, never reading it in a layout of another version, and writes nothing; the
// section readers refuse it too.
TEST(FormatVersions, AVersionWithoutARowReachingTheWalkIsRefusedBeforeAnythingIsRead) {
  for (const std::int32_t version : kWithoutRow) {
    fixture::TempDir dir;
    // A whole 6.x project under the unknown version: read as 6.x it would give files.
    Bytes bytes = ProjectOf(600);
    const Bytes header = HeaderOnly(version);
    std::copy(header.begin() + 4, header.begin() + 8, bytes.begin() + 4);
    fixture::WriteFile(dir / "gra.gm6", bytes);
    fixture::RecordingWindow window(dir / "gra.gm6", dir.path());
    RunOptions options;
    options.accepted = AcceptedVersions::All;
    options.everything = true;
    const WalkReport report = ExtractResources(window, options);
    EXPECT_EQ(report.end, WalkEnd::CutShort) << version;
    EXPECT_EQ(report.stop_reason, "stopped at byte 4 of " + std::to_string(bytes.size()) +
                                      ": unknown format version " + std::to_string(version));
    EXPECT_EQ(report.written, 0);
    EXPECT_TRUE(window.LogLines().empty()) << window.LogLines().front();
    EXPECT_TRUE(fixture::FilesBelow(dir / "gra.gm6_(zasoby)").empty());

    fixture::SectionRecorder recorder;
    FileReader in(dir / "gra.gm6");
    EXPECT_EQ(fixture::FailureKindOf([&] {
                sections::ReadSectionsAfterWalk(dir / "gra.gm6", in, version, recorder);
              }),
              WalkFailureKind::UnknownVersion);
    EXPECT_EQ(in.Position(), 0);
  }
}

// --- What is text elsewhere agrees with the table ------------------------------------------

// Both programs' --help list the table's other versions, broken into lines no wider than
// the rest of their text.
TEST(FormatVersions, HelpTextsListTheOtherVersionsOfTheTable) {
  EXPECT_EQ(OtherVersionsText(), "5.0, 5.1 and 5.3 (.gmd), 7.0 and 8.0 (.gmk), 8.1 (.gm81)");
  EXPECT_EQ(ExtensionPatterns(), "*.gm6;*.gmd;*.gmk;*.gm81");
  const std::string listed = "of the project format: " + OtherVersionsText();
  struct Program {
    std::string path;
    std::size_t width;
  };
  std::vector<Program> programs{{KORVANE_CLI_PATH, 80}};
#ifdef KORVANE_APP_PATH
  programs.push_back({KORVANE_APP_PATH, 82});
#endif
  for (const Program& program : programs) {
    const std::string help = HelpOf(program.path);
    EXPECT_NE(OneSpaced(help).find(listed), std::string::npos) << help;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), program.width) << program.path << ": " << line;
    }
  }
}

// The JSON Schemas of manifest.json and of the --everything files allow exactly the
// versions of the table (and the manifest null, for a walk that stopped before it).
TEST(FormatVersions, TheSchemasAllowTheVersionsOfTheTable) {
  std::vector<nlohmann::json> versions;
  for (const FormatVersion& row : kFormatVersions) versions.emplace_back(row.version);
  const nlohmann::json everything = nlohmann::json::parse(SourceFile("docs/everything.schema.json"));
  EXPECT_EQ(everything["properties"]["format_version"]["enum"], nlohmann::json(versions));
  versions.emplace_back(nullptr);
  const nlohmann::json manifest = nlohmann::json::parse(SourceFile("docs/manifest.schema.json"));
  EXPECT_EQ(manifest["properties"]["format_version"]["enum"], nlohmann::json(versions));
}

// The manual pages name every version and its extension.
TEST(FormatVersions, ManualPagesNameEveryVersionAndItsExtension) {
  for (const char* page : {"packaging/man/korvane.1.scd", "packaging/man/korvane-cli.1.scd"}) {
    const std::string text = SourceFile(page);
    for (const FormatVersion& row : kFormatVersions) {
      EXPECT_NE(text.find(std::to_string(row.version)), std::string::npos) << page << row.version;
      EXPECT_NE(text.find("." + Of(row.extension)), std::string::npos) << page << row.version;
    }
  }
}

// The type file: one type per MIME type of the table, matched by exactly its rows' versions
// and globbed by its rows' extension.
TEST(FormatVersions, TheMimeFileTypesEveryRowAndNothingElse) {
  std::map<std::string, std::set<std::int32_t>> versions_of;
  std::map<std::string, std::set<std::string>> globs_of;
  for (const FormatVersion& row : kFormatVersions) {
    versions_of[Of(row.mime_type)].insert(row.version);
    globs_of[Of(row.mime_type)].insert("*." + Of(row.extension));
  }
  const std::string xml = SourceFile("packaging/korvane-mime.xml");
  std::map<std::string, std::set<std::int32_t>> file_versions;
  std::map<std::string, std::set<std::string>> file_globs;
  const std::regex type(R"re(<mime-type type="([^"]+)">([\s\S]*?)</mime-type>)re");
  const std::regex version(R"re(offset="4" value="(-?[0-9]+)")re");
  const std::regex glob(R"re(<glob pattern="([^"]+)"/>)re");
  for (auto t = std::sregex_iterator(xml.begin(), xml.end(), type); t != std::sregex_iterator();
       ++t) {
    const std::string body = (*t)[2];
    auto& v = file_versions[(*t)[1]];
    for (auto m = std::sregex_iterator(body.begin(), body.end(), version);
         m != std::sregex_iterator(); ++m) {
      v.insert(std::stoi((*m)[1]));
    }
    auto& g = file_globs[(*t)[1]];
    for (auto m = std::sregex_iterator(body.begin(), body.end(), glob);
         m != std::sregex_iterator(); ++m) {
      g.insert((*m)[1]);
    }
  }
  EXPECT_EQ(file_versions, versions_of);
  EXPECT_EQ(file_globs, globs_of);
}

// korvane.desktop opens the default version's type, korvane-all-versions.desktop the others.
TEST(FormatVersions, DesktopEntriesOfferTheTypesOfTheirVersions) {
  std::string all;
  for (const FormatVersion& row : kFormatVersions) {
    if (row.by_default) continue;
    const std::string type = Of(row.mime_type) + ";";
    if (all.find(type) == std::string::npos) all += type;
  }
  EXPECT_NE(SourceFile("packaging/korvane.desktop")
                .find("\nMimeType=" + Of(DefaultVersion().mime_type) + ";\n"),
            std::string::npos);
  EXPECT_NE(SourceFile("packaging/korvane-all-versions.desktop").find("\nMimeType=" + all + "\n"),
            std::string::npos);
}

// Completion offers every extension; the package check types a file of every row.
TEST(FormatVersions, CompletionAndThePackageCheckListEveryRow) {
  std::string rows;
  for (const FormatVersion& row : kFormatVersions) {
    rows += std::to_string(row.version) + ":" + Of(row.extension) + " ";
  }
  // The extensions in the order of the window's filter, the default version's first.
  std::string zsh = "*.(#i)(";
  std::string bash = "'!*.@(";
  std::stringstream patterns(ExtensionPatterns());
  for (std::string pattern; std::getline(patterns, pattern, ';');) {
    const std::string extension = pattern.substr(2);
    zsh += extension + "|";
    for (const char c : extension) {
      bash += std::isalpha(static_cast<unsigned char>(c))
                  ? std::string("[") + c + static_cast<char>(std::toupper(c)) + "]"
                  : std::string(1, c);
    }
    bash += "|";
  }
  zsh.back() = ')';
  bash.back() = ')';
  EXPECT_NE(SourceFile("packaging/completion/_korvane-cli").find(zsh), std::string::npos) << zsh;
  EXPECT_NE(SourceFile("packaging/completion/korvane.bash").find(bash), std::string::npos)
      << bash;
  EXPECT_NE(SourceFile("packaging/check-package").find("for row in " + rows + "520:none 601:none;"),
            std::string::npos)
      << rows;
}

}  // namespace
}  // namespace korvane
