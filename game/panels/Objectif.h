#ifndef OBJECTIF_H
#define OBJECTIF_H

#include "engine/containers/KaArray.h"
#include "engine/containers/KaIsRelocatable.h"
#include "engine/core/KaString.h"
#include "engine/gui/KaLayout.h"
#include "engine/maths/KaVector2s32.h"
#include "engine/script/KaLuaGUI.h"

class KaILayout;
class KaTextLayout;
class TiXmlNode;

// The objectives: a help button in a corner opens a notepad listing the
// player's tasks, grouped under their titles, from the help texts.
class Objectif : public KaLayout {
public:
    struct Task {
        KaString name;
        KaString subName;
        bool state = true;
    };

    Objectif();
    ~Objectif() override;

    void load();
    bool onHelpButtonValidated();
    void pushObjectif(const KaString& name, const KaString& subName);
    void deleteObjectif(const KaString& name, const KaString& subName);
    // Forgets every task (a game entered starts with none).
    void clearTasks();
    void update();
    void removeChildren() override;
    bool isMouseIn(const KaVector2s32& point) override;
    void reattachLayout(KaLayout& parent);
    void setVisibleObjectif(bool visible);
    bool isVisibleObjectif();
    void setVisibleButtonHelp(bool visible);
    void hideBouton();
    // Something drawn over the corner the button stands in (the satchel's
    // tab bar): the button is hidden while it is, and comes back as it was.
    void setHelpButtonCovered(bool covered);
    void leave();
    void enter();
    void unload();
    void save(TiXmlNode& node);
    void load(TiXmlNode& node);
    KaTextLayout* createChildLayout(KaILayout* parent, const KaString& key, bool isSubTask);

    KaLuaGUI& gui() { return mGui; }
    KaLuaGUI& helpGui() { return mHelpGui; }
    const KaArray<Task>& tasks() const { return mTasks; }
    bool closed() const { return mClosed; }

    static bool mLayoutsDirty;

private:
    // Builds the labels of the active tasks under "tasks" and stacks them.
    void rebuildLabels();
    // Puts every label's lines on the notepad's ruled lines, at the size the
    // notepad is drawn: looked at every update, as the window may change,
    // and done again only when the labels, the notepad's drawn size or the
    // labels' own size changed since the last complete placing.
    void placeLabels();
    // Takes the labels off "tasks" and releases them at the end of the frame.
    void deleteLabels();
    // The help button shown or hidden, unless it is covered.
    void showHelpButton(bool visible);
    // The help button's pictures of a list the player has seen.
    void showSeenPictures();
    // The scene script's "UpdateHelp", every frame.
    void runUpdateHelp();

    // What the last placing was done for; it is complete once every label
    // with a text had its font (a block not built yet has none).
    struct Placing {
        bool complete = false;
        unsigned long labels = 0;
        unsigned long generation = 0;
        float pitch = 0.0f;
        float height = 0.0f;
        float width = 0.0f;
        float tasksWidth = 0.0f;
        float tasksHeight = 0.0f;
    };

    KaArray<Task> mTasks;
    // Counts the labels' rebuilds and removals.
    unsigned long mLabelsGeneration = 0;
    Placing mPlaced;
    KaLuaGUI mGui;
    KaLuaGUI mHelpGui;
    // The notepad's layouts the labels are placed on at every update.
    KaLuaGUIObject<KaLayout, &KaLuaGUI::layout> mTasksLayout { "tasks" };
    KaLuaGUIObject<KaLayout, &KaLuaGUI::layout> mCalepinLayout { "Calepin" };
    bool mClosed;
    bool mHelpButtonShown = true;
    bool mHelpButtonCovered = false;
};

KA_RELOCATABLE(Objectif::Task);

#endif
