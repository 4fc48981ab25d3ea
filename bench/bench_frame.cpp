// The viewer's frame step, a single step onto the preloaded image and a full
// load of the same image, under the X server named by DISPLAY (SDL's x11
// driver). bench/run_frame_bench starts the servers and runs this for each
// size; by hand:
//   xvfb-run -a -s "-screen 0 3840x2160x24" build/bench/bench_frame
//
// On a server with one display it times DisplayModes 1, 2, 4 and 6 at the
// display's size, and the single step against the full load; on a server
// with two displays of one size, DisplayMode 8.
//
// FrameStep/...: one frame step with every text on (counter, rating with
// MinRating, file name, a long note), split into its stages; the counters
// give each stage's median milliseconds (*_ms) and its share of the
// frame's median (*_pct), and x_copy, the frame against one memcpy of the
// frame's bytes on one thread in the same run (copy_ms).
// PresentParts/...: the present stage taken apart into its SDL calls.
// SingleStep / FullLoad: from the key event (a Space pushed into SDL's queue)
// to the presented frame. Both carry frame_ms (one frame step) and
// rating_ms (one rating read through exiftool) measured between their runs,
// and x_goal = step_ms / (frame_ms + rating_ms); the goal is x_goal <= 1 for
// the single step, which trades the two pairs instead of copying pixels.
// Every figure is a median.
#include <benchmark/benchmark.h>
#include <omp.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_appdata.h"
#include "bench/bench_photo.h"
#include "common/globals.h"
#include "common/profile.h"
#include "pipeline/eye_surface.h"
#include "pipeline/pair_loader.h"
#include "platform/platform.h"
#include "tests/pipeline/mpo_builder.h"
#include "viewer/displays.h"
#include "viewer/frame.h"
#include "viewer/key_bindings.h"
#include "viewer/navigation.h"
#include "viewer/viewer_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The application data folder and the pictures of the step benchmarks, in a
// temporary folder removed at exit.
struct Workplace : benchphoto::ViewerAppData {
  std::string pics;
  Workplace() : ViewerAppData("veldra_frame_bench") {
    pics = dir + "/pics/";
    std::filesystem::create_directories(pics);
  }
  // Two MPO files of two 6000 x 4000 views each, as a 3D camera writes them.
  const std::vector<std::string>& mpo_files() {
    if (mpos.empty()) {
      benchphoto::write_photo(dir + "/l.jpg", 6000, 4000, 1);
      benchphoto::write_photo(dir + "/r.jpg", 6000, 4000, 2);
      const mpotest::BuiltMpo built = mpotest::build_mpo(benchphoto::read_all(dir + "/l.jpg"),
                                                         benchphoto::read_all(dir + "/r.jpg"));
      for (const char* name : {"DSCF0001.MPO", "DSCF0002.MPO"}) {
        mpos.push_back(pics + name);
        std::ofstream(mpos.back(), std::ios::binary)
            .write(built.bytes.data(), static_cast<std::streamsize>(built.bytes.size()));
      }
    }
    return mpos;
  }

 private:
  std::vector<std::string> mpos;
};

Workplace& workplace() {
  static Workplace w;
  return w;
}

// A grey-level pattern with alpha 0xFF, as the pair loader leaves its eye
// surfaces.
SDL_Surface* patterned_eye(int w, int h, unsigned seed) {
  SDL_Surface* s = pipeline::new_eye_surface(w, h);
  if (!s) return nullptr;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
    for (int x = 0; x < w; ++x) {
      const Uint32 v = (static_cast<Uint32>(x + y) * seed) & 0xFF;
      row[x] = 0xFF000000u | (v << 16) | (((v * 3) & 0xFF) << 8) | ((v * 7) & 0xFF);
    }
  }
  return s;
}

// A viewer with its windows on display 1 (and 2), set up as veldra_rating
// sets itself up, every overlay text on.
struct BenchViewer {
  Viewer v;
  BenchViewer(int mode, int subfolder, const std::vector<std::string>& paths) {
    ViewerSettings& s = v.settings;
    s.VerboseMode = 0;
    s.DisplayMode = mode;
    s.Subfolder = subfolder;
    s.StartwithImage = 1;
    s.AutoPlay = 0;
    s.MinRating = 0;
    s.Display_A = 1;
    s.Display_B = 2;
    s.FirstLineIndex = 1;
    s.PathofImages = workplace().pics;
    v.working_dir = platform::working_directory();
    v.exiftool = platform::find_exiftool(v.working_dir);
    setup_displays(v);

    ImageTable& t = v.table;
    t.n = static_cast<int>(paths.size());
    t.path.assign(t.n + 1, "");
    for (int i = 1; i <= t.n; ++i) t.path[i] = paths[i - 1];
    t.rating.assign(t.n + 1, -1);
    t.note.assign(t.n + 1,
                  std::string("Left camera slightly higher, check the horizon and the near branch on "
                              "the right edge before printing; retake if the wind allows it."));
    v.current_index = 1;

    LoopState& l = v.loop;
    l.counter_overlay = l.rating_overlay = l.name_overlay = 1;
    l.view_state = NoteText;
    l.MinRating = 3;
    l.rating_colour = kYellow;
    l.shown_rating = 4;
    l.move_distance = 0;
  }
  ~BenchViewer() {
    free_pair(v.current);
    free_pair(v.preload);
    release_displays(v.displays);
  }
  BenchViewer(const BenchViewer&) = delete;
  BenchViewer& operator=(const BenchViewer&) = delete;

  size_t frame_bytes() const {
    size_t bytes = 0;
    for (const ViewerWindow* w : {&v.displays.first, &v.displays.second})
      if (w->surface) bytes += static_cast<size_t>(w->surface->pitch) * w->surface->h;
    return bytes;
  }
};

// One memcpy of `bytes` on this thread, the floor of the present path.
double memcpy_ms(std::vector<char>& from, std::vector<char>& to) {
  const Clock::time_point start = Clock::now();
  std::memcpy(to.data(), from.data(), from.size());
  benchmark::ClobberMemory();
  return ms_since(start);
}

// The milliseconds of one stage over the runs; its median is the figure
// least disturbed by whatever else runs on the machine.
struct Stage {
  const char* name;
  std::vector<double> runs;
  explicit Stage(const char* stage_name) : name(stage_name) {}
  double median() const {
    std::vector<double> sorted = runs;
    if (sorted.empty()) return 0;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

// Each stage's median and its share of the frame's median; the shares of
// the stages' medians need not add up to exactly 100.
void report(benchmark::State& state, const Stage& frame, const std::vector<const Stage*>& stages) {
  const double whole = frame.median();
  state.counters[std::string(frame.name) + "_ms"] = whole;
  for (const Stage* s : stages) {
    state.counters[std::string(s->name) + "_ms"] = s->median();
    state.counters[std::string(s->name) + "_pct"] = whole > 0 ? 100.0 * s->median() / whole : 0;
  }
}

void frame_stages(benchmark::State& state, int mode) {
  // Synthetic eye surfaces: the frame step does not care where they came from.
  BenchViewer b(mode, 0, {"/shoot/zl/DSCF0001_zl.jpg"});
  Viewer& v = b.v;
  const int w = v.displays.view_width, h = v.displays.view_height;
  v.current.left = patterned_eye(w, h, 3);
  v.current.right = patterned_eye(w, h, 5);
  std::vector<char> from(b.frame_bytes(), 1), to(b.frame_bytes(), 0);

  frame_step(v);  // warm the team and the font cache
  Stage frame{"frame"}, texts{"texts"}, compose{"compose"}, overlays{"draw"}, mirror{"mirror"},
      present{"present"}, copy{"copy"};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point t = start;
    double texts_ms = 0;
    auto lap = [&t](Stage& stage) {
      const Clock::time_point now = Clock::now();
      stage.runs.push_back(std::chrono::duration<double, std::milli>(now - t).count());
      t = now;
    };
    {
      v.table.rating[v.current_index] = static_cast<signed char>(v.loop.shown_rating);
      Overlays o;
      render_overlays(v, o);
      texts_ms = ms_since(t);
      t = Clock::now();
      compose_frame(v);
      lap(compose);
      draw_overlays(v, o);
      lap(overlays);
      mirror_right_picture(v);
      lap(mirror);
      present_windows(v);
      lap(present);
    }
    // The text surfaces are released at the end of the step.
    texts.runs.push_back(texts_ms + ms_since(t));
    const double ms = ms_since(start);
    frame.runs.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
    copy.runs.push_back(memcpy_ms(from, to));
  }
  report(state, frame, {&texts, &compose, &overlays, &mirror, &present});
  state.counters["copy_ms"] = copy.median();
  state.counters["x_copy"] = frame.median() / copy.median();
  state.counters["threads"] = omp_get_max_threads();
}

// The present stage call by call, on every window: copy to the window's
// surface (flushed, as SDL otherwise queues it until the present), present
// to the X server. The frame is composed in the texture's own memory, which
// is handed back for the copy and taken again after it.
void present_parts(benchmark::State& state, int mode) {
  BenchViewer b(mode, 0, {"/shoot/DSCF0001.MPO"});
  Viewer& v = b.v;
  frame_step(v);
  std::vector<ViewerWindow*> windows{&v.displays.first};
  if (v.displays.second.window) windows.push_back(&v.displays.second);
  Stage all{"present"}, copy{"render_copy"}, show{"render_present"};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    double copy_ms = 0;
    for (ViewerWindow* w : windows) {
      SDL_UnlockTexture(w->texture);
      const Clock::time_point t = Clock::now();
      SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
      SDL_RenderFlush(w->renderer);
      copy_ms += ms_since(t);
    }
    const Clock::time_point t = Clock::now();
    for (ViewerWindow* w : windows) {
      SDL_RenderPresent(w->renderer);
      SDL_ShowWindow(w->window);
    }
    show.runs.push_back(ms_since(t));
    for (ViewerWindow* w : windows) SDL_LockTexture(w->texture, nullptr, &w->pixels, &w->pitch);
    copy.runs.push_back(copy_ms);
    const double ms = ms_since(start);
    all.runs.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  report(state, all, {&copy, &show});
}

// From a Space in SDL's queue to the presented frame of image 2, with the
// preload pair holding image 2 (single step) or not (full load), as the
// event loop's pass runs it after its 10 ms wait.
void step(benchmark::State& state, bool single) {
  const std::vector<std::string>& files = workplace().mpo_files();
  BenchViewer b(Anaglyph, 5, files);
  Viewer& v = b.v;
  LoopState& s = v.loop;
  s.MinRating = 0;
  s.rating_colour = kWhite;
  load_start_image(v);
  frame_step(v);
  preload_next(v);  // the preload pair now holds image 2

  Stage total{"step"}, frame{"frame"}, rating{"rating"};
  for (auto _ : state) {
    v.current_index = 1;
    s.move_distance = 0;
    s.shown_before = 1;
    if (!single) s.preloaded_index = 0;
    Command_Flag = 0;
    Next_OK = PreloadReady;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&key);

    const Clock::time_point start = Clock::now();
    SDL_Event event;
    while (SDL_PollEvent(&event))
      if (event.type == SDL_KEYDOWN) handle_key(v, event.key.keysym.sym, event.key.keysym.mod);
    if (s.move_distance != 0) process_move(v);
    frame_step(v);
    const double ms = ms_since(start);
    if (v.current_index != 2) state.SkipWithError("the step did not reach image 2");
    state.SetIterationTime(ms / 1000.0);
    total.runs.push_back(ms);

    // The goal's parts, measured between the runs under the same load.
    Clock::time_point t = Clock::now();
    frame_step(v);
    frame.runs.push_back(ms_since(t));
    t = Clock::now();
    benchmark::DoNotOptimize(read_image_rating(v, 2));
    rating.runs.push_back(ms_since(t));
    if (single) {
      // Back to the start: image 1 shown, image 2 in the preload pair.
      std::swap(v.current, v.preload);
      s.preloaded_index = 2;
    }
  }
  if (!single) s.preloaded_index = 2;
  state.counters["step_ms"] = total.median();
  state.counters["frame_ms"] = frame.median();
  state.counters["rating_ms"] = rating.median();
  state.counters["x_goal"] = total.median() / (frame.median() + rating.median());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "x11", 0);
  set_program_profile(&viewer_profile);
  pair_loader_init();
  workplace();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    std::fprintf(stderr, "bench_frame: no X server: %s\n", SDL_GetError());
    return 1;
  }
  const int displays = SDL_GetNumVideoDisplays();
  SDL_Rect one{}, two{};
  SDL_GetDisplayBounds(0, &one);
  if (displays >= 2) SDL_GetDisplayBounds(1, &two);
  SDL_Quit();

  const std::string size = std::to_string(one.w) + "x" + std::to_string(one.h);
  auto add = [&](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark((name + "/" + size).c_str(), fn)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  std::vector<int> modes;
  if (displays == 1) modes = {Anaglyph, Interlaced, TabHalfHeight, SideBySideMirrored};
  if (displays >= 2 && one.w == two.w && one.h == two.h) modes = {TwoDisplaysMirrored};
  for (int mode : modes) {
    const std::string tag = "/DisplayMode:" + std::to_string(mode);
    add("FrameStep" + tag, [mode](benchmark::State& s) { frame_stages(s, mode); });
    add("PresentParts" + tag, [mode](benchmark::State& s) { present_parts(s, mode); });
  }
  if (displays == 1) {
    const std::string name[] = {"SingleStep/" + size, "FullLoad/" + size};
    for (int i = 0; i < 2; ++i)
      benchmark::RegisterBenchmark(name[i].c_str(), [i](benchmark::State& s) { step(s, i == 0); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(i == 0 ? 20 : 6);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
