// The script functions for the scene's objects, background and markers.

#include "engine/base/KaStd.h"
#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaLayout.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/scene/KaTiledSurface.h"
#include "engine/script/KaLuaGUI.h"
#include "game/api/ExportedFunctions.h"
#include "game/api/ExportedFunctionsGame.h"
#include "game/application/Application.h"

using namespace ExportedFunctionsGame;

namespace {

// The lookup is made only in a loaded GUI; an unloaded one answers null, the same as a name it
// lacks, so callers treat both as a miss.
KaLayout* layoutOf(KaLuaGUI& gui, const KaString& name) { return gui.isLoaded() ? gui.layout(name) : nullptr; }

// A still picture, or a film that could not be read, has no frames to step
// through at a rate: started, it plays nothing and never ends.
bool playsFrames(const KaString& name)
{
    KaSpriteLayout* sprite = scene().backgroundGui().spriteLayout(name);
    // No sprite of that name in the background GUI counts as nothing to play, so StartAnimation
    // gives up its wait.
    if (!sprite)
        return false;
    const KaFrameAnim& frames = sprite->surface().frameAnim();
    // All three must hold: a running animation with frames and a rate above zero; a zero rate
    // alone fails it, whatever the frame count.
    return frames.isRunning() && frames.frameCount() > 0 && frames.frameRate() > 0.0f;
}

// The scene model, else the background GUI's layout, else the For GUI's,
// each miss printed with its own line.
// A scene's painted states are layouts of its Set or For GUI, shown and
// hidden in every normal play: the lines of the lookups that missed are
// printed only when the name is found nowhere, so that they always mean a
// name the scene lacks.
void setObjectVisible(const KaString& name, bool visible, const char* const lines[3])
{
    // A 3D model of that name wins: the layouts are not looked up and nothing is printed.
    KaIntrusivePtr<KaModel> model = scene().model(name);
    if (model) {
        model->setVisible(visible);
        return;
    }
    // The Set GUI is tried before the For GUI, so when both hold the name only the Set layout
    // changes.
    KaLayout* layout = layoutOf(scene().backgroundGui(), name);
    if (!layout)
        layout = layoutOf(game().forGui(), name);
    if (layout) {
        layout->setVisible(visible);
        return;
    }
    // All three lines are printed, each taking the name through its single %s.
    for (int i = 0; i < 3; ++i)
        KaPrintf(lines[i], name.c_str());
}

} // namespace

void LoadObjectMaterials(const KaString& folder)
{
    if (!scene().loadObjectMaterials(folder))
        KaPrintf("[LoadObjectMaterials] Scene \"%s\" doesn't exist or no Object in this scene.\n", folder.c_str());
}

void LoadObjectMaterials(const KaString& folder, const KaString& object)
{
    if (!scene().loadObjectMaterials(folder, object))
        KaPrintf("[LoadObjectMaterials] Object \"%s\" doesn't exist in scene : \"%s\" or there is no material for this "
                 "object.\n",
            object.c_str(), folder.c_str());
}

void HideObject(const KaString& name)
{
    // Ordered as setObjectVisible looks: the 3D model, the Set GUI, then the For GUI.
    static const char* const lines[3]
        = { "[HideObject] Object 3D \"%s\" doesn't exist.\n", "[HideObject] \"Set\" Object 2D \"%s\" doesn't exist.\n",
              "[HideObject] \"For\" Object 2D \"%s\" doesn't exist.\n" };
    setObjectVisible(name, false, lines);
}

void ShowObject(const KaString& name)
{
    static const char* const lines[3]
        = { "[ShowObject] Object3D \"%s\" doesn't exist.\n", "[ShowObject] \"Set\" Object 2D \"%s\" doesn't exist.\n",
              "[ShowObject] \"For\" Object 2D \"%s\" doesn't exist.\n" };
    setObjectVisible(name, true, lines);
}

void ShowAllObjects(const KaString& text)
{
    if (!scene().showAllObjects(text))
        KaPrintf("[ShowAllObjects] Scene \"%s\" doesn't exist or no object in this scene.\n", text.c_str());
}

void SetBackground(const KaString& name)
{
    if (!setBackground(name))
        KaPrintf("[SetBackground] Background \"%s\" doesn't exist.\n", name.c_str());
}

void AddBlockingObject(const KaString& name)
{
    // Only a 3D model can block: a name found as a 2D layout of the Set GUI gets the 3D line
    // printed yet is not added, and a name found nowhere gets both lines.
    if (scene().model(name)) {
        scene().addBlockingObject(name);
        return;
    }
    KaPrintf("[AddBlockingObject] Object3D \"%s\" doesn't exist.\n", name.c_str());
    if (!layoutOf(scene().backgroundGui(), name))
        KaPrintf("[AddBlockingObject] Object 2D \"%s\" doesn't exist.\n", name.c_str());
}

void RemoveBlockingObject(const KaString& name)
{
    // Same rule as AddBlockingObject: only a 3D model is taken out.
    if (scene().model(name)) {
        scene().removeBlockingObject(name);
        return;
    }
    KaPrintf("[RemoveBlockingObject] Object3D \"%s\" doesn't exist.\n", name.c_str());
    if (!layoutOf(scene().backgroundGui(), name))
        KaPrintf("[RemoveBlockingObject] Object 2D \"%s\" doesn't exist.\n", name.c_str());
}

void AddAnimToSet(const KaString& path)
{
    if (!addAnimToSet(path))
        KaPrintf("[AddAnimToSet] Animation with path \"%s\" doesn't exist.\n", path.c_str());
}

void StartAnimation(const KaString& name, int repeat, bool flag)
{
    // Shown first, so a sprite that does play is visible; a name found nowhere already prints
    // ShowObject's three lines here.
    ShowObject(name);
    // playsFrames is asked only once startAnimation succeeded; either miss hands the
    // OnFinishedAnim event and the name to abandonStartingWait, since no finish ever comes for
    // them.
    if (!startAnimation(name, repeat, flag) || !playsFrames(name)) {
        KaPrintf("[StartAnimation] Animation \"%s\" doesn't exist.\n", name.c_str());
        abandonStartingWait("OnFinishedAnim", name);
    }
}

void StartAnimationPart(const KaString&, int, int, int, bool) { }

void AddCallbackAnimation2D(const KaString& sprite, const KaString& function, float frame)
{
    scene().addCallbackAnimation2D(sprite, function, frame);
}

void DeleteCallbackAnimation2D(const KaString& sprite, const KaString& function, float frame)
{
    scene().deleteCallback(sprite, function, frame);
}

void DisabledZone(const KaString& name, bool disabled)
{
    // Silent when the markers GUI is unloaded or has no background layout. Every direct child of
    // that name is toggled, not only the first; children that are not KaLayout are skipped, and
    // disabled means hidden.
    KaLayout* background = layoutOf(scene().markersGui(), "background");
    if (!background)
        return;
    for (unsigned long i = 0; i < background->childCount(); ++i) {
        KaLayout* layout = dynamic_cast<KaLayout*>(background->child(i));
        if (layout && layout->name() == name)
            layout->setVisible(!disabled);
    }
}

void DisabledInt(const KaString& name, bool disabled)
{
    KaLuaGUI& gui = scene().interactionsGui();
    if (!gui.isLoaded())
        return;
    // A missing button is skipped without a line, unlike SetVisibleButtonZoomed.
    if (KaButtonLayout* button = gui.buttonLayout(name))
        button->setVisible(!disabled);
}

void SetVisibleButtonZoomed(bool visible)
{
    KaLuaGUI& gui = scene().interactionsGui();
    // The unloaded GUI and the missing button end alike, in the printed line.
    KaButtonLayout* button = gui.isLoaded() ? gui.buttonLayout("DeZoomedButton") : nullptr;
    if (button)
        button->setVisible(visible);
    else
        KaPrintf("[SetVisibleButtonZoomed] No \"DeZoomedButton\" in this scene \n");
}

void AddMarker(
    const KaString& name, const KaString& image, float x, float y, const KaString& unit, const KaString& interaction)
{
    scene().addMarker(name, image, x, y, unit, interaction);
}

void SetVisibleMarker(const KaString& name, bool visible) { scene().setVisibleMarker(name, visible); }

void DeleteMarker(const KaString& name) { scene().deleteMarker(name); }
