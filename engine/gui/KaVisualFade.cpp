#include "engine/gui/KaVisualFade.h"

#include <GL/gl.h>

#include <initializer_list>

#include "engine/base/KaStd.h"
#include "engine/containers/KaArray.h"
#include "engine/core/KaPath.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/graphics/KaScreenCache.h"
#include "engine/gui/KaMainWindow.h"

namespace {

KaArray<float> curveOf(std::initializer_list<float> samples)
{
    KaArray<float> values;
    for (float sample : samples)
        values.pushBack(sample);
    return values;
}

void startColorAnim(KaVisualFade::ColorAnim& anim, KaSpriteLayout& sprite, const KaColor& from, const KaColor& to,
    std::initializer_list<float> curve, float milliseconds)
{
    anim.mStartValue = from;
    anim.mEndValue = to;
    anim.setCurve(curveOf(curve));
    anim.mDuration = milliseconds;
    anim.mTarget = &sprite;
    anim.mSetter = &Ka3DObject2::setColor;
    anim.play();
}

void windowSize(unsigned int& width, unsigned int& height)
{
    const KaVector3f32 size = mainWindow.get()->size();
    width = size.x > 0.0f ? static_cast<unsigned int>(size.x) : 0u;
    height = size.y > 0.0f ? static_cast<unsigned int>(size.y) : 0u;
}

} // namespace

KaVisualFade::KaVisualFade()
    : mCacheSuspended(false)
    , mCaptureUnshown(false)
    , mCapturePending(false)
{
}

KaVisualFade::~KaVisualFade()
{
    if (mCacheSuspended)
        KaScreenCache::resumeAll();
    // Release the texture before the animations and sprites that show it.
    mCaptureTexture = KaIntrusivePtr<Ka3DTexture>();
}

bool KaVisualFade::init()
{
    mCaptureSprite.setName("fadeCaptureSprite");
    mCaptureSprite.setSizeType(KaILayout::Percent);
    mCaptureSprite.setSize(KaVector3f32(1.0f, 1.0f, 0.0f));
    mCaptureSprite.setVisible(false);

    // Twice the parent, so it covers the screen whatever the aspect.
    mBlackSprite.setName("blackFadeSprite");
    mBlackSprite.setSizeType(KaILayout::Percent);
    mBlackSprite.setSize(KaVector3f32(2.0f, 2.0f, 0.0f));
    mBlackSprite.load(KaPath("pictures/black64x64.png"));
    mBlackSprite.setColor(KaColor(255, 255, 255, 0));
    mBlackSprite.setVisible(false);

    unsigned int width = 0, height = 0;
    windowSize(width, height);
    KaPrintf("VisualFade window size: %u %u\n", width, height);
    renderer.get()->enableTexture();
    // Every new game initialises the fade again: the texture made the first
    // time serves on, rather than a second screen-sized one living on in the
    // capture sprite. Its storage comes with the first capture, which sizes
    // it to the window in any case, and takes the screen's kept pixels'
    // storage when they have its size and format.
    if (!mCaptureTexture) {
        mCaptureTexture = KaIntrusivePtr<Ka3DTexture>(new Ka3DTexture());
        mCaptureTexture->setInternalFormat(GL_RGBA8);
    }
    return static_cast<bool>(mCaptureTexture);
}

bool KaVisualFade::loadCaptureTexture(unsigned int width, unsigned int height)
{
    // Only the storage matters, each capture overwrites it whole: no
    // picture is made, cleared and copied for it (2-7 ms before the first
    // frame).
    return mCaptureTexture->loadEmpty(width, height, RGBA8888);
}

bool KaVisualFade::fitCaptureToWindow()
{
    unsigned int width = 0, height = 0;
    windowSize(width, height);
    if (mCaptureTexture->isLoaded() && width == mCaptureTexture->width() && height == mCaptureTexture->height())
        return true;
    return loadCaptureTexture(width, height);
}

void KaVisualFade::captureFrame()
{
    beginCapture();
    finishCapture();
}

void KaVisualFade::beginCapture()
{
    if (!mCaptureTexture)
        return;
    // A capture begun and not finished holds the frame it was asked for:
    // it is finished before another is begun over it.
    finishCapture();
    renderer.get()->enableTexture();
    {
        // The frame is drawn: the kept pixels it was drawn from are not
        // needed for the copy, and their storage, held a moment, becomes
        // the capture's rather than a second window's worth of fresh pages.
        Ka3DTexture::Recycling recycling;
        if (!mCacheSuspended) {
            KaScreenCache::suspendAll();
            mCacheSuspended = true;
        }
        fitCaptureToWindow();
    }
    mCaptureUnshown = true;
    mCaptureSprite.load(mCaptureTexture);
    renderer.get()->disableTexture();
    // The copy waits for the rasteriser to finish the frame: sent on now,
    // the frame is rasterised while the caller goes on with other work.
    glFlush();
    mCapturePending = true;
}

void KaVisualFade::finishCapture()
{
    if (!mCapturePending)
        return;
    mCapturePending = false;
    if (!mCaptureTexture || !mCaptureTexture->isLoaded())
        return;
    renderer.get()->enableTexture();
    mCaptureTexture->copyCurrentRender(0, 0, 0, 0);
    renderer.get()->disableTexture();
}

bool KaVisualFade::holdsCapture() const { return mCaptureTexture && mCaptureTexture->isLoaded(); }

void KaVisualFade::releaseCapture()
{
    // The fade that ended was an earlier one's: this capture's is to come.
    if (mCaptureUnshown)
        return;
    if (mCaptureTexture && mCaptureTexture->isLoaded()) {
        // A new name rather than storage of 0 x 0 under the same one: the
        // GL's view of the texture for sampling would keep the old storage
        // alive until the texture is next drawn.
        mCaptureTexture->destroy();
        mCaptureTexture->create();
    }
    if (mCacheSuspended) {
        KaScreenCache::resumeAll();
        mCacheSuspended = false;
    }
}

void KaVisualFade::animateFade()
{
    mCaptureAnimation.stop();
    mCaptureAnimation.timer().pausable(false);
    mCaptureSprite.setVisible(holdsCapture());
    mCaptureUnshown = false;
    startColorAnim(mCaptureAnimation, mCaptureSprite, KaColor(255, 255, 255, 255), KaColor(255, 255, 255, 0),
        { 0.0f, 1.0f }, 400.0f);
}

void KaVisualFade::animateBlackFade()
{
    // The capture sprite stays hidden: only its colour moves.
    mCaptureSprite.setVisible(false);
    mCaptureUnshown = false;
    releaseCapture();
    mCaptureAnimation.stop();
    mCaptureAnimation.timer().pausable(false);
    startColorAnim(mCaptureAnimation, mCaptureSprite, KaColor(255, 255, 255, 0), KaColor(255, 255, 255, 255),
        { 0.0f, 0.0f, 1.0f, 1.0f, 1.0f }, 2000.0f);

    mBlackSprite.setVisible(true);
    mBlackAnimation.stop();
    startColorAnim(mBlackAnimation, mBlackSprite, KaColor(255, 255, 255, 255), KaColor(255, 255, 255, 0),
        { 0.0f, 0.0f, 1.0f, 1.0f, 1.0f }, 2000.0f);
}
