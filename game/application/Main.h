#ifndef MAIN_H
#define MAIN_H

#include "engine/core/KaString.h"

// The hooks through which a host drives the game. Each reaches the one
// Application, which the first of them constructs.
void gameConfigure();
// Opens the sound device, which takes tens of milliseconds of OpenAL's own
// set-up and needs no window: the host runs it beside the window's opening.
void gamePrepare();
void gameCreate();
bool gameOnNextFrame();
void gameOnSuspended();
void gameOnResumed();
// The smallest window the game's screens are laid out for: its menus and
// panels hold from this size up, in every language.
const int gameSmallestWindowWidth = 800;
const int gameSmallestWindowHeight = 600;
// Destroys the application, which saves the options.
void gameDestroy();
// Before anything is built: the full path of the first file the game cannot
// start without that is missing, unreadable or (a script) does not run; ""
// when all are there. problem says which ("is missing or cannot be read",
// "does not run").
KaString gameMissingContent(KaString& problem);

#endif
