/*
 * Keeps the main window's title, full-screen flag and cursor state, and passes each to the native
 * window once one is attached. A size change flows to the camera, the renderer's frame buffer, the
 * default screen and then the layout, in that order. textScale derives a text scale from the
 * window size and a reference size.
 */
#include "engine/gui/KaMainWindow.h"

#include <algorithm>

#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaINativeWindow.h"
#include "engine/input/KaScreen.h"

KaSingleton<KaMainWindow> mainWindow;

KaMainWindow::KaMainWindow()
    : mNativeWindow(nullptr)
    , mCloseRequested(false)
    , mNativeCursorVisible(true)
{
    // Calls the base setName directly, because this class's own setName override only stores the
    // native window's title.
    Ka3DObject2::setName("DoVizuru Application");
    KaLayout::setSizeType(Pixel);
    KaLayout::setPositionType(Pixel);
    KaLayout::setSize(KaVector3f32(0.0f, 0.0f, 100.0f));
    setUserSizeZ(100.0f);
    KaLayout::setPosition(KaVector3f32(0.5f, 0.5f, 0.5f));
}

KaMainWindow::~KaMainWindow() { }

bool KaMainWindow::create()
{
    initCamera();
    return true;
}

void KaMainWindow::setFullScreen(bool fullScreen)
{
    KaMainWindowBase::setFullScreen(fullScreen);
    if (mNativeWindow)
        mNativeWindow->setFullScreen(fullScreen);
}

void KaMainWindow::setName(const KaString& name)
{
    mTitle = name;
    if (mNativeWindow)
        mNativeWindow->setTitle(name);
}

void KaMainWindow::setSize(const KaVector3f32& requested)
{
    updateCamera(requested);
    // The window's drawable is the buffer everything is drawn into.
    renderer.get()->setFrameBufferSize(static_cast<int32_t>(requested.x), static_cast<int32_t>(requested.y));
    defaultScreen.get()->setSize(requested);
    KaMainWindowBase::setSize(requested);
}

float KaMainWindow::textScale()
{
    const float width = xSize();
    const float height = ySize();
    if (mTextReferenceSize.x <= 0.0f || mTextReferenceSize.y <= 0.0f || width <= 0.0f || height <= 0.0f)
        return 1.0f;
    // For a reference of 1280x720: a 1920x1080 window gives min(1.5, 1.5) = 1.5, and a 1920x720
    // window gives min(1.5, 1.0) = 1.0.
    return std::min(width / mTextReferenceSize.x, height / mTextReferenceSize.y);
}

void KaMainWindow::setNativeWindow(KaINativeWindow* window)
{
    mNativeWindow = window;
    // A title set before any native window existed is applied now; an empty title leaves the
    // native title as it is.
    if (mNativeWindow && mTitle.length() > 0)
        mNativeWindow->setTitle(mTitle);
}

void KaMainWindow::updateSizeFromNativeWindow()
{
    if (!mNativeWindow)
        return;
    const KaVector2s32 drawable = mNativeWindow->drawableSize();
    setSize(KaVector3f32(static_cast<float>(drawable.x), static_cast<float>(drawable.y), 0.0f));
}

void KaMainWindow::setNativeCursorVisible(bool visible)
{
    mNativeCursorVisible = visible;
    if (mNativeWindow)
        mNativeWindow->setCursorVisible(visible);
}
