// One frame of the game in progress on the sample game's office, with the
// player walking back and forth between two points of the floor (the
// application's frame: timers, input, animations, the game's update with its
// script's "Update", the panels, the scene, and the whole drawing with the
// character's shadow), against the same scene with the same walk drawn by
// the engine alone (animations, the scene's models and the background layer,
// no game, no script, no panels). The goal is 2 ms of engine time per frame.
// Game time runs on a clock of its own: 1/60 s per frame.
//
// And the change of scene a player meets first, the office to the quay
// through the door, as the game makes it: the request (the capture of the
// scene being left for the fade), then the application's frame that loads
// the quay (the scene's scripts and their "OnEnter", which starts the quay's
// sounds and its film, the geometry, the painted background and its states,
// every GUI of the scene and the game's own) and draws its first frame, the
// GL finished. The film plays on the first visit only: each change here is
// a first visit. Timed by the wall clock, since part of the work runs on
// other threads (the pictures' decoding, Mesa's rasterising). The goal is
// 0.1 s.

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "bench/support/KaBenchGLContext.h"
#include "engine/base/KaLargeBlocks.h"
#include "engine/core/KaIClock.h"
#include "engine/core/KaObject.h"
#include "engine/core/KaTimer.h"
#include "engine/graphics/KaCamera.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/input/KaInputMgr.h"
#include "engine/scene/KaAnimation.h"
#include "engine/scene/KaTiledSurface.h"
#include "game/application/Application.h"
#include "game/characters/Character.h"
#include "game/inventory/Cellphone.h"
#include "game/inventory/Inventory.h"

namespace {

class FrameClock : public KaIClock {
public:
    unsigned long long microseconds() override { return mFrames * 1000000ULL / 60ULL; }
    void step() { ++mFrames; }

private:
    unsigned long long mFrames = 60;
};

// The application, created once for both benchmarks, in a game on the first
// scene with the clerk's greeting taken as heard.
struct GameSetup {
    GameSetup() : context(512)
    {
        // The program's own allocation policy: its loads pay for fresh
        // pages, which the C library's default would mostly spare them.
        KaLargeBlocks::keepOutOfTheHeap();
        if (!context.valid() || chdir(KA_RESOURCES_DIR) != 0)
            return;
        setenv("ALSOFT_DRIVERS", "null", 1);
        // The game's saves (the quay's entry keeps one) go to a folder of
        // the benchmark's own, not the player's.
        char folder[] = "/tmp/ka_bench_XXXXXX";
        if (mkdtemp(folder))
            setenv("XDG_DATA_HOME", folder, 1);
        KaTimer::setClock(&clock);
        inputMgr.get()->setClock(&clock);
        mainWindow.get()->setSize(KaVector3f32(512, 384, 100));
        application.get()->create();
        // As a player gets there: the splashes ended, the main menu left
        // for a new game. Left running, the splashes' timer would open the
        // main menu over the game a few frames in.
        application.get()->splashScreens().onQuitSplash();
        application.get()->mainMenu().leave();
        application.get()->startGame(true, EApplicationDifficultyDefault);
        application.get()->game().luaContext().setGlobal("metAnsel", true);
        for (int i = 0; i < 60; ++i)
            frame();
        ready = application.get()->game().scene3D().player() != nullptr;
    }
    void frame()
    {
        clock.step();
        application.get()->run();
    }
    // A walk to the other end of the floor whenever the player stands.
    void keepWalking()
    {
        Game& game = application.get()->game();
        Character* player = game.scene3D().player();
        if (!game.playerArrived() || player->isRunning())
            return;
        static const KaVector3f32 ends[2] = { KaVector3f32(-100, 0, 150), KaVector3f32(120, 0, 280) };
        const KaVector3f32 target = ends[next++ % 2];
        const KaVector2f32 pixel = game.scene3D().currentCamera()->projectPoint(target);
        inputMgr.get()->setMouseRawPosition(KaVector2s32(static_cast<int>(pixel.x), static_cast<int>(pixel.y)), 0);
        game.onMouseClick(0);
    }

    // Frames until the game stands in the scene, no change pending and no
    // fade running; false when it does not within 10 s of game time.
    bool settleIn(const char* scene)
    {
        Game& game = application.get()->game();
        for (int i = 0; i < 600; ++i) {
            if (game.scene() == scene && !game.warpPending() && !application.get()->isFading())
                return true;
            frame();
        }
        return false;
    }

    KaBenchGLContext context;
    FrameClock clock;
    bool ready = false;
    unsigned int next = 0;
};

double processCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

GameSetup& setup()
{
    static GameSetup instance;
    return instance;
}

void BM_GameFrameWalking(benchmark::State& state)
{
    GameSetup& game = setup();
    if (!game.ready) {
        state.SkipWithError("no GL context, no Resources folder or no player");
        return;
    }
    const double processStart = processCpuMilliseconds();
    for (auto _ : state) {
        game.keepWalking();
        game.frame();
        // The software rasteriser works when the frame is flushed: wait for it.
        glFinish();
    }
    // The rasterising threads' time too, which the benchmark's own CPU
    // figure (this thread's) leaves out.
    state.counters["process_cpu_ms"] = benchmark::Counter(
        (processCpuMilliseconds() - processStart) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GameFrameWalking)->Unit(benchmark::kMillisecond);

void BM_EngineSceneFrameWalking(benchmark::State& state)
{
    GameSetup& game = setup();
    if (!game.ready) {
        state.SkipWithError("no GL context, no Resources folder or no player");
        return;
    }
    InGameScene& scene = application.get()->game().scene3D();
    KaRenderer* kaRenderer = renderer.get();
    for (auto _ : state) {
        game.keepWalking();
        game.clock.step();
        KaTimer::updateAll();
        KaAnimation::updateAll();
        scene.KaScene::update();
        kaRenderer->reset();
        mainWindow.get()->camera()->apply();
        application.get()->layoutBack().draw();
        mainWindow.get()->camera()->restore();
        kaRenderer->loadIdentityMatrix();
        kaRenderer->renderTransparentMeshes();
        kaRenderer->clearBuffer(256);
        scene.KaScene::draw();
        kaRenderer->renderTransparentMeshes();
        glFinish();
    }
}
BENCHMARK(BM_EngineSceneFrameWalking)->Unit(benchmark::kMillisecond);

void BM_SceneChange(benchmark::State& state)
{
    GameSetup& setup = ::setup();
    if (!setup.ready) {
        state.SkipWithError("no GL context, no Resources folder or no player");
        return;
    }
    Game& game = application.get()->game();
    for (auto _ : state) {
        state.PauseTiming();
        if (game.scene() != "01010") {
            // The film is left as a player leaves it, skipped.
            if (game.isMoviePlaying())
                game.onSkipVideoButtonValidated();
            game.changeWarp("01", "01010", false);
        }
        const bool inOffice = setup.settleIn("01010");
        game.luaContext().setGlobal("quayFilmSeen", false);
        state.ResumeTiming();
        if (!inOffice) {
            state.SkipWithError("the office did not load");
            break;
        }
        game.changeWarp("01", "01020", false);
        setup.frame();
        glFinish();
        if (game.scene() != "01020" || game.warpPending()) {
            state.SkipWithError("the quay did not load");
            break;
        }
    }
    // Back in the office, as the other benchmarks want it (untimed after the
    // loop).
    if (game.isMoviePlaying())
        game.onSkipVideoButtonValidated();
    game.changeWarp("01", "01010", false);
    setup.settleIn("01010");
}
BENCHMARK(BM_SceneChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame in which the player opens the phone (a click in the satchel):
// its panel made visible, then the application's frame that draws it, the
// GL finished. Arg 0: the phone's pictures loaded afresh (as its GUI loads
// them) before each opening, so that they are met for the first time; arg
// 1: opened again, its pictures already made. The difference is what a
// first opening pays.
void BM_PhoneShown(benchmark::State& state)
{
    GameSetup& setup = ::setup();
    if (!setup.ready) {
        state.SkipWithError("no GL context, no Resources folder or no player");
        return;
    }
    Inventory& inventory = application.get()->game().inventory();
    const bool fresh = state.range(0) == 0;
    if (!fresh) {
        inventory.onVisibleCellphone();
        setup.frame();
    }
    for (auto _ : state) {
        state.PauseTiming();
        inventory.cellphone()->setVisible(false);
        setup.frame();
        if (fresh) {
            // Every picture of the phone let go, then loaded again as its
            // GUI loads them.
            const KaMap<KaString, KaSpriteLayout*>& sprites = inventory.cellphone()->gui().spriteLayouts();
            std::vector<KaPath> paths;
            for (auto it = sprites.firstElement(); it != sprites.end(); ++it) {
                paths.push_back(it->value->surface().path());
                it->value->unload();
            }
            size_t i = 0;
            for (auto it = sprites.firstElement(); it != sprites.end(); ++it, ++i)
                if (paths[i].length() > 0)
                    it->value->load(paths[i]);
        }
        glFinish();
        state.ResumeTiming();
        inventory.onVisibleCellphone();
        setup.frame();
        glFinish();
    }
    inventory.cellphone()->setVisible(false);
    setup.frame();
}
BENCHMARK(BM_PhoneShown)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
