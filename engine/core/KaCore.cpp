/*
 * Sets up the engine's service object: at start-up it finds the executable and makes the resource
 * folder beside it the current folder, and it keeps the tags that pick variant resource folders.
 * Two maps hold the tags: mFlags maps each tag to its value, and mTagsByValue maps each value back
 * to the tag that last took it, so fileFlagSystemSetFlag must keep both in step. The language is
 * the tag "language", set from the system in create(), which the constructor runs. Call args()
 * before any relative resource path is opened. The localisation source and the video codec factory
 * are plain pointers installed from outside.
 */
#include "engine/core/KaCore.h"
#include "engine/core/KaXMLLoad.h"
#include "engine/core/KaXMLLoadPlain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/base/KaStd.h"
#include "engine/core/KaDirectory.h"
#include "engine/core/KaGetLanguage.h"

KaSingleton<KaCore> core;

namespace {

const char* const kLanguageTag = "language";

// Constant-initialised, so a registration made during static initialisation
// is never overwritten.
KaCore::VideoCodecFactory gVideoCodecFactory = nullptr;

} // namespace

void KaCore::setVideoCodecFactory(VideoCodecFactory factory) { gVideoCodecFactory = factory; }

KaIVideoCodec* KaCore::createVideoCodec(const KaPath& path) const
{
    // With no factory registered, no codec can be made and the caller gets null.
    return gVideoCodecFactory ? gVideoCodecFactory(path) : nullptr;
}

KaCore::KaCore()
    : mExecutablePath(),
      mApplicationName(),
      mBackupPathTemplate(),
      mFlagsOn(false),
      mPossibleFlags(),
      mFlags(),
      mTagsByValue(),
      mActivityTimer(),
      mActivityTracking(false),
      mActivityFolder(),
      mActivityRoot(),
      mActivityDocument(new TiXmlDocument()),
      mActivityList(nullptr),
      mActivityBytes(0),
      mActivityBlocked(false),
      mActivityRefusal(),
      mLoc(nullptr)
{
    create();
}

KaCore::~KaCore()
{
    if (mActivityTracking)
        saveActivityDocument();
    delete mActivityDocument;
}

void KaCore::args(unsigned long count, char** values)
{
    args(count, values, &KaCore::systemExecutablePath);
}

void KaCore::args(unsigned long count, char** values, ExecutablePathFunction locate)
{
    KaPath executable;
    if (locate)
        executable = locate();
    // values[0] is used only when there is no locate function or it gave an empty path, e.g. a
    // locate returning "" with values[0] "game" gives "game".
    if (executable.length() == 0 && count > 0 && values && values[0])
        executable = values[0];
    if (executable.length() == 0) {
        KaPrintf("[KaCore::args] Can't locate the executable, the current directory stays \"%s\"\n",
            KaDirectory::getCurrentDir().c_str());
        return;
    }

    // The resources sit beside the real program, not beside a link to it.
    if (char* real = realpath(executable.c_str(), nullptr)) {
        executable = real;
        std::free(real);
    }
    mExecutablePath = executable;

    KaString folder = executable.directory();
    // A bare name means the current folder; "" would otherwise turn
    // "/../Resources/" into a folder at the root.
    if (folder.length() == 0 && executable.c_str()[0] != '/')
        folder = ".";
    // "/opt/game/bin/game" gives "/opt/game/bin/../Resources/"; a bare "game" gives
    // "./../Resources/".
    KaPath resources(folder + KaString("/../Resources/"));
    if (!KaDirectory::setCurrentDir(resources)) {
        // errno is saved first, because KaPrintf may change it before strerror reads it.
        int error = errno;
        KaPrintf("[KaCore::args] Can't change the current directory to \"%s\" : %s\n", resources.c_str(),
            std::strerror(error));
    }
}

KaPath KaCore::systemExecutablePath()
{
    unsigned long size = 256;
    for (;;) {
        char* buffer = static_cast<char*>(std::malloc(size));
        if (!buffer)
            return KaPath();
        ssize_t length = readlink("/proc/self/exe", buffer, size);
        if (length < 0) {
            std::free(buffer);
            return KaPath();
        }
        // readlink does not add a terminator and cuts the target silently, so a length equal to
        // the buffer may be cut: the buffer doubles (256, 512, ...) until the target fits with
        // room left.
        if (static_cast<unsigned long>(length) < size) {
            KaPath result(KaString(buffer, static_cast<unsigned long>(length)));
            std::free(buffer);
            return result;
        }
        // Possibly cut: try again with room to spare.
        std::free(buffer);
        size *= 2;
    }
}

void KaCore::create()
{
    // Goes through fileFlagSystemSetFlag, so the switch to the system's language is printed.
    language(KaGetLanguage());
    mFlagsOn = false;
    mActivityTracking = false;
    mLoc = nullptr;
    resetActivityDocument();
    // Once only, however often the defaults are set again.
    mActivityTimer.onAlarm.remove(this, &KaCore::onActivityTrackingAlarm);
    mActivityTimer.onAlarm.add(this, &KaCore::onActivityTrackingAlarm, 0.0f);
}

void KaCore::exit() {}

KaString KaCore::osLoggedUserName() const
{
    return KaString();
}

void KaCore::fileFlagSystemSetFlag(const KaString& tag, const KaString& value)
{
    // Drops this tag's old value from the reverse map, so that value stops counting as active.
    // Switching "language" from "fr" to "de" erases "fr" and adds "de".
    for (std::map<KaString, KaString>::iterator it = mTagsByValue.begin(); it != mTagsByValue.end(); ++it) {
        if (it->second == tag) {
            mTagsByValue.erase(it);
            break;
        }
    }
    // This takes the value from any other tag that held it, so that tag's value no longer counts
    // as active.
    mTagsByValue[value] = tag;

    std::map<KaString, KaString>::iterator found = mFlags.find(tag);
    // A tag set for the first time is printed as switching from "".
    if (found == mFlags.end()) {
        KaPrintf("Switched tag \"%s\" from \"\" to \"%s\"\n", tag.c_str(), value.c_str());
        mFlags.insert(std::make_pair(tag, value));
        return;
    }
    // The same value again prints nothing; the reverse map above was still rewritten.
    if (found->second == value)
        return;
    KaPrintf("Switched tag \"%s\" from \"%s\" to \"%s\"\n", tag.c_str(), found->second.c_str(), value.c_str());
    found->second = value;
}

KaString KaCore::fileFlagSystemFlag(const KaString& tag)
{
    // operator[] adds an unknown tag with an empty value, which is why this method is not const.
    return mFlags[tag];
}

bool KaCore::fileFlagSystemFlagsContains(const KaString& value) const
{
    return mTagsByValue.find(value) != mTagsByValue.end();
}

void KaCore::fileFlagSystemSetPossibleFlags(const KaString& tag, const KaArray<KaString>& values)
{
    std::map<KaString, KaArray<KaString> >::iterator found = mPossibleFlags.find(tag);
    // A tag's list is replaced whole, never merged.
    if (found == mPossibleFlags.end())
        mPossibleFlags.insert(std::make_pair(tag, values));
    else
        found->second = values;
}

KaArray<KaString> KaCore::fileFlagSystemPossibleFlags(const KaString& tag)
{
    return mPossibleFlags[tag];
}

bool KaCore::fileFlagSystemPossibleFlagsContains(const KaString& value) const
{
    for (std::map<KaString, KaArray<KaString> >::const_iterator it = mPossibleFlags.begin(); it != mPossibleFlags.end();
         ++it) {
        if (it->second.contains(value))
            return true;
    }
    return false;
}

KaString KaCore::language()
{
    return fileFlagSystemFlag(kLanguageTag);
}

void KaCore::language(const KaString& code)
{
    fileFlagSystemSetFlag(kLanguageTag, code);
}

void KaCore::addLoc(KaILoc& loc)
{
    // The warning does not stop the replacement: the newer source wins.
    if (mLoc)
        KaPrintf("KaCore::addLoc: There is already a loc\n");
    mLoc = &loc;
}

void KaCore::removeLoc(const KaILoc& loc)
{
    // Another source leaves the installed one in place.
    if (mLoc == &loc)
        mLoc = nullptr;
}

KaPath KaGetFullPath(const KaPath& path)
{
    // A copy of its bytes, not a share: sharing would touch the folder
    // string's plain count, and files may be opened from the music thread.
    KaPath full(KaDirectory::mFullPathDirectory.c_str());
    full += path;
    return full;
}
