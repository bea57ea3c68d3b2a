#include "engine/scene/KaTiledSurface.h"

#include <algorithm>

#include "engine/base/KaResidentPages.h"
#include "engine/base/KaStd.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaResourceManager.h"
#include "engine/maths/KaVector2s32.h"
#include "engine/graphics/KaTrimmedRows.h"
#include "engine/scene/KaDecodeAhead.h"

namespace {

// The part of [start, start + length] inside [low, high]; an empty overlap
// collapses to a zero-length span rather than an inverted one.
void intersect(float low, float high, float start, float length, float& from, float& to)
{
    from = start > low ? start : low;
    to = start + length < high ? start + length : high;
    if (to < from)
        to = from;
}

unsigned int aheadWindows = 0;

std::vector<KaTiledSurface*>& waitingAhead()
{
    static std::vector<KaTiledSurface*> list;
    return list;
}

void stopWaiting(KaTiledSurface* surface)
{
    std::vector<KaTiledSurface*>& list = waitingAhead();
    list.erase(std::remove(list.begin(), list.end(), surface), list.end());
}

} // namespace

KaTiledSurface::AheadWindow::AheadWindow() { ++aheadWindows; }

KaTiledSurface::AheadWindow::~AheadWindow()
{
    if (aheadWindows > 0)
        --aheadWindows;
    if (aheadWindows != 0)
        return;
    KaTiledSurface::finishWaitingAhead();
}

void KaTiledSurface::AheadWindow::finish() { KaTiledSurface::finishWaitingAhead(); }

KaTiledSurface::KaTiledSurface()
    : KaModel()
    , mTiledTexture()
    , mSortTransparentFaces(true)
    , mLeftCropping(0.0f)
    , mRightCropping(0.0f)
    , mTopCropping(0.0f)
    , mBottomCropping(0.0f)
    , mPath()
    , mCodec(nullptr)
    , mImageFormat(NONE)
    , mColorKeyActivated(false)
    , mColorKeyTolerance(0.0f)
    , mColorKey()
    , mFrameAnim()
    , mScreenCache()
    , mWaitsAhead(false)
    , mLoadsWhenShown(false)
    , mWaitsToShow(false)
{
    mFrameAnim.onFrameChanged.add(this, &KaTiledSurface::onFrameAnimCurrentFrameChanged);
}

KaTiledSurface::~KaTiledSurface()
{
    mFrameAnim.onFrameChanged.remove(this, &KaTiledSurface::onFrameAnimCurrentFrameChanged);
    unload();
}

KaIntrusivePtr<KaImage> KaTiledSurface::createFrameImage(const KaIVideoCodec& codec, KaImageFormat format)
{
    const unsigned int width = codec.width();
    const unsigned int height = codec.height();
    const KaVector2s32 optimised
        = Ka3DTexture::optimisedSize(KaVector2s32(static_cast<int>(width), static_cast<int>(height)));
    const unsigned int bufferWidth
        = static_cast<unsigned int>(optimised.x) < width + 4 ? static_cast<unsigned int>(optimised.x) : width + 4;
    const unsigned int bufferHeight
        = static_cast<unsigned int>(optimised.y) < height + 4 ? static_cast<unsigned int>(optimised.y) : height + 4;
    KaIntrusivePtr<KaImage> image(new KaImage());
    KaIntrusivePtr<KaPalette> noPalette;
    if (!image->create(width, height, noPalette, format, bufferWidth, bufferHeight))
        return KaIntrusivePtr<KaImage>();
    return image;
}

KaIntrusivePtr<KaImage> KaTiledSurface::decodeFrame(unsigned long frame, bool fresh)
{
    if (!mCodec)
        return KaIntrusivePtr<KaImage>();
    KaIntrusivePtr<KaImage> image = createFrameImage(*mCodec, mImageFormat);
    // A picture loaded for the first time lands in fresh pages, which the
    // decode would fault in one by one (a picture decoded ahead has its
    // pages taken on its worker). Recycled pages are resident already.
    if (image && fresh)
        KaResidentPages::populate(image->buffer(), image->bufferSize());
    if (!image || !mCodec->update(frame, *image))
        return KaIntrusivePtr<KaImage>();
    return image;
}

KaIntrusivePtr<KaImage> KaTiledSurface::aheadImage(const KaPath& path) const
{
    // A colour key changes the decode: such a surface decodes its own, and a
    // picture decoded ahead stays for a plain surface of the same file.
    if (mColorKeyActivated)
        return KaIntrusivePtr<KaImage>();
    KaIntrusivePtr<KaImage> image = KaDecodeAhead::take(path);
    // Decoded from what the file held when it was started: the header read
    // since must still describe it.
    if (!image || mCodec->nbFrames() > 1 || image->format() != mImageFormat || image->width() != mCodec->width()
        || image->height() != mCodec->height())
        return KaIntrusivePtr<KaImage>();
    return image;
}

bool KaTiledSurface::load(const KaPath& path)
{
    unload();
    mPath = path;
    const KaPath name = KaPath(path + ".tt");
    KaTiledTexture* shared = resourceManager.get()->findResource<KaTiledTexture>(name);
    if (shared) {
        setTiledTexture(KaIntrusivePtr<KaTiledTexture>(shared));
        return true;
    }

    mCodec = core.get()->createVideoCodec(path);
    if (!mCodec)
        return false;
    updateVideoProperties();
    // Nothing is listed until the picture is really there: a file that
    // cannot be read now may be readable on the next attempt.
    if (!readHeader(path, false))
        return false;
    if (mLoadsWhenShown && aheadWindows == 0 && !mColorKeyActivated && mCodec->nbFrames() <= 1
        && mCodec->decodesRows()) {
        // Most of a game's panels stay hidden for long stretches: their
        // pictures cost nothing until first drawn. The decoder and the file
        // are let go; the decode opens them again.
        mCodec->closeFile();
        mWaitsToShow = true;
        return true;
    }
    if (aheadWindows > 0 && !mColorKeyActivated && mCodec->nbFrames() <= 1) {
        // The picture's own thread is still at it: what the window loads
        // next is decoded meanwhile, and the picture taken at finishAhead().
        if (KaDecodeAhead::decoding(path)) {
            waitAhead();
            return true;
        }
        // Beside a picture waited for, one still picture's rows are decoded
        // and kept trimmed, to go up once the waited-for picture has: its
        // texture made now would stand beside the picture decoded ahead and
        // the storage that picture's texture takes, a moment of more memory
        // than the change needs. Anything else loaded first finishes what
        // waits.
        if (!waitingAhead().empty() && !rowsWaiting() && takesRows())
            return decodeRowsAhead(path);
    }
    finishWaitingAhead();
    return loadPicture(path);
}

void KaTiledSurface::waitAhead()
{
    mWaitsAhead = true;
    waitingAhead().push_back(this);
}

bool KaTiledSurface::rowsWaiting()
{
    for (const KaTiledSurface* surface : waitingAhead())
        if (surface->mWaitingRows)
            return true;
    return false;
}

void KaTiledSurface::finishWaitingAhead()
{
    while (!waitingAhead().empty())
        waitingAhead().front()->finishAhead();
}

bool KaTiledSurface::takesRows() const
{
    return mCodec && mCodec->nbFrames() <= 1 && mImageFormat == RGBA8888 && mCodec->decodesRows();
}

bool KaTiledSurface::decodeRowsAhead(const KaPath& path)
{
    KaIntrusivePtr<KaTiledTexture> texture(new KaTiledTexture());
    // A picture that turns out not to trim (its whole image needed) has
    // the waited-for pictures finished first: the whole image then takes
    // what they leave rather than standing beside them.
    std::unique_ptr<KaTrimmedRows> rows = makeRows(*texture, true);
    if (!mCodec->decodeRows(*rows) || !rows->finish()) {
        unload();
        return false;
    }
    if (rows->wholeImage()) {
        finishWaitingAhead();
        if (!texture->loadTrimmed(*rows, path)) {
            unload();
            return false;
        }
        return list(path, texture, KaIntrusivePtr<KaImage>());
    }
    mWaitingTexture = texture;
    mWaitingRows = std::move(rows);
    waitAhead();
    return true;
}

bool KaTiledSurface::finishAhead()
{
    if (!mWaitsAhead)
        return false;
    mWaitsAhead = false;
    stopWaiting(this);
    const KaPath path = mPath;
    KaIntrusivePtr<KaTiledTexture> texture = mWaitingTexture;
    std::unique_ptr<KaTrimmedRows> rows = std::move(mWaitingRows);
    mWaitingTexture = KaIntrusivePtr<KaTiledTexture>();
    // Another surface of the file may have finished first: its tiles serve,
    // as they would have served a later load.
    if (KaTiledTexture* shared = resourceManager.get()->findResource<KaTiledTexture>(KaPath(path + ".tt"))) {
        mFrameAnim.reset();
        delete mCodec;
        mCodec = nullptr;
        setTiledTexture(KaIntrusivePtr<KaTiledTexture>(shared));
        return true;
    }
    if (!rows)
        return loadPicture(path);
    if (!texture->loadTrimmed(*rows, path)) {
        unload();
        return false;
    }
    rows.reset();
    return list(path, texture, KaIntrusivePtr<KaImage>());
}

bool KaTiledSurface::showPicture()
{
    if (!mWaitsToShow)
        return false;
    mWaitsToShow = false;
    // Another surface of the file may have made its tiles meanwhile.
    if (KaTiledTexture* shared = resourceManager.get()->findResource<KaTiledTexture>(KaPath(mPath + ".tt"))) {
        delete mCodec;
        mCodec = nullptr;
        setTiledTexture(KaIntrusivePtr<KaTiledTexture>(shared));
        return true;
    }
    // The header read at load() may no longer describe the file: the rows
    // and the image are made from the header read now.
    const KaPath path = mPath;
    if (!readHeader(path, true))
        return false;
    finishWaitingAhead();
    return loadPicture(path);
}

bool KaTiledSurface::readHeader(const KaPath& path, bool waitedToShow)
{
    const bool read = mCodec && mCodec->load(path);
    if (read) {
        mImageFormat = mCodec->imageFormat();
        // A picture that waited to show was taken as a still one.
        if (mImageFormat != NONE && (!waitedToShow || mCodec->nbFrames() <= 1))
            return true;
    }
    // What was started ahead for the file at its load found the same damage.
    // A picture that waited to show was loaded outside any window: a decode
    // started for the file since is another load's.
    if (!waitedToShow)
        KaDecodeAhead::take(path);
    if (read)
        KaPrintf("KaTiledSurface::load: Wrong image format on file %s\n", path.c_str());
    unload();
    return false;
}

KaVector2s32 KaTiledSurface::pictureSize() const
{
    if (mWaitsToShow && mCodec)
        return KaVector2s32(static_cast<int>(mCodec->width()), static_cast<int>(mCodec->height()));
    return mTiledTexture ? mTiledTexture->pictureSize() : KaVector2s32(0, 0);
}

std::unique_ptr<KaTrimmedRows> KaTiledSurface::makeRows(KaTiledTexture& texture, bool finishFirst)
{
    return std::unique_ptr<KaTrimmedRows>(new KaTrimmedRows(
        mCodec->width(), mCodec->height(), static_cast<unsigned int>(texture.tileSize().x), [this, finishFirst]() {
            if (finishFirst)
                finishWaitingAhead();
            KaIntrusivePtr<KaImage> whole = createFrameImage(*mCodec, mImageFormat);
            if (whole)
                whole->setAccessName(mPath);
            return whole;
        }));
}

bool KaTiledSurface::loadPicture(const KaPath& path)
{
    KaIntrusivePtr<KaTiledTexture> texture(new KaTiledTexture());
    KaIntrusivePtr<KaImage> image = aheadImage(path);
    if (image) {
        // The header's read opened the file for a decode that is not needed.
        mCodec->closeFile();
    } else if (takesRows()) {
        if (!loadStill(path, *texture)) {
            unload();
            return false;
        }
    } else {
        image = decodeFrame(0, true);
        if (!image) {
            unload();
            return false;
        }
    }
    return list(path, texture, image);
}

bool KaTiledSurface::list(
    const KaPath& path, const KaIntrusivePtr<KaTiledTexture>& texture, const KaIntrusivePtr<KaImage>& image)
{
    // A still picture gets no other frame: its clear margins need no memory.
    if (image && mCodec->nbFrames() <= 1)
        texture->loadTrimmed(*image);
    else if (image)
        texture->load(*image);
    texture->setAccessName(KaPath(path + ".tt"));
    resourceManager.get()->addResource(*texture);
    setTiledTexture(texture);
    return true;
}

bool KaTiledSurface::loadStill(const KaPath& path, KaTiledTexture& texture)
{
    // A painted state covers the whole scene but shows in a corner of it:
    // its rows are taken one by one and only what is not clear is kept,
    // rather than the whole picture living until its part is uploaded.
    std::unique_ptr<KaTrimmedRows> rows = makeRows(texture, false);
    if (!mCodec->decodeRows(*rows) || !rows->finish())
        return false;
    return texture.loadTrimmed(*rows, path);
}

bool KaTiledSurface::load(const KaImage& image)
{
    unload();
    mPath = image.getAccessName();
    const KaPath name = KaPath(mPath + ".tt");
    KaTiledTexture* shared = resourceManager.get()->findResource<KaTiledTexture>(name);
    if (shared) {
        setTiledTexture(KaIntrusivePtr<KaTiledTexture>(shared));
        return true;
    }
    KaIntrusivePtr<KaTiledTexture> texture(new KaTiledTexture());
    texture->load(image);
    texture->setAccessName(name);
    resourceManager.get()->addResource(*texture);
    setTiledTexture(texture);
    return true;
}

bool KaTiledSurface::load(KaIntrusivePtr<Ka3DTexture>& texture)
{
    unload();
    if (!texture)
        return false;
    const KaPath name = KaPath(texture->getAccessName() + ".tt");
    KaTiledTexture* shared = resourceManager.get()->findResource<KaTiledTexture>(name);
    if (shared) {
        setTiledTexture(KaIntrusivePtr<KaTiledTexture>(shared));
        return true;
    }
    KaIntrusivePtr<KaTiledTexture> tiled(new KaTiledTexture());
    tiled->load(texture);
    tiled->setAccessName(name);
    resourceManager.get()->addResource(*tiled);
    setTiledTexture(tiled);
    return true;
}

void KaTiledSurface::unload()
{
    // The clock stops with its codec: a frame change must not reach a codec
    // that is gone.
    mFrameAnim.reset();
    mWaitsToShow = false;
    if (mWaitsAhead) {
        mWaitsAhead = false;
        stopWaiting(this);
    }
    mWaitingRows.reset();
    mWaitingTexture = KaIntrusivePtr<KaTiledTexture>();
    // The pixels of the picture going are no use to the next one.
    if (mScreenCache)
        mScreenCache->release();
    delete mCodec;
    mCodec = nullptr;
    setTiledTexture(KaIntrusivePtr<KaTiledTexture>());
}

void KaTiledSurface::setTiledTexture(const KaIntrusivePtr<KaTiledTexture>& texture)
{
    mTiledTexture = texture;
    if (!mTiledTexture) {
        resizeMeshes(0);
        return;
    }
    const int columns = mTiledTexture->numberOfColumns();
    const int rows = mTiledTexture->numberOfRow();
    resizeMeshes(columns > 0 && rows > 0 ? static_cast<unsigned long>(columns) * static_cast<unsigned long>(rows) : 0);
    setName(KaString(mTiledTexture->getAccessName() + ".surface"));
    updateSurface();
}

void KaTiledSurface::updateSurface()
{
    if (!mTiledTexture)
        return;
    const int columns = mTiledTexture->numberOfColumns();
    const int rows = mTiledTexture->numberOfRow();
    const KaColor vertexColor = color();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const unsigned long index = static_cast<unsigned long>(r) * static_cast<unsigned long>(columns) + c;
            if (index >= meshCount())
                return;
            const KaTiledTexture::Tile& tile = mTiledTexture->tile(KaVector2s32(c, r));
            KaMesh& mesh = this->mesh(index);
            mesh.setConf(4, 4, KaMesh::TRIANGLE_STRIP, 0, 0);
            mesh.setSortTransparentFaces(mSortTransparentFaces);
            mesh.defaultMaterial(tile.texture);

            const float x = tile.position.x;
            const float y = tile.position.y;
            const float width = tile.size.x;
            const float height = tile.size.y;
            float x0 = 0.0f;
            float x1 = 0.0f;
            float y0 = 0.0f;
            float y1 = 0.0f;
            intersect(mLeftCropping, 1.0f - mRightCropping, x, width, x0, x1);
            intersect(mBottomCropping, 1.0f - mTopCropping, y, height, y0, y1);

            const float xs[4] = { x0, x1, x1, x0 };
            const float ys[4] = { y0, y0, y1, y1 };
            for (unsigned int v = 0; v < 4; ++v) {
                mesh.setVertex(v, KaVector3f32(xs[v] - 0.5f, ys[v] - 0.5f, 0.0f));
                const float u = width != 0.0f ? (xs[v] - x) / width : 0.0f;
                const float t = height != 0.0f ? (ys[v] - y) / height : 0.0f;
                mesh.setTextureUV(v, KaVector2f32(u, t));
                mesh.setNormal(v, KaVector3f32(0.0f, 0.0f, 1.0f));
                mesh.setColor(v, vertexColor);
            }
            mesh.setIndex(0, 0);
            mesh.setIndex(1, 1);
            mesh.setIndex(2, 3);
            mesh.setIndex(3, 2);
        }
    }
}

void KaTiledSurface::update(const KaImage& image)
{
    if (!mTiledTexture)
        return;
    mTiledTexture->update(image);
    setTiledTexture(mTiledTexture);
}

bool KaTiledSurface::isLoaded() const { return mTiledTexture && mTiledTexture->isLoaded(); }

void KaTiledSurface::draw()
{
    if (mWaitsAhead)
        finishAhead();
    if (mWaitsToShow)
        showPicture();
    if (!isLoaded())
        return;
    const bool moving = mCodec && mCodec->nbFrames() > 1;
    if (!mScreenCache || moving || !worldVisible() || drawNormals()) {
        KaModel::draw();
        return;
    }
    mMeshList.clear();
    for (unsigned long i = 0; i < meshCount(); ++i)
        mMeshList.push_back(&mesh(i));
    if (mScreenCache->begin(worldTransformationMatrix(), mMeshList.data(), mMeshList.size()))
        return;
    KaModel::draw();
    mScreenCache->finish();
}

void KaTiledSurface::setScreenCached(bool cached)
{
    if (!cached)
        mScreenCache.reset();
    else if (!mScreenCache)
        mScreenCache.reset(new KaScreenCache());
}

void KaTiledSurface::setLeftCropping(float fraction)
{
    mLeftCropping = fraction;
    updateSurface();
}

void KaTiledSurface::setRightCropping(float fraction)
{
    mRightCropping = fraction;
    updateSurface();
}

void KaTiledSurface::setTopCropping(float fraction)
{
    mTopCropping = fraction;
    updateSurface();
}

void KaTiledSurface::setBottomCropping(float fraction)
{
    mBottomCropping = fraction;
    updateSurface();
}

void KaTiledSurface::play()
{
    if (!mCodec)
        return;
    mFrameAnim.setFrameCount(mCodec->nbFrames());
    mFrameAnim.setFrameRate(mCodec->frameRate());
    mFrameAnim.play();
}

void KaTiledSurface::stop() { mFrameAnim.stop(); }

void KaTiledSurface::pause() { mFrameAnim.pause(); }

void KaTiledSurface::cont() { mFrameAnim.cont(); }

void KaTiledSurface::setColorKeyActivated(bool activated)
{
    mColorKeyActivated = activated;
    if (mCodec)
        mCodec->setColorKeyActivated(activated);
}

void KaTiledSurface::setColorKey(const KaColor& color)
{
    mColorKey = color;
    if (mCodec)
        mCodec->setColorKey(color);
}

void KaTiledSurface::setColorKeyTolerence(float tolerance)
{
    mColorKeyTolerance = tolerance;
    if (mCodec)
        mCodec->setColorKeyTolerence(tolerance);
}

void KaTiledSurface::updateVideoProperties()
{
    if (!mCodec)
        return;
    mCodec->setColorKeyActivated(mColorKeyActivated);
    mCodec->setColorKey(mColorKey);
    mCodec->setColorKeyTolerence(mColorKeyTolerance);
}

unsigned long KaTiledSurface::bufferSize() { return 1; }

void KaTiledSurface::setBufferSize(unsigned long) { }

void KaTiledSurface::entry() { }

bool KaTiledSurface::onFrameAnimCurrentFrameChanged()
{
    if (!mCodec)
        return false;
    if (mImageFormat == NONE) {
        KaPrintf("KaTiledSurface::load: Wrong image format on file %s\n", mPath.c_str());
        return false;
    }
    KaIntrusivePtr<KaImage> image = decodeFrame(static_cast<unsigned long>(mFrameAnim.currentFrame()));
    if (image)
        update(*image);
    return false;
}
