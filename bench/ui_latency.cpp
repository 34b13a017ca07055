// korvane_ui_latency: measures how long the UI thread keeps events waiting while the window
// extracts a large project. A precise 5 ms timer runs on the UI thread during the run; each
// tick's lateness (how much later than due it fired) is the time the UI thread spent
// without turning to its event queue. Prints the run's size and the lateness percentiles.
//
//   korvane_ui_latency [SPRITES SUBIMAGES PAYLOAD_BYTES]   default 2000 5 16384
//   korvane_ui_latency --write-project PATH [SPRITES SUBIMAGES PAYLOAD_BYTES]
//   korvane_ui_latency --project PATH     a project made elsewhere (say, bench/run's many-small)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gui_test_support.h"
#include "program_resources.h"

using namespace korvane;
namespace fx = korvane::fixture;

namespace {

fx::Project LargeProject(int sprites, int subimages, int payload_bytes) {
  fx::Project project = fx::CompleteProject();
  project.sprites.clear();
  unsigned seed = 12345;
  for (int s = 0; s < sprites; ++s) {
    fx::Sprite sprite{true, "spr_" + std::to_string(s), {}, {}};
    for (int i = 0; i < subimages; ++i) {
      // Runs of equal bytes with noise between them: compresses about as a sprite does.
      std::string payload(std::size_t(payload_bytes), '\0');
      for (std::size_t b = 0; b < payload.size(); ++b) {
        seed = seed * 1103515245u + 12345u;
        payload[b] = (b / 64) % 3 == 0 ? char(seed >> 24) : char(s + i);
      }
      sprite.subimages.push_back(fx::Block::Zlib(payload));
    }
    project.sprites.push_back(std::move(sprite));
  }
  return project;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p / 100.0 * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  std::string write_to;
  std::string given_project;
  int arg = 1;
  if (argc > 2 && std::strcmp(argv[1], "--write-project") == 0) {
    write_to = argv[2];
    arg = 3;
  } else if (argc > 2 && std::strcmp(argv[1], "--project") == 0) {
    given_project = argv[2];
    arg = 3;
  }
  const int sprites = argc > arg ? std::atoi(argv[arg]) : 2000;
  const int subimages = argc > arg + 1 ? std::atoi(argv[arg + 1]) : 5;
  const int payload = argc > arg + 2 ? std::atoi(argv[arg + 2]) : 16384;
  const fx::Project project =
      given_project.empty() ? LargeProject(sprites, subimages, payload) : fx::Project{};
  if (!write_to.empty()) {
    fx::WriteFile(write_to, fx::Serialize(project));
    return 0;
  }

  QApplication application(argc, argv);
  InstallWindowFonts();
  fx::TempDir temp;
  const std::string path =
      given_project.empty() ? gui_test::WriteProject(temp, "duzy.gm6", project) : given_project;
  const std::string output = temp / "wyniki";
  std::filesystem::create_directory(output);

  gui_test::WindowUnderTest form;
  form->show();
  if (!gui_test::MakeReady(form, path, output)) return 1;

  std::vector<double> lateness_ms;
  QElapsedTimer clock;
  qint64 last = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    lateness_ms.push_back(std::max(0.0, double(now - last) / 1e6 - 5.0));
    last = now;
  });

  QElapsedTimer run_clock;
  run_clock.start();
  clock.start();
  probe.start();
  form->BExtract->click();
  gui_test::WaitUntil([&] { return !form->IsRunning(); });
  probe.stop();
  const double run_ms = double(run_clock.nsecsElapsed()) / 1e6;

  std::printf("platform %s; project %.1f MB, %d log lines; run %.0f ms\n",
              qPrintable(QGuiApplication::platformName()),
              double(std::filesystem::file_size(path)) / 1e6, form->Logwin->LineCount(), run_ms);
  std::printf("UI event latency over %zu ticks: median %.2f ms, 99th percentile %.2f ms, "
              "99.9th %.2f ms, max %.2f ms\n",
              lateness_ms.size(), Percentile(lateness_ms, 50), Percentile(lateness_ms, 99),
              Percentile(lateness_ms, 99.9), Percentile(lateness_ms, 100));
  std::printf("status: %s\n", qPrintable(form->Log->text()));
  return 0;
}
