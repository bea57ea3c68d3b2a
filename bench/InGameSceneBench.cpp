// The engine's part of a scene change of the sample game, from its files to
// the first frame that can be drawn: blockers, act zones, lights, the zone's
// geometry file (its walkable zones with their path grids), the background
// and interaction GUIs with the painted pictures, the camera; then one frame
// drawn. Only part of what the game pays: GameBench's BM_SceneChange makes
// the change as the game does (the fade's capture, the scene's scripts, its
// sounds and film, the game's GUIs, the pictures decoded ahead). And the
// cost of drawing that scene per frame, and of the characters' shadow
// texture while the player moves. Runs on the build's own Resources folder.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/KaBenchGLContext.h"
#include "engine/core/KaObject.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaLayout.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/maths/KaQuaternion.h"
#include "engine/scene/KaAnimation.h"
#include "engine/scene/KaModel.h"
#include "engine/scene/KaModelAnimation.h"
#include "game/characters/Character.h"
#include "game/characters/CharactersShadow.h"
#include "game/scene/InGameScene.h"

namespace {

const char* kScenes[] = { "01010", "01020" };

void enter(InGameScene& scene, const char* name)
{
    scene.setLocation("01", name);
    scene.loadBlockers();
    scene.reset();
    scene.load("scenes/01/Geometry01.bin");
    const KaString folder = KaString("scenes/01/") + name + "/";
    scene.loadBackground(folder + "Set" + name + ".lua");
    scene.loadInteractions(folder + "Int" + name + ".lua");
    scene.setCurrentCamera(KaString("Camera") + name);
}

void drawFrame(InGameScene& scene)
{
    KaRenderer* kaRenderer = renderer.get();
    kaRenderer->reset();
    mainWindow.get()->camera()->apply();
    if (KaLayout* back = scene.background())
        back->draw();
    mainWindow.get()->camera()->restore();
    kaRenderer->loadIdentityMatrix();
    kaRenderer->renderTransparentMeshes();
    kaRenderer->clearBuffer(256);
    scene.draw();
    kaRenderer->renderTransparentMeshes();
    scene.drawPath();
    // The software rasteriser works when the frame is flushed: wait for it.
    glFinish();
}

struct Setup {
    Setup() : context(512)
    {
        if (chdir(KA_RESOURCES_DIR) != 0)
            return;
        mainWindow.get()->setSize(KaVector3f32(512, 384, 100));
        ready = context.valid();
    }
    ~Setup()
    {
        KaObject::deleteNow();
        mainWindow.destroy();
        renderer.destroy();
    }
    KaBenchGLContext context;
    bool ready = false;
};

void BM_SceneLoadEngineOnly(benchmark::State& state)
{
    Setup setup;
    if (!setup.ready) {
        state.SkipWithError("no GL context or no Resources folder");
        return;
    }
    {
        InGameScene scene;
        unsigned int next = 0;
        for (auto _ : state) {
            if (scene.background())
                mainWindow.get()->removeChild(scene.background());
            enter(scene, kScenes[next++ % 2]);
            if (!scene.currentCamera()) {
                state.SkipWithError("the scene did not load");
                break;
            }
            mainWindow.get()->addChild(scene.background());
            drawFrame(scene);
            KaObject::deleteNow();
        }
        if (scene.background())
            mainWindow.get()->removeChild(scene.background());
    }
}
BENCHMARK(BM_SceneLoadEngineOnly)->Unit(benchmark::kMillisecond);

void BM_SceneFrame(benchmark::State& state)
{
    Setup setup;
    if (!setup.ready) {
        state.SkipWithError("no GL context or no Resources folder");
        return;
    }
    {
        InGameScene scene;
        enter(scene, kScenes[0]);
        mainWindow.get()->addChild(scene.background());
        for (auto _ : state) {
            scene.update();
            drawFrame(scene);
        }
        mainWindow.get()->removeChild(scene.background());
    }
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond);

// The shadow's texture pass as the office's walk pays it: Mira walking
// across the room (her walk's loop playing, a little further each frame),
// Ansel idling behind the desk with his eyes on her, the animations and the
// scene advanced a 60th of a second a frame (not timed), then the pass
// with the wait for the GL to finish what it was given.
// The office's walk both shadow benchmarks play: Mira walking across, Ansel
// idling with his eyes on her.
struct ShadowWalk {
    InGameScene scene;
    Character* mira = nullptr;
    Character* ansel = nullptr;
    double microseconds = 0.0;
    float x = -240.0f;

    bool load()
    {
        enter(scene, kScenes[0]);
        if (!scene.loadPlayerCharacter("Mira", false) || !scene.loadCharacter("Ansel") || !scene.charactersShadow())
            return false;
        mira = scene.player();
        ansel = scene.character("Ansel");
        if (!ansel || !mira->setAnimation(mira->walkAnim(Character::loop)))
            return false;
        ansel->model()->setPosition(KaVector3f32(40.0f, 0.0f, 330.0f));
        ansel->setLookAtCharacter(mira, false);
        mira->model()->setRotation(KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), 1.5707964f));
        return true;
    }

    // The next frame's poses; the update hands the frame's fill over.
    void step()
    {
        microseconds += 1.0e6 / 60.0;
        x = x > 100.0f ? -240.0f : x + 2.0f;
        mira->model()->setPosition(KaVector3f32(x, 0.0f, 250.0f));
        for (Character* c : { mira, ansel })
            c->model()->anim()->timer().setTime(microseconds);
        KaAnimation::updateAll();
        scene.update();
    }
};

void BM_ShadowTexturePass(benchmark::State& state)
{
    Setup setup;
    if (!setup.ready || !Character::loadSettings("models/ModelsSettings.xml")) {
        state.SkipWithError("no GL context or no Resources folder");
        return;
    }
    {
        ShadowWalk walk;
        if (!walk.load()) {
            state.SkipWithError("the characters or the shadow did not load");
            return;
        }
        // Made on this thread when the projection needs it, as the game
        // makes most fills (its worker seldom has a core in time).
        CharactersShadow* shadow = walk.scene.charactersShadow();
        shadow->setFillHere(true);
        const unsigned long long sentBefore = shadow->sentTexels();
        for (auto _ : state) {
            state.PauseTiming();
            walk.step();
            state.ResumeTiming();
            // The frame's one fill, ended and sent as the projection ends
            // it (a second pass would fill the same inputs again).
            CharactersShadow::finishTexturePass(&walk.scene);
            glFinish();
        }
        // What the frame sends: Ansel's silhouette, left in place while he
        // holds a pose, is not in it then.
        state.counters["texels_sent"] = benchmark::Counter(
            static_cast<double>(shadow->sentTexels() - sentBefore), benchmark::Counter::kAvgIterations);
    }
    Character::animCacheFreeAll();
}
BENCHMARK(BM_ShadowTexturePass)->Unit(benchmark::kMicrosecond);

// The silhouettes' fill alone (the mask's clear and every mesh's fill, as
// the main thread makes it when the worker has no core, a character whose
// inputs did not change set again from the last fill's runs), on what the
// walk above gathers in one pass of Mira across the office, frame after
// frame: an iteration is the whole pass (twice); least_us is a frame's fill,
// least_uncached_us the same without the kept runs.
void BM_ShadowFill(benchmark::State& state)
{
    Setup setup;
    if (!setup.ready || !Character::loadSettings("models/ModelsSettings.xml")) {
        state.SkipWithError("no GL context or no Resources folder");
        return;
    }
    std::vector<CharactersShadow::Gathered> frames(171);
    {
        ShadowWalk walk;
        if (!walk.load()) {
            state.SkipWithError("the characters or the shadow did not load");
            return;
        }
        for (CharactersShadow::Gathered& frame : frames) {
            walk.step();
            CharactersShadow::finishTexturePass(&walk.scene);
            walk.scene.charactersShadow()->gather(&walk.scene, frame);
        }
    }
    Character::animCacheFreeAll();
    KaCoverageMask mask(CharactersShadow::mSide);
    mask.setMargin(1);
    mask.setCullBackFaces(true);
    KaCoverageMask uncached(CharactersShadow::mSide);
    uncached.setMargin(1);
    uncached.setCullBackFaces(true);
    CharactersShadow::FillCache cache;
    // Each frame's least time over the passes, summed, per frame: on a
    // shared machine the least is what the fill itself costs. Each frame
    // is also filled without the kept runs, on a mask of its own, for the
    // difference in the same moments.
    std::vector<double> least(frames.size(), 1e30);
    std::vector<double> leastUncached(frames.size(), 1e30);
    const auto timed = [](double& least, auto fill) {
        const auto start = std::chrono::steady_clock::now();
        fill();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        least = std::min(least, spent.count());
    };
    for (auto _ : state) {
        for (size_t frame = 0; frame < frames.size(); ++frame) {
            timed(least[frame], [&] { CharactersShadow::fill(mask, frames[frame], &cache); });
            benchmark::DoNotOptimize(mask.data());
            timed(leastUncached[frame], [&] { CharactersShadow::fill(uncached, frames[frame]); });
            benchmark::DoNotOptimize(uncached.data());
        }
    }
    const auto average = [](const std::vector<double>& values) {
        double sum = 0.0;
        for (double us : values)
            sum += us;
        return sum / static_cast<double>(values.size());
    };
    state.counters["least_us"] = average(least);
    state.counters["least_uncached_us"] = average(leastUncached);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames.size()));
}
BENCHMARK(BM_ShadowFill)->Unit(benchmark::kMicrosecond);

} // namespace
