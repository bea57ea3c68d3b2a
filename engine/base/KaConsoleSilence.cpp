#include "engine/base/KaConsoleSilence.h"

namespace {

thread_local unsigned int silences = 0;

}

KaConsoleSilence::KaConsoleSilence() { ++silences; }

KaConsoleSilence::~KaConsoleSilence() { --silences; }

bool KaConsoleSilence::active() { return silences != 0; }
