#ifndef KA_MODEL_ANIMATION_LINK_H
#define KA_MODEL_ANIMATION_LINK_H

// What a model asks of its skeletal and vertex animations, in one place: the
// model only holds them, starts them and reads them. Include from KaModel.cpp
// only.

#include "engine/containers/KaArray.h"
#include "engine/containers/KaIntrusivePtr.h"
#include "engine/core/KaString.h"
#include "engine/maths/KaTRS.h"
#include "engine/maths/KaVector3f32.h"
#include "engine/scene/KaModelAnimation.h"
#include "engine/scene/KaModelVertexAnimation.h"

struct KaModelAnimationLink {
    // Animations may be released while the frame still runs them: the last
    // reference a model drops hands them to the deferred deletion.
    static void releaseLater(KaIntrusivePtr<KaModelAnimation>& pointer)
    {
        pointer.setDeleter(&KaModelAnimation::deleteLater);
    }
    static void releaseLater(KaIntrusivePtr<KaModelVertexAnimation>& pointer)
    {
        pointer.setDeleter(&KaModelVertexAnimation::deleteLater);
    }

    static void setRepeatCount(KaModelAnimation& animation, unsigned int count) { animation.setRepeatCount(count); }

    static void play(KaModelAnimation& animation) { animation.play(); }

    // The first track named like the bone; KaModelAnimation::mNoBone when
    // none has that name.
    static unsigned long track(const KaModelAnimation& animation, const KaString& name)
    {
        return animation.findBone(name);
    }
    static uint64_t namesStamp(const KaModelAnimation& animation) { return animation.namesStamp(); }
    // Asks the memory for the rows of those tracks at the current frame.
    static void prefetchRows(const KaModelAnimation& animation, const uint32_t* tracks, unsigned long count)
    {
        animation.prefetchCurrentRows(tracks, count);
    }
    // That track's transform at the animation's current frame.
    static KaTRS trackTransform(const KaModelAnimation& animation, unsigned long track)
    {
        return animation.getTRS(track, animation.currentFrame(), false);
    }

    // One bone record from the frame table's track of that name (the
    // identity when the animation has none).
    static bool saveTableBone(const KaModelAnimation& animation, KaStream& stream, const KaString& name)
    {
        return animation.saveTableBone(stream, name, animation.findBone(name));
    }

    static void setRepeatCount(KaModelVertexAnimation& animation, unsigned int count)
    {
        animation.setRepeatCount(count);
    }
    static void play(KaModelVertexAnimation& animation) { animation.play(); }

    // The animation's current vertices when it animates the mesh of that
    // name, else null. Valid until the next call on any vertex animation.
    static const KaArray<KaVector3f32>* verticesFor(KaModelVertexAnimation& animation, const KaString& meshName)
    {
        if (!(animation.name() == meshName))
            return nullptr;
        return &animation.getVertices();
    }
};

#endif
