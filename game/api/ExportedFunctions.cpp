/*
 * Holds the script functions for the game's state and services, together with helpers that the
 * other script-function files share through ExportedFunctionsGame. Those helpers reach the running
 * game through application. abandonStartingWait and holdStartingWaitBehindDialogs act on the
 * record a waiting binding puts in yieldedCallbacks before it starts its action. Called from
 * within that action, they drop or mark the record, and the binding then returns at once or waits
 * as usual.
 */
#include "game/api/ExportedFunctions.h"

#include <cstdlib>

#include "engine/base/KaStd.h"
#include "engine/core/KaCore.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/script/KaLuaGUI.h"
#include "engine/script/KaLuaScript.h"
#include "game/api/ExportedFunctionsGame.h"
#include "game/api/YieldedCallback.h"
#include "game/application/Application.h"

KaVector3f32 posPlayer(-1.0f, -1.0f, -1.0f);
KaString lastHitObjectName;

namespace {

// Looks only at records without a thread and matches event and param1; param2 is not compared. The
// first such record is taken.
long startingWait(const KaString& event, const KaString& param1)
{
    for (unsigned long i = 0; i < yieldedCallbacks.size(); ++i) {
        const YieldedCallback& record = yieldedCallbacks[i];
        if (!record.thread && record.event == event && record.param1 == param1)
            return static_cast<long>(i);
    }
    return -1;
}

} // namespace

void abandonStartingWait(const KaString& event, const KaString& param1)
{
    const long index = startingWait(event, param1);
    // With the record gone, the waiting binding finds no starting wait and returns without
    // yielding.
    if (index >= 0)
        yieldedCallbacks.removeFastAt(static_cast<unsigned long>(index));
}

void holdStartingWaitBehindDialogs(const KaString& event, const KaString& param1)
{
    const long index = startingWait(event, param1);
    // The record stays without a thread, so the binding still finds it and yields; only
    // behindDialogs changes.
    if (index >= 0)
        yieldedCallbacks[static_cast<unsigned long>(index)].behindDialogs = true;
}

namespace ExportedFunctionsGame {

Game& game() { return application.get()->game(); }

InGameScene& scene() { return game().scene3D(); }

KaQuaternion rotationFromDegrees(float x, float y, float z)
{
    // Converts degrees to radians: 90 becomes about 1.5708.
    const float toRadians = 3.1415927f / 180.0f;
    return KaQuaternion::fromEuler(KaVector3f32(x * toRadians, y * toRadians, z * toRadians));
}

void callScript(const char* function) { game().script().execute(function); }

bool setBackground(const KaString& file) { return game().setBackground(file); }

bool startAnimation(const KaString& sprite, int count, bool flag) { return game().startAnimation(sprite, count, flag); }

bool addAnimToSet(const KaString& zoneAndScene) { return game().addAnimToSet(zoneAndScene); }

bool playMovie(const KaString& video, const KaString& sound) { return game().playMovie(video, sound); }

void finishGame() { game().finishGame(); }

void lockCursorFromAction(bool locked) { application.get()->lockCursorFromAction(locked); }

void setPlayerArrived(bool arrived) { game().setPlayerArrived(arrived); }

} // namespace ExportedFunctionsGame

using namespace ExportedFunctionsGame;

namespace {

// A save is written inside the save folder only: a plain relative name,
// without a way out of it.
bool isSaveName(const KaString& file)
{
    const std::string name(file.c_str());
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

void ChangeWarp(const KaString& zone, const KaString& scene, bool black)
{
    if (!game().changeWarp(zone, scene, black))
        KaPrintf("[ChangeWarp] Zone \"%s\" with number Scene \"%s\" don't exist. Please reload and change with correct "
                 "name.\n",
            zone.c_str(), scene.c_str());
}

void RequestAutoSave() { game().requestSave(); }

void Save(const KaString& file)
{
    if (!isSaveName(file)) {
        KaPrintf("[Save] \"%s\" is not a file name of the save folder.\n", file.c_str());
        return;
    }
    // The game goes on either way; the console says why the save failed.
    if (!game().saveBackup(KaPath(file)))
        KaPrintf("[Save] \"%s\" could not be saved.\n", file.c_str());
}

void LockCursor(bool locked) { lockCursorFromAction(locked); }

// A condition is a Lua global of that name set to true. UnsetCondition sets it to false rather
// than removing it.
void SetCondition(const KaString& name) { game().luaContext().setGlobal(name, true); }

void UnsetCondition(const KaString& name) { game().luaContext().setGlobal(name, false); }

bool TutoActive() { return application.get()->tutorialActive(); }

void Wait(float seconds) { scene().wait(seconds); }

void FinishGame() { finishGame(); }

void RequestMainMenu() { game().setRequestMainMenu(true); }

void OpenFinalURL()
{
    KaLuaGUI gui;
    gui.load("finalURL.lua");
    const KaString url = gui.value("finalURL").toString();
    (void)url;
    gui.unload();
}

// Each call adds one achievement score, whatever the id.
void UnlockAchievement(int) { game().addToScore(Game::EGameScoreAchievement); }

void UnlockArtwork(const KaString& name)
{
    game().addArtworkUnlocked(name, true);
    // The options file lists what it was given: without this entry the
    // artwork would be locked again at the next start.
    KaArray<KaString>& unlocked = application.get()->artworksUnlocked();
    // The name is added once only, so repeated unlocks don't grow the list. The options file is
    // still written on every call.
    if (!unlocked.contains(name))
        unlocked.pushBack(name);
    application.get()->saveOptions("options.xml");
}

bool TestFileFlagSystemFlag(const KaString& tag, const KaString& value)
{
    // The tag "platform" with the value "Android" answers true without asking the core. Any other
    // pair is compared with the core's flag.
    if (tag == "platform" && value == "Android")
        return true;
    return core.get()->fileFlagSystemFlag(tag) == value;
}

void PrintDebugMessage(const KaString& text) { KaPrintf("%s", text.c_str()); }

void ExitZone(const KaString&) { }

unsigned int Random(unsigned int n)
{
    // Avoids a modulo by zero. Otherwise the result lies in 0..n-1, for example 0..5 for n = 6.
    if (n == 0)
        return 0;
    return static_cast<unsigned int>(rand()) % n;
}

void ZerbRateImmediately() { }

void ZerbReportEvent(const KaString&) { }

void ZerbReportEventWithValue(const KaString&, int) { }
