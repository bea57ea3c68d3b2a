/*
 * Tests the objectives panel inside a small started application. Each test writes the panel,
 * help-button and help-text files into the fixture's content directory, starts the application,
 * then drives one Objectif through load, pushObjectif and deleteObjectif, update, and the button
 * callbacks. Labels are children of the "tasks" layout. A push or delete only sets the shared
 * static Objectif::mLayoutsDirty, and the next update rebuilds the labels and clears the flag. The
 * tests read the labels back by name and check their text, look, placement on the notepad's rules,
 * visibility, pointer hits, reparenting, saving and behaviour when files are missing.
 */
#include <gtest/gtest.h>

#include <tinyxml.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gui/KaButtonLayout.h"
#include "engine/gui/KaLayout.h"
#include "engine/gui/KaSpriteLayout.h"
#include "engine/gui/KaTextLayout.h"
#include "engine/input/KaInputMgr.h"
#include "engine/script/KaXMLGUI.h"
#include "game/panels/Objectif.h"
#include "tests/game/ApplicationTestFixture.h"

namespace {

// The panel fills the 320 x 240 window; its notepad is the middle 160 x 120,
// the close button a 32 x 24 box around (32, 24) from the top left. The help
// button is a 32 x 24 box around (304, 12); its "new" pictures start shown,
// so that loading has something to hide.
const char* const kPanel
    = "KaButtonLayout{ name = 'background', sizeType = Percent, size = {1, 1, 1},\n"
      "  KaLayout{ name = 'Calepin', sizeType = Percent, size = {0.5, 0.5, 1},\n"
      "    KaLayout{ name = 'tasks', sizeType = Percent, size = {1, 1, 1} } },\n"
      "  KaButtonLayout{ name = 'helpQuit', sizeType = Percent, size = {0.1, 0.1, 1}, position = {0.1, 0.1, 0.5} } }\n";
// The up and down layouts each hold a "new" and a "notNew" sprite. After load the tests expect
// each "new" sprite hidden and each "notNew" sprite shown, which is the reverse of this file.
const char* const kHelpButton
    = "KaButtonLayout{ name = 'helpButton', sizeType = Percent, size = {0.1, 0.1, 1}, position = {0.95, 0.05, 0.5},\n"
      "  upLayout = KaLayout{ name = 'up', sizeType = Percent, size = {1, 1, 1},\n"
      "    KaSpriteLayout{ name = 'newUp' }, KaSpriteLayout{ name = 'notNewUp', visible = false } },\n"
      "  downLayout = KaLayout{ name = 'down', sizeType = Percent, size = {1, 1, 1},\n"
      "    KaSpriteLayout{ name = 'newDown' }, KaSpriteLayout{ name = 'notNewDown', visible = false } } }\n";
// "a3" has no help text.
const char* const kHelpTexts = "<?xml version=\"1.0\" ?>\n"
                               "<value name=\"A\" value=\"Task A\" />\n<value name=\"B\" value=\"Task B\" />\n"
                               "<value name=\"a1\" value=\"Sub a1\" />\n<value name=\"a2\" value=\"Sub a2\" />\n"
                               "<value name=\"b1\" value=\"Sub b1\" />\n";

// Window points (x from the left, y up from the bottom).
const KaVector2s32 kOverNotepad(160, 120);
// The help button's centre is 12 from the top, which is 240 - 12 = 228 counted up from the bottom.
const KaVector2s32 kOverHelpButton(304, 240 - 12);
// helpQuit sits at position (0.1, 0.1) with a size of 0.1, so its centre is (32, 24) from the top
// left, or y = 216 counted up from the bottom.
const KaVector2s32 kOverHelpQuit(32, 240 - 24);
// Near the bottom middle of the window. It is below the notepad, which spans y 60 to 180, and away
// from both buttons.
const KaVector2s32 kOverNothing(160, 10);

// Fixture that starts the application on the small panel above and owns one fresh Objectif per
// test.
class ObjectifTest : public ApplicationFrameTest {
protected:
    // Every file is written before start(), because the check right after start() shows that the
    // help texts are read by then.
    void SetUp() override
    {
        ApplicationFrameTest::SetUp();
        // No splash button to take the clicks.
        content.write("menus/splashes/splash0.lua", "");
        content.write("menus/splashes/splash1.lua", "");
        // The panel layout file the Objectif loads from.
        content.write("menus/objectif.lua", kPanel);
        // The help button layout file.
        content.write("menus/helpButton.lua", kHelpButton);
        // Help texts are written as help_en.xml, which the texts below rely on.
        content.write("menus/help/help_en.xml", kHelpTexts);
        start();
        // Guards that the help texts were read. Without them, the label-text checks would fail for
        // an unrelated reason.
        ASSERT_NE(nullptr, application.get()->getHelpText("A"));
        // A fresh panel for every test.
        objectif.reset(new Objectif());
        // The flag is static, so it is shared by every Objectif. It is cleared here so each test's
        // expectations on it start from false.
        Objectif::mLayoutsDirty = false;
    }
    // Tear down the panel and undo the difficulty change.
    void TearDown() override
    {
        // The panel is unloaded before the Objectif is destroyed.
        objectif->unload();
        objectif.reset();
        // TheDifficultyChoosesTheLabelsLook changes the application's difficulty, so it is set
        // back to the default here.
        application.get()->setDifficulty(EApplicationDifficultyDefault);
        // The base fixture tears down last.
        ApplicationFrameTest::TearDown();
    }

    // The layout whose children are the labels.
    KaLayout* tasks() { return objectif->gui().layout("tasks"); }
    // Returns null when the child is not a text layout.
    KaTextLayout* label(unsigned long index) { return dynamic_cast<KaTextLayout*>(tasks()->child(index)); }
    // The labels' names in child order. Each label is named after its help key, so the list reads
    // like "A", "a1", "B".
    std::vector<std::string> labels()
    {
        // Collects one name per child.
        std::vector<std::string> names;
        // Walks the children of "tasks" in order.
        for (unsigned long i = 0; i < tasks()->childCount(); ++i)
            names.push_back(tasks()->child(i)->name().c_str());
        // The names in child order.
        return names;
    }
    // A missing layout counts as hidden, so a check on it fails cleanly instead of dereferencing
    // null.
    bool shown(KaLayout* layout) { return layout && layout->visible(); }
    // The panel counts as open when its background layout is visible.
    bool panelShown() { return shown(objectif->gui().layout("background")); }
    // The help button lives in the second GUI, helpGui.
    bool helpButtonShown() { return shown(objectif->helpGui().buttonLayout("helpButton")); }
    // Takes a point counted up from the bottom.
    void clickAt(const KaVector2s32& point)
    {
        // Past the half second in which buttons refuse a second validation.
        for (int i = 0; i < 40; ++i)
            frame();
        // The window's raw pointer counts y from the top.
        inputMgr.get()->setMouseRawPosition(KaVector2s32(point.x, 240 - point.y), 0);
        // Press and release are sent in one call, as a single click at that point.
        inputMgr.get()->setMouseLeft(true, 0);
        // Mouse button released.
        inputMgr.get()->setMouseLeft(false, 0);
    }

    // Owned by the fixture and reset in TearDown.
    std::unique_ptr<Objectif> objectif;
};

// One scripted change to the task list.
struct Step {
    // True calls pushObjectif, false calls deleteObjectif.
    bool push;
    // The task's title key.
    const char* name;
    // An empty subName pushes a title with no sub-task.
    const char* subName;
};

// A table of task scripts and the label names one update must produce from each.
TEST_F(ObjectifTest, LabelsFollowTheTasks)
{
    // One scripted case.
    struct Case {
        // Describes the case in the failure message.
        const char* what;
        // The pushes and deletes to replay.
        std::vector<Step> steps;
        // The label names expected after one update.
        std::vector<std::string> labels;
    };
    // In the first case, B's run splits A's, so A gets a second title. Both A titles list a1, a2
    // and a3, even though a3 was pushed after B.
    const Case cases[] = {
        { "a name that comes back after another gets a second title, with all its tasks",
            { { true, "A", "a1" }, { true, "A", "a2" }, { true, "B", "b1" }, { true, "A", "a3" } },
            { "A", "a1", "a2", "a3", "B", "b1", "A", "a1", "a2", "a3" } },
        { "a task without a sub-task is a title alone", { { true, "A", "" } }, { "A" } },
        { "a title stands once for its run of tasks", { { true, "A", "" }, { true, "A", "a1" }, { true, "A", "a2" } },
            { "A", "a1", "a2" } },
        { "a pair pushed twice is listed once", { { true, "A", "a1" }, { true, "A", "a1" } }, { "A", "a1" } },
        { "a done task is no longer listed", { { true, "A", "a1" }, { true, "A", "a2" }, { false, "A", "a1" } },
            { "A", "a2" } },
        { "a done task still counts as pushed",
            { { true, "A", "a1" }, { true, "A", "a2" }, { false, "A", "a1" }, { true, "A", "a1" } }, { "A", "a2" } },
        { "the title comes with the first active task of the name",
            { { true, "A", "a1" }, { true, "B", "b1" }, { true, "A", "a2" }, { false, "A", "a1" } },
            { "B", "b1", "A", "a2" } },
        { "deleting what is not active changes nothing",
            { { true, "A", "a1" }, { false, "A", "a1" }, { false, "A", "a1" }, { false, "B", "b1" } }, {} },
    };
    // Loaded once, and every case reuses the same panel.
    objectif->load();
    // Each case runs on its own.
    for (const Case& c : cases) {
        // Clearing between cases keeps each case's tasks, including done ones, from affecting the
        // next.
        objectif->clearTasks();
        // Replay the case's steps.
        for (const Step& step : c.steps) {
            // Push or delete per the step.
            if (step.push)
                objectif->pushObjectif(step.name, step.subName);
            else
                objectif->deleteObjectif(step.name, step.subName);
        }
        // A single update rebuilds the labels from every step above.
        objectif->update();
        // Label names must match the case.
        EXPECT_EQ(c.labels, labels()) << c.what;
        // The rebuild clears the shared flag.
        EXPECT_FALSE(Objectif::mLayoutsDirty);
    }
}

// A done task stays in tasks() with state false.
TEST_F(ObjectifTest, ATaskDeletedStaysListedAsDoneAndCannotComeBack)
{
    // Load the panel.
    objectif->load();
    // Push A/a1.
    objectif->pushObjectif("A", "a1");
    // Push A/a2.
    objectif->pushObjectif("A", "a2");
    // Build the labels.
    objectif->update();
    // Title A, then both tasks.
    EXPECT_EQ(std::vector<std::string>({ "A", "a1", "a2" }), labels());

    // Finish a1.
    objectif->deleteObjectif("A", "a1");
    // A delete only marks the labels dirty; nothing is rebuilt until update.
    EXPECT_TRUE(Objectif::mLayoutsDirty);
    // Labels are unchanged until the next update.
    EXPECT_EQ(std::vector<std::string>({ "A", "a1", "a2" }), labels()) << "rebuilt at the next frame only";
    // Rebuild the labels.
    objectif->update();
    // a1 is gone and a2 is kept.
    EXPECT_EQ(std::vector<std::string>({ "A", "a2" }), labels());

    // Pushing a1 again is ignored.
    objectif->pushObjectif("A", "a1");
    // The pair is already in the list, so the push changes nothing and sets no flag.
    EXPECT_FALSE(Objectif::mLayoutsDirty) << "ignored: the done task is still listed";
    // Both tasks are still held.
    ASSERT_EQ(2u, objectif->tasks().size());
    // a1 stays done.
    EXPECT_FALSE(objectif->tasks()[0].state);
    // a2 is still active.
    EXPECT_TRUE(objectif->tasks()[1].state);
    // Rebuild again.
    objectif->update();
    // a1 did not come back.
    EXPECT_EQ(std::vector<std::string>({ "A", "a2" }), labels());
}

// Checks what each label shows and where it sits.
TEST_F(ObjectifTest, LabelsShowTheHelpTextsStackedDownTheNotepad)
{
    // Load the panel.
    objectif->load();
    // A gets a sub-task with a text.
    objectif->pushObjectif("A", "a1");
    // a3 has no help text.
    objectif->pushObjectif("A", "a3");
    // B is a title alone.
    objectif->pushObjectif("B", "");
    // Build the labels.
    objectif->update();
    // a3 still gets a label, named by its key, even though it has no help text.
    ASSERT_EQ(std::vector<std::string>({ "A", "a1", "a3", "B" }), labels());

    // The characters shown, and what the markup chose: the title's colour
    // and size, larger than the sub-tasks' (difficulty 1: black, 15).
    EXPECT_STREQ("Task A", label(0)->text().c_str());
    // The sub-task shows its help text.
    EXPECT_STREQ("Sub a1", label(1)->text().c_str());
    // a3's label holds only its markup, so no characters show.
    EXPECT_STREQ("", label(2)->text().c_str()) << "a key without a help text: the markup alone";
    // B's title shows its help text.
    EXPECT_STREQ("Task B", label(3)->text().c_str());
    // Indices 0 and 3 are the two titles.
    for (unsigned long i : { 0ul, 3ul }) {
        // Titles are drawn in (39, 85, 97) at size 19.
        EXPECT_EQ(KaColor(39, 85, 97, 255), label(i)->textBase().currentColor(0)) << i;
        EXPECT_EQ(19u, label(i)->fontSize()) << i;
    }
    // Sub-tasks are drawn in black at size 15.
    EXPECT_EQ(KaColor(0, 0, 0, 255), label(1)->textBase().currentColor(0));
    // The smaller sub-task font size.
    EXPECT_EQ(15u, label(1)->fontSize());

    // Titles start at 0.1 of the notepad's width, and sub-tasks are indented to 0.15.
    const float x[] = { 0.1f, 0.15f, 0.15f, 0.1f };
    // Check all four labels.
    for (unsigned long i = 0; i < 4; ++i) {
        // The label under test.
        KaTextLayout* text = label(i);
        // Size is given in percent of the notepad.
        EXPECT_EQ(KaILayout::Percent, text->sizeType());
        // Position is given in percent of the notepad.
        EXPECT_EQ(KaILayout::Percent, text->positionType());
        // Anchored at the zero corner.
        EXPECT_EQ(KaVector3f32(0, 0, 0), text->anchor());
        // Titles sit further left than sub-tasks.
        EXPECT_FLOAT_EQ(x[i], text->userPosition().x) << i;
        // The print grows with the notepad.
        EXPECT_EQ(KaITextLayout::Proportional, text->textSizeType()) << i;
    }
}

#ifdef KA_RESOURCES_DIR

// With the game's fonts and the panel on the screen, every line of every
// label is written on a rule of the notepad's picture (one every 30 of its
// 640 rows, the first at the top of "tasks"), from the second rule down,
// each label from the rule after the last line of the one above: all of
// them on the notepad.
TEST_F(ObjectifTest, LabelsAreWrittenOnTheNotepadsRules)
{
    // The real fonts are copied in, so the ascender, height and line breaks are those of the game.
    for (const char* font : { "Common/Fonts/ComicRelief.ttf", "Common/Fonts/arial.ttf" })
        content.write(font, readFile(std::string(KA_RESOURCES_DIR) + "/" + font));
    // Load the panel.
    objectif->load();
    // Hung on the front layer, the panel's layouts get world positions to measure.
    objectif->reattachLayout(application.get()->layoutFront());
    // Three sub-tasks under A.
    for (const char* sub : { "a1", "a2", "a3" })
        objectif->pushObjectif("A", sub);
    // One sub-task under B.
    objectif->pushObjectif("B", "b1");
    // Build the labels.
    objectif->update();
    // The six labels are A, a1, a2, a3, B and b1.
    ASSERT_EQ(6u, tasks()->childCount());
    // Placed once the sizes are known: the next update.
    objectif->update();

    // The notepad layout, whose height sets the rule pitch.
    KaLayout* calepin = objectif->gui().layout("Calepin");
    // The notepad must exist.
    ASSERT_NE(calepin, nullptr);
    // The picture has one rule every 30 of its 640 rows. A notepad 120 px high, half of 240,
    // therefore has a rule every 5.625 px.
    const float pitch = calepin->ySize() * 30.0f / 640.0f;
    // The top edge is taken as the centre's y minus half the height. Labels are measured the same
    // way.
    const float tasksTop = tasks()->worldPosition().y - tasks()->ySize() / 2.0f;
    // Rule 0 is the top of "tasks", so the first label goes on rule 1.
    unsigned int next = 1;
    // Walk the six labels.
    for (unsigned long i = 0; i < 6; ++i) {
        // The label under test.
        KaTextLayout* text = label(i);
        // An empty label such as a3 is skipped and takes no rule.
        if (text->text().length() == 0)
            continue;
        // Computes the text size before the block is read.
        text->textSize();
        // The laid-out text block.
        KaTextBase2& block = text->textBase();
        // The block's first font.
        KaIntrusivePtr<KaFont3> font = block.font(0);
        // The font must exist.
        ASSERT_TRUE(font) << i;
        // The label's top edge.
        const float top = text->worldPosition().y - text->ySize() / 2.0f;
        // The first baseline is the top plus the ascender. Its offset from tasksTop, in pitches,
        // gives the rule: a baseline 11.25 px down at a pitch of 5.625 px is rule 2.
        const float rule = (top + font->ascender(block.fontSize()) - tasksTop) / pitch;
        // Must land on the expected rule.
        EXPECT_NEAR(static_cast<float>(next), rule, 0.05f) << i << ": on the rule after the label above";
        // One empty rule follows each label. A one-line label on rule 1 puts the next label on
        // rule 3.
        next += block.lineCount() + 1;
        // The label's bottom must stay inside "tasks".
        EXPECT_LT(text->worldPosition().y + text->ySize() / 2.0f, tasksTop + tasks()->ySize()) << i;
    }
}

// Whether every label with a text sits on the notepad's rules, one rule
// below the lines of the label above, as the notepad is now drawn.
static ::testing::AssertionResult onTheRules(Objectif& objectif)
{
    // Uses the same measure as the test above, but tolerates non-text children and reports the
    // first label that is off.
    KaLayout* tasks = objectif.gui().layout("tasks");
    // The notepad layout.
    KaLayout* calepin = objectif.gui().layout("Calepin");
    // Without either layout there is nothing to measure.
    if (!tasks || !calepin)
        return ::testing::AssertionFailure() << "no notepad";
    // Rule pitch for the notepad as drawn now.
    const float pitch = calepin->ySize() * 30.0f / 640.0f;
    // Top edge of "tasks".
    const float tasksTop = tasks->worldPosition().y - tasks->ySize() / 2.0f;
    // Start on the second rule.
    unsigned int next = 1;
    // Every child of "tasks".
    for (unsigned long i = 0; i < tasks->childCount(); ++i) {
        // Null for a non-text child.
        KaTextLayout* text = dynamic_cast<KaTextLayout*>(tasks->child(i));
        // Non-text children and empty labels take no rule.
        if (!text || text->text().length() == 0)
            continue;
        // The laid-out text block.
        KaTextBase2& block = text->textBase();
        // The block's first font.
        KaIntrusivePtr<KaFont3> font = block.font(0);
        // A label without a font cannot be measured.
        if (!font)
            return ::testing::AssertionFailure() << i << ": no font";
        // The gap between lines must be the pitch minus the font height, so each line of a wrapped
        // label lands one rule below the last.
        const float expected = pitch - font->height(block.fontSize());
        // Within 0.02 px.
        if (std::fabs(block.interLine() - expected) > 0.02f)
            return ::testing::AssertionFailure() << i << ": line spacing " << block.interLine() << " for " << expected;
        // The label's top edge.
        const float top = text->worldPosition().y - text->ySize() / 2.0f;
        // Baseline offset in rules.
        const float rule = (top + font->ascender(block.fontSize()) - tasksTop) / pitch;
        // Within 0.05 of a rule.
        if (std::fabs(rule - static_cast<float>(next)) > 0.05f)
            return ::testing::AssertionFailure() << i << ": on rule " << rule << " for " << next;
        // Skip the label's lines plus one blank rule.
        next += block.lineCount() + 1;
    }
    // All labels sit on the rules.
    return ::testing::AssertionSuccess();
}

// The labels are placed again only when something they follow changed: each
// change below shows after the one update that follows it, with nothing
// placed for the sizes before.
TEST_F(ObjectifTest, EveryChangeTheLabelsFollowShowsAtTheNextUpdate)
{
    // Real fonts again.
    for (const char* font : { "Common/Fonts/ComicRelief.ttf", "Common/Fonts/arial.ttf" })
        content.write(font, readFile(std::string(KA_RESOURCES_DIR) + "/" + font));
    // Load the panel.
    objectif->load();
    // On screen, for world positions.
    objectif->reattachLayout(application.get()->layoutFront());
    // One task to start.
    objectif->pushObjectif("A", "a1");
    // The first update builds the labels.
    objectif->update();
    // The second update places them, once their sizes are known.
    objectif->update();
    // Starts from a correct placement.
    ASSERT_TRUE(onTheRules(*objectif));
    // Resizes the main window and tells the application, so the panel's percent sizes follow the
    // new window.
    const auto resize = [](float width, float height) {
        // Set the new window size.
        mainWindow.get()->setSize(KaVector3f32(width, height, 100));
        // Tell the application.
        application.get()->onMainWindowSizeChanged();
    };
    // Expected label counts follow the tasks: adding a2 gives A, a1, a2 (3). B/b1 adds two labels
    // (5). Finishing a1 drops one (4). Clearing and pushing B/b1 leaves 2.
    const struct {
        // Named in the trace.
        const char* change;
        // Makes the change.
        std::function<void()> make;
        // Labels expected after it.
        unsigned long labels;
    } changes[] = {
        { "a task added under its title", [this] { objectif->pushObjectif("A", "a2"); }, 3 },
        { "a task of a new title", [this] { objectif->pushObjectif("B", "b1"); }, 5 },
        { "a task done", [this] { objectif->deleteObjectif("A", "a1"); }, 4 },
        { "the window taller", [&] { resize(320, 480); }, 4 },
        { "the window wider", [&] { resize(640, 480); }, 4 },
        { "the window narrower only", [&] { resize(200, 480); }, 4 },
        { "the window smaller", [&] { resize(160, 120); }, 4 },
        { "the notepad's own size", [this] { objectif->gui().layout("Calepin")->setSize(KaVector3f32(0.8f, 0.3f, 1)); },
            4 },
        { "the tasks' size in the notepad",
            [this] { objectif->gui().layout("tasks")->setSize(KaVector3f32(0.5f, 0.9f, 1)); }, 4 },
        { "every task forgotten, then one", [this] {
             // Forget every task.
             objectif->clearTasks();
             // Then add a single one.
             objectif->pushObjectif("B", "b1");
         },
            2 },
        { "the window back", [&] { resize(320, 240); }, 2 },
    };
    // Each change in turn.
    for (const auto& c : changes) {
        // Names the change in failures.
        SCOPED_TRACE(c.change);
        // Apply the change.
        c.make();
        // A single update must rebuild and place for the new state.
        objectif->update();
        // The label count must match.
        EXPECT_EQ(c.labels, tasks()->childCount());
        // Placed for the new sizes.
        EXPECT_TRUE(onTheRules(*objectif));
        // Nothing changed: the same places.
        objectif->update();
        // Still on the rules.
        EXPECT_TRUE(onTheRules(*objectif));
    }
}

#endif

// Difficulties 0 and 1 show the texts, and the sub-task keeps size 15. Difficulty 2 leaves every
// label empty, with a sub-task font size of 0.
TEST_F(ObjectifTest, TheDifficultyChoosesTheLabelsLook)
{
    // One difficulty and its expected look.
    struct Case {
        // Difficulty value.
        int difficulty;
        // Title text expected.
        const char* title;
        // Sub-task text expected.
        const char* subTask;
        // Sub-task font size expected.
        unsigned long subTaskSize;
    };
    // The three difficulties tested.
    const Case cases[] = {
        { 0, "Task A", "Sub a1", 15 },
        { 1, "Task A", "Sub a1", 15 },
        { 2, "", "", 0 },
    };
    // Load the panel.
    objectif->load();
    // One task to show.
    objectif->pushObjectif("A", "a1");
    // Each difficulty in turn.
    for (const Case& c : cases) {
        // Set the difficulty on the application.
        application.get()->setDifficulty(static_cast<EApplicationDifficulty>(c.difficulty));
        // The labels are removed so that each update builds them anew under the difficulty just
        // set.
        objectif->removeChildren();
        // Rebuild the labels.
        objectif->update();
        // Label names do not depend on difficulty.
        ASSERT_EQ(std::vector<std::string>({ "A", "a1" }), labels()) << "the keys name the labels at every difficulty";
        // Title text for this difficulty.
        EXPECT_STREQ(c.title, label(0)->text().c_str()) << c.difficulty;
        // Sub-task text for this difficulty.
        EXPECT_STREQ(c.subTask, label(1)->text().c_str()) << c.difficulty;
        // Sub-task font size for this difficulty.
        EXPECT_EQ(c.subTaskSize, label(1)->fontSize()) << c.difficulty;
    }
}

// UpdateHelp counts its calls in a Lua global.
TEST_F(ObjectifTest, EveryFrameCallsTheScenesUpdateHelp)
{
    // A scene script that counts its calls.
    content.write("scenes/help.lua", "calls = 0\nfunction UpdateHelp() calls = calls + 1 end\n");
    // The game that runs the script.
    Game& game = application.get()->game();
    // The Lua context is created and the script run, so UpdateHelp and calls exist as globals
    // before the panel updates.
    game.luaContext().create();
    // Attach the script to the context.
    game.script().attachToContext(game.luaContext());
    // Load the scene script.
    game.script().load("scenes/help.lua");
    // Running it defines UpdateHelp and calls.
    game.script().execute();

    // Load the panel.
    objectif->load();
    // Three updates with no task changes.
    for (int i = 0; i < 3; ++i)
        objectif->update();
    // Read back below.
    int calls = 0;
    // The global must exist.
    ASSERT_TRUE(game.luaContext().global("calls", calls));
    // One call per update.
    EXPECT_EQ(3, calls) << "changed tasks or not";
    // The script is unloaded before its context is destroyed.
    game.script().unload();
    // Destroy the context last.
    game.luaContext().destroy();
}

// A click on the help button opens the panel and hides the button; a click on helpQuit closes it.
TEST_F(ObjectifTest, TheHelpButtonAndTheCloseButtonToggleThePanel)
{
    // Load the panel.
    objectif->load();
    // The help button is found in helpGui.
    KaButtonLayout* helpButton = objectif->helpGui().buttonLayout("helpButton");
    // The button must exist.
    ASSERT_NE(nullptr, helpButton);
    // Load hangs the help button on the front layer.
    EXPECT_EQ(&application.get()->layoutFront(), helpButton->parent());
    // Puts the panel on the front layer too.
    objectif->reattachLayout(application.get()->layoutFront());
    // The panel starts hidden.
    EXPECT_FALSE(panelShown());
    // The help button starts shown.
    EXPECT_TRUE(helpButtonShown());
    // The panel starts closed.
    EXPECT_TRUE(objectif->closed());
    // Load swaps the pictures: the "new" ones become hidden.
    for (const char* picture : { "newUp", "newDown" })
        EXPECT_FALSE(shown(objectif->helpGui().spriteLayout(picture))) << picture;
    // The "notNew" pictures become shown.
    for (const char* picture : { "notNewUp", "notNewDown" })
        EXPECT_TRUE(shown(objectif->helpGui().spriteLayout(picture))) << picture;

    // Click the help button.
    clickAt(kOverHelpButton);
    // The panel opens.
    EXPECT_TRUE(panelShown());
    // The help button is hidden.
    EXPECT_FALSE(helpButtonShown());
    // No longer closed.
    EXPECT_FALSE(objectif->closed());

    // Click the close button.
    clickAt(kOverHelpQuit);
    // The panel is hidden.
    EXPECT_FALSE(panelShown());
    // The help button comes back.
    EXPECT_TRUE(helpButtonShown());
    // Closed again.
    EXPECT_TRUE(objectif->closed());
}

// isMouseIn counts only layouts that are shown.
TEST_F(ObjectifTest, ThePointerIsOverThePanelOnlyWhereItShows)
{
    // Load the panel.
    objectif->load();
    // Put it on the front layer.
    objectif->reattachLayout(application.get()->layoutFront());
    // One frame passes before the checks.
    frame();
    // The notepad is not hit while the panel is closed.
    EXPECT_FALSE(objectif->isMouseIn(kOverNotepad)) << "the panel is closed";
    // The help button is hit.
    EXPECT_TRUE(objectif->isMouseIn(kOverHelpButton));
    // Empty space is not hit.
    EXPECT_FALSE(objectif->isMouseIn(kOverNothing));

    // Opens the panel directly, as a click on the help button does.
    objectif->onHelpButtonValidated();
    // Now the notepad is hit.
    EXPECT_TRUE(objectif->isMouseIn(kOverNotepad));
    EXPECT_FALSE(objectif->isMouseIn(kOverHelpButton)) << "the help button is hidden while the panel is open";
    EXPECT_FALSE(objectif->isMouseIn(kOverNothing)) << "the veil outside the notepad lets the pointer through";
}

// In these cases closed() is true only while the help button shows and the panel is hidden.
TEST_F(ObjectifTest, LeavingEnteringAndTheScriptsSwitches)
{
    // Load the panel.
    objectif->load();
    // Open it.
    objectif->onHelpButtonValidated();
    // Starts from an open panel.
    ASSERT_TRUE(panelShown());

    // Leaving hides both the panel and the help button.
    objectif->leave();
    // The panel is hidden.
    EXPECT_FALSE(panelShown());
    // The help button is hidden.
    EXPECT_FALSE(helpButtonShown());
    // Not closed, since the button is hidden too.
    EXPECT_FALSE(objectif->closed());

    // Entering.
    objectif->enter();
    EXPECT_TRUE(helpButtonShown()) << "entering gives the player the way to open the panel";
    // Closed again.
    EXPECT_TRUE(objectif->closed());

    // Hiding the button leaves the panel not "closed".
    objectif->setVisibleButtonHelp(false);
    // The button is hidden.
    EXPECT_FALSE(helpButtonShown());
    // Not closed.
    EXPECT_FALSE(objectif->closed());
    // Showing the button again.
    objectif->setVisibleButtonHelp(true);
    // The button is shown.
    EXPECT_TRUE(helpButtonShown());
    // Closed again.
    EXPECT_TRUE(objectif->closed());

    // Objective visibility is set and read back directly.
    objectif->setVisibleObjectif(true);
    // Reads back true.
    EXPECT_TRUE(objectif->isVisibleObjectif());
    // Hide the objectives.
    objectif->setVisibleObjectif(false);
    // Reads back false.
    EXPECT_FALSE(objectif->isVisibleObjectif());
}

// Reattaching appends the background, then the help button, after the layer's existing children.
TEST_F(ObjectifTest, ReattachingMovesBothLayoutsAboveTheirNewSiblings)
{
    // Load the panel.
    objectif->load();
    // The new parent layer.
    KaLayout layer;
    // An existing sibling.
    KaLayout other;
    // The layer starts with one child.
    layer.addChild(&other);
    // Move both layouts onto it.
    objectif->reattachLayout(layer);
    // The panel's root.
    KaLayout* background = objectif->gui().layout("background");
    // The button's root.
    KaLayout* helpButton = objectif->helpGui().buttonLayout("helpButton");
    // other, background and helpButton.
    ASSERT_EQ(3u, layer.childCount());
    // Background comes right after other.
    EXPECT_EQ(background, layer.child(1));
    // The help button is on top.
    EXPECT_EQ(helpButton, layer.child(2));
    // The button has left the front layer.
    EXPECT_EQ(-1, application.get()->layoutFront().childIndex(helpButton))
        << "taken from the layer it hung on: never listed by two parents";

    // Moving other back to the end leaves it on top of the panel.
    layer.removeChild(&other);
    // other goes to the end of the layer.
    layer.addChild(&other);
    // Reattaching again puts the panel's two layouts back above it.
    objectif->reattachLayout(layer);
    // Still three children, with no duplicates.
    ASSERT_EQ(3u, layer.childCount());
    // Background above other.
    EXPECT_EQ(background, layer.child(1));
    // Help button above background.
    EXPECT_EQ(helpButton, layer.child(2));
    // Unloaded here, while layer and other still exist.
    objectif->unload();
}

// clearTasks empties the list at once, and the labels go at the next update.
TEST_F(ObjectifTest, ClearingForgetsTheTasksAndTheirLabels)
{
    // Load the panel.
    objectif->load();
    // One task.
    objectif->pushObjectif("A", "a1");
    // Build its labels.
    objectif->update();
    // Title and task.
    ASSERT_EQ(2u, tasks()->childCount());
    // Forget every task.
    objectif->clearTasks();
    // The list is empty at once.
    EXPECT_TRUE(objectif->tasks().size() == 0);
    // The update drops the labels.
    objectif->update();
    // No labels remain.
    EXPECT_EQ(0u, tasks()->childCount());
    // Push the same pair again.
    objectif->pushObjectif("A", "a1");
    // Build again.
    objectif->update();
    // Both labels are back.
    EXPECT_EQ(std::vector<std::string>({ "A", "a1" }), labels()) << "a cleared pair may be pushed again";
}

// No load here: tasks are kept and saved without the panel's layouts.
TEST_F(ObjectifTest, TasksWrittenToANodeReadBack)
{
    // An active task, later marked done.
    objectif->pushObjectif("A", "a1");
    // A title with no sub-task.
    objectif->pushObjectif("B", "");
    // a1 becomes done.
    objectif->deleteObjectif("A", "a1");
    // The node saved into.
    TiXmlElement node("Objectives");
    // Saves each task with its name, subName and state.
    objectif->save(node);

    // A second panel to read into.
    Objectif other;
    // A task that the load must replace.
    other.pushObjectif("C", "c1");
    // Clear the flag before the load.
    Objectif::mLayoutsDirty = false;
    // The node's tasks replace C/c1 and keep their order and states.
    other.load(node);
    // Loading marks the labels for rebuilding.
    EXPECT_TRUE(Objectif::mLayoutsDirty);
    // Only the two saved tasks remain.
    ASSERT_EQ(2u, other.tasks().size());
    // First task name.
    EXPECT_STREQ("A", other.tasks()[0].name.c_str());
    // First task sub-name.
    EXPECT_STREQ("a1", other.tasks()[0].subName.c_str());
    // a1 is read back as done.
    EXPECT_FALSE(other.tasks()[0].state);
    // Second task name.
    EXPECT_STREQ("B", other.tasks()[1].name.c_str());
    // An empty sub-name is read back.
    EXPECT_STREQ("", other.tasks()[1].subName.c_str());
    // B is read back as active.
    EXPECT_TRUE(other.tasks()[1].state);
}

// The panel and button files are removed before loading.
TEST_F(ObjectifTest, MissingFilesLeaveAPanelThatDoesNothing)
{
    // Remove the panel file.
    unlink((content.path() + "/menus/objectif.lua").c_str());
    // Remove the help button file.
    unlink((content.path() + "/menus/helpButton.lua").c_str());
    // Console output from the failed loads is captured, not printed.
    KaCaptureStdout console;
    // Loading fails without the files.
    objectif->load();
    // Pushing still works.
    objectif->pushObjectif("A", "a1");
    // Update does nothing visible.
    objectif->update();
    // Opening does nothing.
    objectif->onHelpButtonValidated();
    // Reattaching does nothing.
    objectif->reattachLayout(application.get()->layoutFront());
    // Nothing to hit.
    EXPECT_FALSE(objectif->isMouseIn(kOverNotepad));
    // No button to hit.
    EXPECT_FALSE(objectif->isMouseIn(kOverHelpButton));
    EXPECT_EQ(1u, objectif->tasks().size()) << "the tasks are kept for a panel that loads later";
}

#ifdef KA_RESOURCES_DIR

// The sample game's panel, button and help texts: every name the game looks
// up, and every objective's text in both languages.
TEST_F(ObjectifTest, TheSamplePanelAndHelpTextsHoldWhatTheGameLooksUp)
{
    // Run from the resources directory, so the relative paths load the sample game's own files.
    ASSERT_EQ(0, chdir(KA_RESOURCES_DIR));
    // Output is checked below.
    KaCaptureStdout console;
    // Loads the sample panel.
    objectif->load();
    // The background button.
    EXPECT_NE(nullptr, objectif->gui().buttonLayout("background"));
    // The close button.
    EXPECT_NE(nullptr, objectif->gui().buttonLayout("helpQuit"));
    // The notepad.
    EXPECT_NE(nullptr, objectif->gui().layout("Calepin"));
    // The tasks layout.
    ASSERT_NE(nullptr, tasks());
    EXPECT_EQ(0u, tasks()->childCount()) << "every child of \"tasks\" is taken for a label";
    // The help button.
    EXPECT_NE(nullptr, objectif->helpGui().buttonLayout("helpButton"));
    // Every picture load swaps.
    for (const char* picture : { "newUp", "newDown", "notNewUp", "notNewDown" })
        EXPECT_NE(nullptr, objectif->helpGui().spriteLayout(picture)) << picture;
    EXPECT_EQ("", console.text()) << "the files and their pictures load without a word";

    // Every help key the sample's objectives use. Each must have a non-empty text in both
    // languages.
    const char* keys[] = { "help.logbook.title", "help.logbook.desk", "help.logbook.key", "help.tides.title",
        "help.tides.board", "help.tides.case", "help.tides.use", "help.tides.evening", "help.call.title",
        "help.call.number", "help.call.phone" };
    // Both languages.
    for (const char* language : { "en", "fr" }) {
        // A fresh reader per language.
        KaXMLGUI help;
        // The language's help file must load.
        ASSERT_TRUE(help.load(KaString("menus/help/help_") + language + ".xml")) << language;
        // Every key.
        for (const char* key : keys) {
            // Null when the key is missing.
            KaString* text = help.value(key);
            // The key must be present.
            ASSERT_NE(nullptr, text) << language << " " << key;
            // Its text must not be empty.
            EXPECT_GT(text->length(), 0u) << language << " " << key;
        }
    }
}

#endif

}
