// Rendering speed: a full frame of the test sky for each video kind, plain and smoothed,
// and one redraw of the window (SDL's dummy video driver, software renderer).
#include "display/status_blocks.h"
#include "platform/sdl_frontend.h"
#include "tests/unit/display_sky_fixture.h"
#include "tests/unit/display_test_support.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace display_test;

struct BenchKind {
    const char* name;
    int16_t card;
    int16_t color_display;
};

constexpr BenchKind KINDS[] = {
    {"vga16", 1, 0},          {"ega", 2, 0},      {"cga_colour", 3, 0},
    {"cga_two_colour", 3, 1}, {"hercules", 4, 1}, {"vga256", 5, 0},
};

void prepare(const BenchKind& kind, int16_t smoothing) {
    reset_program_state();
    make_sky_image(ImageBuffer);
    enter_card(kind.card, kind.color_display);
    app.app_state = Display;
    view_options.auto_contrast = 1;
    view_options.smoothing = smoothing;
}

void BM_RenderImage(benchmark::State& state) {
    const BenchKind& kind = KINDS[state.range(0)];
    prepare(kind, static_cast<int16_t>(state.range(1)));
    state.SetLabel(std::string(kind.name) + (state.range(1) != 0 ? " smoothed" : ""));
    for (auto _ : state) {
        render_image();
        benchmark::DoNotOptimize(graphics.pixels[100][300]);
    }
}
BENCHMARK(BM_RenderImage)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Row by row, as when no render buffer could be allocated (and as focus mode draws).
void BM_RenderImageRowByRow(benchmark::State& state) {
    const BenchKind& kind = KINDS[state.range(0)];
    prepare(kind, 0);
    render_buffer = nullptr;
    state.SetLabel(kind.name);
    for (auto _ : state) {
        render_image();
        benchmark::DoNotOptimize(graphics.pixels[100][300]);
    }
}
BENCHMARK(BM_RenderImageRowByRow)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_WindowFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const bool graphics_screen = state.range(0) != 0;
    if (graphics_screen) {
        prepare(KINDS[0], 0);
        render_image();
    } else {
        reset_program_state();
        con_puts("The text screen, drawn with the 8 x 16 font");
    }
    if (!sdl_front_end.open()) {
        state.SkipWithError("no SDL video driver");
        return;
    }
    frontend_install(&sdl_front_end);
    state.SetLabel(graphics_screen ? "640 x 350 graphics" : "80 x 25 text");
    for (auto _ : state) {
        if (graphics_screen) {
            gr_touch();
        } else {
            ++text_screen.generation;
        }
        frontend_present();
    }
    sdl_front_end.close();
    frontend_install(nullptr);
}
BENCHMARK(BM_WindowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
