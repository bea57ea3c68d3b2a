#include "game/application/Main.h"

#include "engine/scene/KaDecodeAhead.h"
#include "engine/sound/KaSoundManager.h"
#include "game/application/Application.h"
#include "game/menus/SplashScreens.h"

void gameConfigure()
{
    application.get();
}

void gamePrepare()
{
    // The first splash's picture (a screen-sized PNG, the longest part of
    // building the first frame) decodes beside the sound device's opening;
    // both take less than the window's and the GL context's opening.
    const KaString path = SplashScreens::firstPicture();
    if (path.length() > 0)
        KaDecodeAhead::start(KaPath(path));
    soundManager.get();
}

void gameCreate()
{
    application.get()->create();
    // The first splash has taken its picture: one it did not ask for (its
    // description changed) is not kept for the whole run.
    KaDecodeAhead::clear();
}

bool gameOnNextFrame()
{
    return application.get()->run();
}

void gameOnSuspended()
{
    application.get()->suspend();
}

void gameOnResumed()
{
    application.get()->resume();
}

void gameDestroy()
{
    application.destroy();
}

KaString gameMissingContent(KaString& problem)
{
    return Application::missingStartupFile(&problem);
}
