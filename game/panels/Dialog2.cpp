#include "game/panels/Dialog2.h"

#include <tinyxml.h>

#include <algorithm>
#include <memory>
#include <typeinfo>

#include "engine/base/KaConsoleSilence.h"
#include "engine/core/KaPath.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaITextLayout.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/gui/KaTextLayout.h"
#include "engine/sound/KaSoundStreamed.h"
#include "game/application/Application.h"
#include "game/characters/Character.h"

namespace {

const unsigned long long kMinimumLineMicroseconds = 1500000;

// Every voice, the silence of a line without one included, lives in one
// folder: file names are case-sensitive here.
KaPath voicePath(const KaString& voice)
{
    if (voice.length() == 0)
        return KaPath("sounds/Dialogs/silence5s.ogg");
    KaPath file(voice);
    file.removeExtension();
    KaPath path(KaString("sounds/Dialogs/") + file + ".ogg");
    path.convertInPathFormat();
    return path;
}

// How long the voice file lasts, read from its header (or from its data,
// when the header claims more than it holds): the line keeps its subtitle
// that long whether or not a device plays it. 0 for a file that does not
// open or holds no sample. A voice that plays has had its file opened, and
// any fault of it named, already.
unsigned long long voiceMicroseconds(const KaPath& path, bool playing)
{
    if (path.length() == 0)
        return 0;
    std::unique_ptr<KaConsoleSilence> silence(playing ? new KaConsoleSilence : nullptr);
    KaSoundStreamed stream;
    if (!stream.open(path))
        return 0;
    const unsigned int frequency = stream.frequency();
    if (frequency == 0)
        return 0;
    return static_cast<unsigned long long>(stream.nbSamples()) * 1000000ULL / frequency;
}

// The subtitle put in the panel's template in place of its "%s". The
// template is never a format string: a "%" in the description or in the
// text shows as it is.
KaString subtitle(const KaString& format, const KaString& text)
{
    KaString result(format);
    if (!result.replace("%s", text, 1))
        result += text;
    return result;
}

// Whether nothing the layout and what hangs under it draw can land in the
// window: a plain layout or button draws nothing of its own, a picture
// stays within its rectangle and a text within its rectangle grown by its
// whole block on every side (a long line may overflow it). Each must lie
// wholly past an edge of the window, by a pixel at least (pictures and
// glyphs are snapped to whole pixels); anything else might show.
bool outOfWindow(KaI3DObject2& object, float halfWidth, float halfHeight)
{
    KaLayout* layout = dynamic_cast<KaLayout*>(&object);
    if (!layout)
        return false;
    const std::type_info& type = typeid(*layout);
    const bool drawsNothing = type == typeid(KaLayout) || type == typeid(KaButtonLayout);
    if (!drawsNothing) {
        if (type != typeid(KaSpriteLayout) && type != typeid(KaTextLayout))
            return false;
        KaVector3f32 half = layout->size() / 2.0f;
        if (type == typeid(KaTextLayout)) {
            const KaVector2s32 block = dynamic_cast<KaTextLayout*>(layout)->textSize();
            half.x += static_cast<float>(block.x);
            half.y += static_cast<float>(block.y);
        }
        const KaMatrix4x4 matrix = layout->worldTransformationMatrix();
        float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
        for (int corner = 0; corner < 4; ++corner) {
            const KaVector3f32 point
                = matrix * KaVector3f32(corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y, 0.0f);
            minX = corner == 0 ? point.x : std::min(minX, point.x);
            maxX = corner == 0 ? point.x : std::max(maxX, point.x);
            minY = corner == 0 ? point.y : std::min(minY, point.y);
            maxY = corner == 0 ? point.y : std::max(maxY, point.y);
        }
        const bool outside = maxX <= -halfWidth - 1.0f || minX >= halfWidth + 1.0f || maxY <= -halfHeight - 1.0f
            || minY >= halfHeight + 1.0f;
        if (!outside)
            return false;
    }
    for (unsigned long i = 0; i < layout->childCount(); ++i) {
        KaI3DObject2* child = layout->child(i);
        if (child && child->visible() && !outOfWindow(*child, halfWidth, halfHeight))
            return false;
    }
    return true;
}

}

Dialog2::Dialog2()
    : mLineShown(false)
    , mLineEnding(false)
    , mMinimumPassed(false)
    , mVoiceTimed(false)
{
    mVoice.repeat(false);
    mVoice.setChannelName("dialog");
    mVoice.onStopped().add(this, &Dialog2::onSoundFinished, 0.0f);
    mMinimumTimer.onAlarm.add(this, &Dialog2::onMinimumTimeTimer, 0.0f);
}

Dialog2::~Dialog2()
{
    mVoice.onStopped().remove(this, &Dialog2::onSoundFinished, 0.0f);
    mMinimumTimer.onAlarm.remove(this, &Dialog2::onMinimumTimeTimer, 0.0f);
    unload();
}

void Dialog2::load()
{
    setName("dialog2");
    setSizeType(Percent);
    setSize(KaVector3f32(1.0f, 1.0f, userSize().z));
    mVoice.repeat(false);
    mGui.load("menus/dialog.lua");

    KaButtonLayout* lock = mLockButton.in(mGui);
    KaButtonLayout* dialog = mGui.buttonLayout("dialog");
    if (lock) {
        lock->setVisible(false);
        addChild(lock);
        lock->onSizeChanged().add(this, &Dialog2::onWindowResized, 0.0f);
    }
    if (dialog) {
        // Above the lock button, so that a click on the panel reaches it.
        if (!dialog->parent())
            addChild(dialog);
        dialog->onMouseClickValidated.add(this, &Dialog2::onSkipButton, 0.0f);
    }
    hideIfOutOfWindow();
    if (KaLuaGUI::AnchorAnimation* up = mGui.layoutAnchorLinearAnimation("dialogAnimationUp")) {
        up->mTarget = dialog;
        up->mSetter = &KaILayout::setAnchor;
        up->onFinished.add(this, &Dialog2::onAnimationUpFinished, 0.0f);
    }
    if (KaLuaGUI::AnchorAnimation* down = mGui.layoutAnchorLinearAnimation("dialogAnimationDown")) {
        down->mTarget = dialog;
        down->mSetter = &KaILayout::setAnchor;
        down->onFinished.add(this, &Dialog2::onAnimationDownFinished, 0.0f);
    }
}

void Dialog2::unload()
{
    // Nothing of the lines left is reported: the game is being left.
    mLineShown = false;
    mLineEnding = false;
    if (KaLuaGUI::AnchorAnimation* up = mGui.layoutAnchorLinearAnimation("dialogAnimationUp"))
        up->stop();
    if (KaLuaGUI::AnchorAnimation* down = mGui.layoutAnchorLinearAnimation("dialogAnimationDown"))
        down->stop();
    mVoice.close();
    if (KaButtonLayout* lock = mGui.buttonLayout("dialogLockButton")) {
        lock->onSizeChanged().remove(this, &Dialog2::onWindowResized, 0.0f);
        removeChild(lock);
    }
    if (KaButtonLayout* dialog = mGui.buttonLayout("dialog")) {
        if (dialog->parent() == this)
            removeChild(dialog);
    }
    mGui.unload();
    mQueue.clear();
    mMinimumTimer.stop();
}

void Dialog2::pushDialog(const KaString& name, const KaString& text, const KaString& voice, const KaString& character,
    const KaString& animation, float blend)
{
    DialogData line;
    line.name = name;
    line.text = text;
    line.voice = voicePath(voice);
    line.character = character;
    line.animation = animation;
    line.blend = blend;
    queue(line, true);
}

void Dialog2::pushDialog(const KaString& name, const KaString& text, const KaString& voice, int blend)
{
    DialogData line;
    line.name = name;
    line.text = text;
    line.voice = voicePath(voice);
    line.blend = static_cast<float>(blend);
    queue(line, false);
}

void Dialog2::queue(const DialogData& line, bool hidesMarkers)
{
    mQueue.pushBack(line);
    if (hidesMarkers && mQueue.count() == 1)
        hideMarkers(true);
    // A line on screen, even one whose voice has ended or never started, or
    // whose panel is sliding, is always seen to its end and reported: the
    // new one waits for it.
    if (mLineShown)
        return;
    KaLuaGUI::AnchorAnimation* down = mGui.layoutAnchorLinearAnimation("dialogAnimationDown");
    if (down && down->isRunning())
        return;
    launchNextDialog();
}

void Dialog2::launchNextDialog()
{
    // The line on screen is never swapped for another.
    if (mLineShown)
        return;
    KaButtonLayout* lock = mLockButton.in(mGui);
    KaButtonLayout* dialog = mGui.buttonLayout("dialog");
    if (mQueue.isEmpty()) {
        hideMarkers(false);
        if (lock)
            lock->setVisible(false);
        return;
    }
    KaLuaGUI::AnchorAnimation* down = mGui.layoutAnchorLinearAnimation("dialogAnimationDown");
    if (dialog && down && dialog->anchor().y >= 1.0f) {
        down->stop();
        down->play();
        return;
    }
    if (dialog && lock) {
        dialog->setSizeType(Pixel);
        dialog->setSize(lock->size());
    }

    // A voice left over is stopped before the line counts as shown, so that
    // its stop does not end the new line.
    mVoice.stop();
    KaList<DialogData>::KaIterator first = mQueue.firstElement();
    mCurrent = *first;
    mQueue.remove(first.node());
    mLineShown = true;
    mLineEnding = false;
    mMinimumPassed = false;

    if (KaITextLayout* text = mGui.textLayout("text"))
        text->setText(subtitle(mGui.value("textFormat").toString(), mCurrent.text));

    mVoice.load(mCurrent.voice);
    mVoice.setChannelName("dialog");
    mVoice.play();

    animateCharacter(mCurrent);

    if (lock)
        lock->setVisible(true);
    if (dialog)
        dialog->setVisible(true);
    if (KaLuaGUI::AnchorAnimation* up = mGui.layoutAnchorLinearAnimation("dialogAnimationUp")) {
        up->stop();
        up->play();
    }
    mMinimumTimer.stop();
    mMinimumTimer.start();
    const unsigned long long voice = voiceMicroseconds(mVoice.resolvedPath(), mVoice.isPlaying());
    mVoiceTimed = voice > 0;
    mMinimumTimer.setAlarmIn(voice > kMinimumLineMicroseconds ? voice : kMinimumLineMicroseconds);
}

// A line's panel takes the window's size in pixels when the line starts; a
// window resized under it (full screen toggled while a line is read) would
// leave the panel at the old size while its text grows with the new one.
bool Dialog2::onWindowResized()
{
    KaButtonLayout* lock = mLockButton.in(mGui);
    KaButtonLayout* dialog = mGui.buttonLayout("dialog");
    if (lock && dialog && dialog->sizeType() == Pixel)
        dialog->setSize(lock->size());
    return false;
}

void Dialog2::startDownAnimation()
{
    if (mLineEnding)
        return;
    mLineEnding = mLineShown;
    mMinimumTimer.stop();
    if (KaLuaGUI::AnchorAnimation* up = mGui.layoutAnchorLinearAnimation("dialogAnimationUp"))
        up->stop();
    KaLuaGUI::AnchorAnimation* down = mGui.layoutAnchorLinearAnimation("dialogAnimationDown");
    if (!down) {
        // Without its animation the panel is out at once: the line must
        // still end, or a script waiting on it would wait forever.
        if (mLineShown)
            onAnimationDownFinished();
        return;
    }
    down->stop();
    down->play();
}

bool Dialog2::isDialogPlaying()
{
    KaButtonLayout* lock = mLockButton.in(mGui);
    return lock && lock->visible();
}

bool Dialog2::onSoundFinished()
{
    if (!mLineShown || mLineEnding)
        return false;
    if (mMinimumPassed)
        startDownAnimation();
    return false;
}

bool Dialog2::onMinimumTimeTimer()
{
    mMinimumTimer.stop();
    if (!mLineShown || mLineEnding)
        return false;
    mMinimumPassed = true;
    // A voice still heard here lags the game's clock (the device's latency,
    // or frames that run ahead of the wall clock): its tail plays on while
    // the panel slides out.
    if (mVoiceTimed || !mVoice.isPlaying())
        startDownAnimation();
    return false;
}

bool Dialog2::onSkipButton()
{
    if (!mLineShown || mLineEnding)
        return false;
    KaLuaGUI::AnchorAnimation* up = mGui.layoutAnchorLinearAnimation("dialogAnimationUp");
    KaLuaGUI::AnchorAnimation* down = mGui.layoutAnchorLinearAnimation("dialogAnimationDown");
    if ((up && up->isRunning()) || (down && down->isRunning()))
        return false;
    startDownAnimation();
    // Its stopped signal finds the line already ending.
    mVoice.stop();
    return false;
}

bool Dialog2::onAnimationUpFinished()
{
    if (KaButtonLayout* dialog = mGui.buttonLayout("dialog"))
        KaPrintf("Dialog pos %f\n", static_cast<double>(dialog->anchor().y));
    return false;
}

bool Dialog2::onAnimationDownFinished()
{
    // Only a line that was shown is reported: a panel sent out with no line
    // on it reports nothing.
    const bool ended = mLineShown;
    const KaString name = mCurrent.name;
    mLineShown = false;
    mLineEnding = false;
    hideIfOutOfWindow();
    launchNextDialog();
    if (ended)
        onDialogFinished.call(name);
    return false;
}

void Dialog2::saveToBackup(TiXmlNode& parent)
{
    TiXmlElement element("Dialog");
    parent.InsertEndChild(element);
}

void Dialog2::loadFromBackup(TiXmlNode&) { }

void Dialog2::hideIfOutOfWindow()
{
    // Out of the window between lines, the panel and its last subtitle
    // would still go through the GL every frame for no pixel; the next line
    // shows it again before it slides in. A line's panel about to slide in
    // rests out of the window too: it stays.
    if (mLineShown)
        return;
    KaButtonLayout* dialog = mGui.buttonLayout("dialog");
    KaMainWindow* window = mainWindow.get();
    if (dialog && dialog->visible()
        && outOfWindow(*dialog, static_cast<float>(window->xSize()) / 2.0f, static_cast<float>(window->ySize()) / 2.0f))
        dialog->setVisible(false);
}

void Dialog2::hideMarkers(bool hide) { application.get()->game().showMarkers(hide); }

void Dialog2::animateCharacter(const DialogData& line)
{
    if (line.character.length() == 0)
        return;
    Character* character = application.get()->game().scene3D().character(line.character);
    if (!character) {
        KaPrintf("[Dialog2::launchNextDialog] Character's \"%s\" doesn't exist\n", line.character.c_str());
        return;
    }
    const bool started = line.blend != 0.0f ? character->blendAnimation(line.animation, line.blend, false, true)
                                            : character->setAnimation(line.animation, false, true, false, -1, 9999);
    if (!started)
        KaPrintf("[Dialog2::launchNextDialog] Character's animation \"%s\" doesn't exist for the character\"%s\"  \n",
            line.animation.c_str(), line.character.c_str());
}
