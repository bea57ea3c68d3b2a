#include "game/menus/SplashScreens.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/base/KaStd.h"
#include "engine/core/KaBaseFile.h"
#include "engine/gui/KaButtonLayout.h"
#include "game/application/Application.h"

namespace {

KaString splashPath(unsigned long long index)
{
    KaString path;
    path.format("menus/splashes/splash%llu.lua", index);
    return path;
}

}

KaString SplashScreens::firstPicture()
{
    const KaPath path = splashPath(0);
    const KaPath real = KaBaseFile::getRealPath(path, KaPath());
    std::FILE* file = real.length() > 0 ? KaBaseFile::fopenRegularFile(real) : nullptr;
    if (!file)
        return KaString();
    // A description is a few lines: the picture is named near its top.
    char text[16384];
    const size_t length = std::fread(text, 1, sizeof(text), file);
    std::fclose(file);
    return pictureNamedIn(KaString(text, static_cast<unsigned long>(length)), path.directory());
}

KaString SplashScreens::pictureNamedIn(const KaString& text, const KaString& directory)
{
    const char* at = text.c_str();
    const char* const end = at + text.length();
    auto endsWith = [](const char* begin, const char* stop, const char* suffix) {
        const size_t n = std::strlen(suffix);
        if (static_cast<size_t>(stop - begin) < n)
            return false;
        const char* const tail = stop - n;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i])
                return false;
        return true;
    };
    while (at < end) {
        if (at + 1 < end && at[0] == '-' && at[1] == '-') {
            while (at < end && *at != '\n')
                ++at;
            continue;
        }
        if (*at != '"' && *at != '\'') {
            ++at;
            continue;
        }
        const char quote = *at++;
        const char* const begin = at;
        // A file name has no escape: a string with one is passed over whole;
        // one cut by a line break or a zero byte is no string.
        bool escaped = false;
        while (at < end && *at != quote && *at != '\n' && *at != '\0') {
            if (*at == '\\') {
                escaped = true;
                if (++at == end)
                    break;
            }
            ++at;
        }
        if (at >= end || *at != quote)
            continue;
        const char* const stop = at++;
        if (!escaped && stop > begin && (endsWith(begin, stop, ".png") || endsWith(begin, stop, ".jpg"))) {
            if (stop - begin > 2 && begin[0] == '.' && begin[1] == '/')
                return directory + "/" + KaString(begin + 2, static_cast<unsigned long>(stop - begin - 2));
            return KaString(begin, static_cast<unsigned long>(stop - begin));
        }
    }
    return KaString();
}

SplashScreens::SplashScreens()
    : mEntered(false)
    , mNextIndex(0)
{
    mTimer.onAlarm.add(this, &SplashScreens::onAlarm, 0.0f);
}

void SplashScreens::attach()
{
    // A description without its button "splash" has nothing to show and
    // cannot be skipped: it shows nothing for its 1.5 s.
    if (KaLayout* splash = mGui.layout("splash"))
        application.get()->layoutFront().addChild(splash);
}

void SplashScreens::enter()
{
    if (mEntered)
        return;
    mEntered = true;
    mNextIndex = 0;
    // The first splash is loaded once, by the alarm's own path: it does not
    // fade in, so no picture of it is needed before it is shown.
    onAlarm();
}

bool SplashScreens::onAlarm()
{
    Application* app = application.get();
    app->visualFade().init();
    // The first splash has nothing before it to fade from: a capture of it
    // taken while the window is still settling its size (going full screen)
    // would show it twice, the stale copy fading out over the live one.
    const bool fades = mNextIndex > 0;
    if (fades)
        app->captureFade();
    mGui.unload();
    const KaString path = splashPath(mNextIndex);
    ++mNextIndex;
    if (KaBaseFile::fileExist(path)) {
        KaPrintf("[SplashScreens] splash %llu\n", mNextIndex - 1);
        mGui.load(path);
        if (KaButtonLayout* button = mGui.buttonLayout("splash"))
            button->onMouseClickValidated.add(this, &SplashScreens::onQuitSplash, 0.0f);
        attach();
        mTimer.start();
        mTimer.setAlarmIn(1500000);
    } else {
        onQuitSplash();
    }
    if (fades)
        app->fade();
    return true;
}

bool SplashScreens::onQuitSplash()
{
    mTimer.stop();
    Application* app = application.get();
    app->captureFade();
    mGui.unload();
    mEntered = false;
    KaPrintf("[SplashScreens] end of the splash screens\n");
    app->mainMenu().enter();
    app->fade();
    return false;
}
