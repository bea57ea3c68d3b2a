#ifndef CHARACTERS_SHADOW_H
#define CHARACTERS_SHADOW_H

#include <array>
#include <vector>

#include "engine/color/KaColor.h"
#include "engine/containers/KaIntrusivePtr.h"
#include "engine/core/KaWorkerThread.h"
#include "engine/graphics/KaCamera.h"
#include "engine/graphics/KaCoverageMask.h"
#include "engine/maths/KaMatrix4x4.h"

class Character;
class InGameScene;
class Ka3DObject2;

// The one shadow the characters of a scene cast together: once a frame
// their silhouettes, seen from the scene's shadow light, are filled into a
// square texture, which is then laid over the scene's shadow-receiving
// models by eye-linear texture generation.
//
// The silhouettes are filled on the CPU and only the rows that changed are
// sent to the texture: drawing them in the frame buffer and copying them
// out would make every frame wait for the GL. The texture holds coverage
// as intensity, whatever the window's frame buffer.
//
// The fill can run on a worker thread of its own from the moment the
// characters' poses are final in the game's update until the projection
// (beginTexture, then finishTexture before anything reads the coverage or
// draws the projection). The worker reads only copies made at the hand-over,
// so the characters may change, go or be unloaded meanwhile; finishTexture
// gathers the inputs again and fills anew when any differs from the copies.
//
// One per scene, created with its geometry and destroyed with it. Needs the
// GL context current. Main thread only (but for its own worker). Not
// copyable.
class CharactersShadow {
public:
    static constexpr unsigned int mSide = 720;

    CharactersShadow();
    ~CharactersShadow();
    CharactersShadow(const CharactersShadow&) = delete;
    CharactersShadow& operator=(const CharactersShadow&) = delete;

    // The light's camera and the empty texture.
    void create(InGameScene* scene);
    // Gives the texture back to GL and drops the camera; create() may follow.
    void destroy();
    // Fills the visible characters' silhouettes, seen from the shadow light,
    // into the texture; the frame buffer is not touched. Without a light the
    // camera keeps its last pose.
    void createTexture(InGameScene* scene);
    // createTexture in two halves: the light's camera is placed and the
    // fill of what the characters show now handed to the worker (or, once
    // the worker has had no core for it a few fills in a row, left to
    // finishTexture on this thread); a fill already under way is left to
    // run. finishTexture waits for it, fills again on this thread when the
    // light or a visible character's meshes, matrices or points differ
    // from what was handed over, and sends what changed to the texture. It
    // does nothing when no fill is under way; draw, coverage's readers and
    // destroy finish a fill first. What the characters show the same as at
    // the last fill is neither filled nor sent again (the worker is not
    // given it); a change since is filled at finishTexture.
    void beginTexture(InGameScene* scene);
    void finishTexture();
    // At the frame's start, before anything is posed: decides whether this
    // frame's fill is offered to the worker and, when it is, wakes the
    // worker to wait awake for the hand-over (a sleeping thread starts long
    // after it is woken). A frame that then hands nothing over sends it
    // back to sleep at finishTexture.
    void wakeWorker();
    // Whether a fill was handed over and not yet finished.
    bool fillUnderWay() const { return mFillBegun; }
    // Fills the worker made, and fills handed to it that it had not started
    // when they were needed (made here instead): for tests and benchmarks.
    unsigned long workerFills() const { return mWorker.ranOnThread(); }
    unsigned long takenBackFills() const { return mWorker.takenBack(); }
    // How many finished fills were found stale and filled again, and how
    // many fills were made or handed over in all: for tests.
    unsigned long refills() const { return mRefills; }
    unsigned long fills() const { return mFills; }
    // Texels sent to the texture so far: for tests and benchmarks.
    unsigned long long sentTexels() const { return mSentTexels; }
    // Whether the fill is made on this thread, when it is needed, once the
    // worker has had no core for it a few times in a row (true by default);
    // false offers it every fill.
    void setFillHereWhenTakenBack(bool fillHere) { mFillHereWhenTakenBack = fillHere; }
    // Every fill made on this thread when it is needed, the worker never
    // woken (false by default).
    void setFillHere(bool fillHere) { mAlwaysFillHere = fillHere; }
    // Projects the texture onto the shadow-receiving models, under the
    // scene camera the caller applied (its view is what the projection is
    // set against).
    void draw(InGameScene* scene);
    // Draws nothing of its own: the texture is filled by createTexture.
    void drawTexture();

    // A point the light's camera could be aimed at, made by create() and
    // deleted by destroy() (null otherwise); nothing aims at it yet.
    static Ka3DObject2* camTarget;

    // The two passes of the application's frame, each with its own shadow
    // mode. Both do nothing unless the scene has a player, a shadow light
    // and its shadow: then the texture pass fills the texture, and the
    // projection pass applies the scene's current camera (none: nothing)
    // and projects.
    static bool shadowWanted(InGameScene* scene);
    static void renderTexturePass(InGameScene* scene);
    static void renderProjectionPass(InGameScene* scene);
    // The texture pass in two halves, for a caller with other work to do
    // meanwhile: the fill starts on the worker, and ends and is sent to the
    // texture before the projection pass. Begun while a fill is under way
    // (handed over by the scene's update), it leaves that one to run.
    static void beginTexturePass(InGameScene* scene);
    static void finishTexturePass(InGameScene* scene);
    // wakeWorker, when the scene has a shadow to fill: for the application's
    // frame, before the game's update.
    static void wakeWorkerPass(InGameScene* scene);

    // The GL texture name (0 before create and after destroy) and its side
    // in texels (0: no storage yet).
    unsigned int texture() const { return mTexture; }
    unsigned int textureSize() const { return mTextureSize; }
    const KaIntrusivePtr<KaCamera>& camera() const { return mCamera; }
    // What the texture holds, for a reader without GL (a fill under way is
    // finished first).
    const KaCoverageMask& coverage()
    {
        finishTexture();
        return mCoverage;
    }

    // Whether receiver i (of the scene's shadow-receiving models, one per
    // walkable zone) is drawn: some of it lies in the light's view, between
    // its near and far planes, under the texels that hold coverage.
    bool receives(InGameScene* scene, unsigned long receiver) const;
    // The window rectangle [left, right) x [bottom, top) the projection can
    // darken from the texels of columns [texels[0], texels[2]) and rows
    // [texels[1], texels[3]): where they fall on the receivers, seen
    // through sceneClip (the scene camera's projection times its view)
    // into viewport (x, y, width, height). An empty rectangle when they fall
    // on none; false when no bound can be given (a receiver behind the eye).
    bool screenBounds(InGameScene* scene, const KaMatrix4x4& sceneClip, const int* viewport,
        const unsigned int* texels, int& left, int& bottom, int& right, int& top) const;
    // The window rectangles (left, bottom, right, top) the projection is
    // drawn in: one per silhouette, those that overlap made one, so that no
    // pixel is darkened twice. Empty when nothing is covered or nothing
    // covered falls on a receiver; false when no bound can be given.
    bool projectionRectangles(InGameScene* scene, const KaMatrix4x4& sceneClip, const int* viewport,
        std::vector<std::array<int, 4>>& rectangles) const;
    // The projection is drawn within projectionRectangles (true by default) or over
    // every receiver, the plain way, for comparing the two.
    void setBounded(bool bounded) { mBounded = bounded; }

    // A visible mesh of a character, as the fill reads it: its points and
    // indices at those offsets in the gathered copies. One marked as a
    // region starts the next character's region and fills nothing.
    struct MeshFill {
        KaMatrix4x4 clip;
        size_t pointsAt;
        size_t pointCount;
        size_t indicesAt;
        size_t indexCount;
        KaCoverageMask::Topology topology;
        bool region;
    };
    // Everything a fill reads, copied off the scene's characters (the
    // light's camera placed first), and the fill it makes: what the worker
    // is handed, and what a benchmark times the fill on.
    struct Gathered {
        KaMatrix4x4 lightClip;
        std::vector<MeshFill> fills;
        std::vector<KaVector3f32> points;
        std::vector<uint16_t> indices;
        void clear();
        bool operator==(const Gathered& other) const;
    };
    // What the last fill of each character's region read, and the texels
    // it set: a region whose meshes, matrices and points are the same bytes
    // again (a character standing still, or posed alike) is set again from
    // its texels rather than filled from its triangles.
    struct FillCache {
        struct Region {
            std::vector<MeshFill> fills;
            std::vector<KaVector3f32> points;
            std::vector<uint16_t> indices;
            std::vector<unsigned char> texels;
            unsigned int bounds[4] = { 0, 0, 0, 0 };
            // Whether texels holds what these inputs fill, and the fills
            // since the inputs last came again (8: long ago).
            bool recorded = false;
            unsigned int sinceSame = 8;
        };
        std::vector<Region> regions;
        // The mask the texels were set on, as it was then.
        unsigned int side = 0;
        unsigned int margin = 0;
        bool cull = false;
        // The mask as the last fill left it: while it holds that fill
        // still, a region whose inputs are the same again is left in place
        // on it, neither emptied, set again nor sent.
        uint64_t clearStamp = 0;
        uint64_t changes = 0;
        // Kept for their storage: the regions asked to be left, and
        // whether each region's inputs are the same as its last fill's.
        std::vector<KaCoverageMask::Keep> keep;
        std::vector<unsigned char> same;
    };
    void gather(InGameScene* scene, Gathered& gathered);
    // Clears the coverage and fills what was gathered, region by region,
    // with the cache (if any) kept and used. A cache belongs to one mask.
    static void fill(KaCoverageMask& coverage, const Gathered& gathered, FillCache* cache = nullptr);

private:
    void placeLightCamera(InGameScene* scene);
    static void gatherSilhouette(Character* character, Gathered& gathered);
    void fillGathered();
    // fillGathered, the coverage then holding what mGathered held, kept as
    // what it was filled from (mGathered is left to the next gather).
    void fillFromGathered();
    void keepFilledFrom();
    // finishTexture but for the worker's release.
    void endFill();
    // Whether this fill is offered to the worker (the fallback's count
    // moves on).
    bool offerToWorker();
    void drawReceivers(InGameScene* scene, const KaColor& shadowColor);
    // Calls visit with each part of the receiver's triangles that lies in
    // the light's view between its near and far planes and under the given
    // texels (columns [0], [2], rows [1], [3], one texel of filtering more),
    // until visit returns false. False when the receiver's triangles cannot
    // be walked (a mesh not made of separate triangles).
    template <class Visit>
    bool forEachLitPart(InGameScene* scene, unsigned long receiver, const unsigned int* texels, Visit visit) const;

    unsigned int mTexture;
    unsigned int mTextureSize;
    bool mBounded;
    KaIntrusivePtr<KaCamera> mCamera;
    KaCoverageMask mCoverage;
    // Kept from frame to frame for its storage.
    std::vector<std::array<int, 4>> mRectangles;
    // What the fill under way (or the last one) read, and what the
    // characters showed when it was checked: kept for their storage.
    Gathered mGathered;
    Gathered mCheck;
    FillCache mFillCache;
    // The rectangles of the coverage sent to the texture: kept for their
    // storage.
    std::vector<KaCoverageMask::Bounds> mTouchedAreas;
    KaWorkerThread mWorker;
    // A fill handed to the worker and not yet sent to the texture, and the
    // scene it was gathered from.
    bool mFillBegun;
    InGameScene* mFillScene;
    unsigned long mRefills;
    unsigned long mFills;
    unsigned long long mSentTexels;
    // The fill is left to finishTexture, on this thread: the worker was
    // not woken.
    bool mFillHere;
    // Fills in a row the worker had not started when they were needed, and
    // those done here since.
    unsigned int mTakenBack;
    unsigned int mFilledHere;
    bool mFillHereWhenTakenBack;
    bool mAlwaysFillHere;
    // wakeWorker decided for the coming hand-over: offered (and the worker
    // woken) or not.
    bool mOfferDecided;
    bool mOffered;
    // What the coverage was last filled from, when it holds that fill.
    Gathered mFilled;
    bool mFilledValid;
    // The fill handed over read what the coverage was filled from: none
    // was made.
    bool mFillUnchanged;
};

#endif
