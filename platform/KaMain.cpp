#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/KaLargeBlocks.h"
#include "engine/base/KaStd.h"
#include "engine/core/KaCore.h"
#include "engine/script/KaLuaThread.h"
#include "game/application/Main.h"
#include "platform/KaCommandLine.h"
#include "platform/KaHostView.h"
#include "platform/KaQuitSignals.h"

namespace {

bool environmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0];
}

// A player who started the game from a desktop menu has no console: the
// reason it cannot start must show on the screen too. Not when there is no
// display to show it on, nor when KA_NO_MESSAGE_BOX=1 (scripts driving the
// program: nobody would close the box).
void tellThePlayer(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    const char* noBox = std::getenv("KA_NO_MESSAGE_BOX");
    if (noBox && std::strcmp(noBox, "1") == 0)
        return;
    if (!environmentSet("DISPLAY") && !environmentSet("WAYLAND_DISPLAY"))
        return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "The game cannot start", text, nullptr);
}

} // namespace

// The program: the game's hooks behind the SDL host.
//
// For scripts that drive it (the end-to-end tests): KA_FIXED_STEP=1 makes
// every frame exactly 1/60 s of game time, KA_FRAME_LOG=N prints a line
// every N frames, KA_NO_MESSAGE_BOX=1 keeps start-up errors on the
// console, and KA_SCRIPT_SECONDS=S lets a call into a script work S seconds
// before it is stopped (0: no limit).
int main(int argc, char** argv)
{
    // First of all: a signal must end the program whatever it is busy with
    // from the start on.
    KaQuitSignals::install(5.0);
    // Large blocks mapped on their own and returned on free.
    KaLargeBlocks::keepOutOfTheHeap();
    // Whole lines as they come, also into a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* program = argc > 0 && argv[0] ? argv[0] : "kagame";
    const KaCommandLine line = KaCommandLine::parse(argc, argv);
    if (line.action == KaCommandLine::Help) {
        std::fputs(KaCommandLine::usage(program).c_str(), stdout);
        return 0;
    }
    if (line.action == KaCommandLine::Error) {
        std::fprintf(stderr, "%s: %s\n%s", program, line.error.c_str(), KaCommandLine::usage(program).c_str());
        return 2;
    }
    KaPrintf("%s\n", program);
    if (const char* seconds = std::getenv("KA_SCRIPT_SECONDS"))
        KaLuaThread::setTimeLimit(std::strtod(seconds, nullptr));
    core.get()->args(static_cast<unsigned long>(argc), argv);
    KaString problem;
    const KaString missing = gameMissingContent(problem);
    if (missing.length() > 0) {
        KaString text;
        text.format("The game cannot start: \"%s\" %s.", missing.c_str(), problem.c_str());
        tellThePlayer(text.c_str());
        return 1;
    }
    const KaHostHooks hooks = { gameConfigure, gameCreate, gameOnNextFrame, gameDestroy, gamePrepare };
    KaHostView view(hooks);
    KaHostSettings settings;
    const char* fixedStep = std::getenv("KA_FIXED_STEP");
    settings.fixedStep = fixedStep && fixedStep[0] == '1';
    if (const char* frameLog = std::getenv("KA_FRAME_LOG"))
        settings.frameLogInterval = std::strtoul(frameLog, nullptr, 10);
    settings.fullScreen = line.fullScreen;
    settings.windowWidth = line.width;
    settings.windowHeight = line.height;
    settings.minimumWidth = gameSmallestWindowWidth;
    settings.minimumHeight = gameSmallestWindowHeight;
    return view.run(settings);
}
