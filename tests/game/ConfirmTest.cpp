/*
 * Tests the Confirm menu, first on dialogs generated by dialog() and then on the sample game's own
 * dialog files. SetUp writes a two-button question, a one-button notice and English texts into the
 * content, starts the application and runs 40 frames. It then hooks the fixture's yes, no and
 * game-click handlers. Each test enters a dialog, clicks through the input manager, and checks the
 * answers string and the GUI tree. Tests that click more than once call wait() between clicks,
 * because buttons refuse a second validation within half a second.
 */
#include "tests/game/ApplicationTestFixture.h"

#include "engine/gui/KaITextLayout.h"
#include "engine/gui/KaTextLayout.h"
#include "game/menus/Confirm.h"

namespace {

// A dialog as the game's descriptions make them: the root button "confirm",
// "yes" (and "no" unless it is a notice), the message under "text", captions.
std::string dialog(bool withNo)
{
    // The markup prefixes end in a visible mark, so each caption shows which
    // one it got (text before the first tag is not shown).
    std::string text = "textAttributs = '<section style=\"left\" />n:'\n"
                       "textAttributsDown = '<section style=\"left\" />d:'\n"
                       "local message = KaTextLayout{ name = \"confirmQuit\" }\n"
                       "local text = KaLayout{ name = \"text\", message }\n"
                       "local background = KaLayout{ name = \"background\", ratioMode = LetterBox }\n"
                       "local yes = KaButtonLayout{ name = \"yes\", sizeType = Percent, size = {0.2, 0.2, 1},"
                       " position = {0.25, 0.5, 0.5},"
                       " upLayout = KaTextLayout{ name = \"yesUpLayout\" },"
                       " downLayout = KaTextLayout{ name = \"yesDownLayout\" },"
                       " rollOverLayout = KaTextLayout{ name = \"yesRollOverLayout\" } }\n";
    // The child list is built next to the definitions, so the notice variant leaves "no" out of
    // both.
    std::string children = "background, text, yes";
    if (withNo) {
        text += "local no = KaButtonLayout{ name = \"no\", sizeType = Percent, size = {0.2, 0.2, 1},"
                " position = {0.75, 0.5, 0.5},"
                " upLayout = KaTextLayout{ name = \"noUpLayout\" },"
                " downLayout = KaTextLayout{ name = \"noDownLayout\" },"
                " rollOverLayout = KaTextLayout{ name = \"noRollOverLayout\" } }\n";
        children += ", no";
    }
    // The root comes last because it names the locals defined above as its children.
    return text + "KaButtonLayout{ name = \"confirm\", sizeType = Percent, size = {1, 1, 1}, " + children + " }\n";
}

class ConfirmTest : public ApplicationFrameTest {
protected:
    void SetUp() override
    {
        ApplicationFrameTest::SetUp();
        // Content is written before start() so the application finds these files when it starts.
        content.write("menus/splashes/splash0.lua", "");
        content.write("menus/splashes/splash1.lua", "");
        // The first test expects okButton and cancelButton on the yes and no captions and
        // confirmQuit as the message, each behind its markup prefix.
        content.write("texts/en.xml", "<value name=\"okButton\" value=\"Yes\" />\n"
                                      "<value name=\"cancelButton\" value=\"No\" />\n"
                                      "<value name=\"noticeButton\" value=\"OK\" />\n"
                                      "<value name=\"confirmQuit\" value=\"Quit?\" />\n");
        content.write("menus/confirm/two.lua", dialog(true));
        content.write("menus/confirm/notice.lua", dialog(false));
        start();
        // Past the half second in which buttons refuse clicks.
        for (int i = 0; i < 40; ++i)
            frame();
        confirm.onButtonYes.add(this, &ConfirmTest::onYes, 0.0f);
        confirm.onButtonNo.add(this, &ConfirmTest::onNo, 0.0f);
        // At -10000 this runs below the dialog's handlers; no expected answer contains "game;", so
        // the dialog must stop every click from reaching it.
        inputMgr.get()->onAnyMouseLeftUp().add(this, &ConfirmTest::onGameClick, -10000.0f);
    }

    std::string caption(const char* name)
    {
        KaITextLayout* layout = confirm.gui().textLayout(name);
        // A missing layout gives "(none)", so the failure shows up in the assertion message
        // instead of as a null dereference.
        return layout ? std::string(layout->text().c_str()) : "(none)";
    }
    void clickAt(int x, int y)
    {
        // Press and release come with no frame between, so each call is a single click at this raw
        // position.
        inputMgr.get()->setMouseRawPosition(KaVector2s32(x, y), 0);
        inputMgr.get()->setMouseLeft(true, 0);
        inputMgr.get()->setMouseLeft(false, 0);
    }
    bool onYes()
    {
        answers += "yes;";
        return false;
    }
    bool onNo()
    {
        answers += "no;";
        return false;
    }
    bool onGameClick(unsigned int)
    {
        answers += "game;";
        return false;
    }
    // A listener of the same button below the dialog's own handler.
    bool onLaterListener()
    {
        answers += "later;";
        return false;
    }
    void listenAfter(const char* button)
    {
        // At -1 this listener sits below the dialog's own handler, so it runs only if that handler
        // lets the validation through.
        confirm.gui().buttonLayout(button)->onMouseClickValidated.add(this, &ConfirmTest::onLaterListener, -1.0f);
    }
    // Buttons refuse a second validation within half a second.
    void wait()
    {
        for (int i = 0; i < 40; ++i)
            frame();
    }

    Confirm confirm;
    // Handler names, each followed by ';', in the order the handlers ran.
    std::string answers;
};

TEST_F(ConfirmTest, OpensAboveTheScreensWithItsTexts)
{
    Application* app = application.get();
    confirm.enter("menus/confirm/two.lua", "ignored");
    KaButtonLayout* root = confirm.gui().buttonLayout("confirm");
    ASSERT_NE(root, nullptr);
    // The root hangs from the front orientation layout, above the screens.
    EXPECT_EQ(root->parent(), &app->orientationLayoutFront());
    // The description asks for LetterBox, and the dialog is expected to reset it to None.
    EXPECT_EQ(confirm.gui().layout("background")->ratioMode(), KaILayout::None);
    // The up, roll-over and message captions take the "n:" prefix from textAttributs, and the down
    // captions take "d:" from textAttributsDown.
    EXPECT_EQ(caption("confirmQuit"), "n:Quit?");
    EXPECT_EQ(caption("yesUpLayout"), "n:Yes");
    EXPECT_EQ(caption("yesDownLayout"), "d:Yes");
    EXPECT_EQ(caption("yesRollOverLayout"), "n:Yes");
    EXPECT_EQ(caption("noUpLayout"), "n:No");
    EXPECT_EQ(caption("noDownLayout"), "d:No");
    // The cursor is drawn above the dialog.
    KaLayout& front = app->orientationLayoutFront();
    EXPECT_EQ(front.child(front.childCount() - 1), &app->mouseCursor());
}

TEST_F(ConfirmTest, YesLetsTheClickOnNoEndsIt)
{
    // "yes" hands the validation on to the button's later listeners, "no"
    // keeps it; the dialog is modal either way (the game sees no click).
    struct Case {
        int x;
        const char* button;
        const char* answers;
    } cases[] = { { 80, "yes", "yes;later;" }, { 240, "no", "no;" } };
    for (const Case& c : cases) {
        answers.clear();
        // The dialog is entered again on each pass because the previous click closed it.
        confirm.enter("menus/confirm/two.lua", "");
        listenAfter(c.button);
        clickAt(c.x, 120);
        EXPECT_EQ(answers, c.answers);
        // Closed inside a capture-and-fade.
        EXPECT_EQ(confirm.gui().buttonLayout("confirm"), nullptr);
        EXPECT_TRUE(application.get()->isFading());
        // Without this, the next pass's click would fall inside the refusal window.
        wait();
    }
}

TEST_F(ConfirmTest, ANoticeHasOneButton)
{
    confirm.enter("menus/confirm/notice.lua", "");
    // A notice has no button at this point, so the click must neither answer nor close the dialog.
    clickAt(240, 120);
    EXPECT_EQ(answers, "") << "nothing where the no button would be";
    EXPECT_NE(confirm.gui().buttonLayout("confirm"), nullptr);
    wait();
    clickAt(80, 120);
    EXPECT_EQ(answers, "yes;");
    EXPECT_EQ(confirm.gui().buttonLayout("confirm"), nullptr);
}

}

namespace {

// The sample game's own dialogs give the dialog everything it looks for.
TEST_F(ConfirmTest, SampleGameDialogsAreComplete)
{
    const char* source = std::getenv("KA_TEST_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // The dialog paths below are relative, so they resolve inside the source tree's content
    // directory.
    ASSERT_EQ(chdir((std::string(source) + "/content").c_str()), 0);
    struct Case {
        const char* key;
        bool withNo;
    } cases[] = { { "confirmNewGame", true }, { "confirmTuto", true }, { "confirmQuit", true },
        { "confirmSaveCorrupt", true }, { "confirmSaveCorruptProgress", true }, { "confirmNotSound", false },
        { "confirmLoadGame", true } };
    // The notice's caption in both languages.
    for (const char* language : { "en", "fr" })
        EXPECT_NE(readFile(std::string("texts/") + language + ".xml").find("name=\"noticeButton\" value=\"OK\""),
            std::string::npos)
            << language;
    for (const Case& c : cases) {
        // Output from the description loader is captured so that an "Unreconized" warning fails
        // the case.
        KaCaptureStdout console;
        confirm.enter((std::string("menus/confirm/") + c.key + ".lua").c_str(), "");
        const std::string output = console.text();
        EXPECT_EQ(output.find("Unreconized"), std::string::npos) << c.key << output;
        KaLayout* text = confirm.gui().layout("text");
        ASSERT_NE(text, nullptr) << c.key;
        ASSERT_GT(text->childCount(), 0u) << c.key;
        // The message layout is named after the text key, so the key picks the message.
        EXPECT_EQ(std::string(text->child(0)->name().c_str()), c.key);
        EXPECT_NE(confirm.gui().layout("background"), nullptr) << c.key;
        EXPECT_NE(confirm.gui().buttonLayout("yes"), nullptr) << c.key;
        EXPECT_EQ(confirm.gui().buttonLayout("no") != nullptr, c.withNo) << c.key;
        // A notice acknowledges; a question is answered.
        const char* yes = c.withNo ? "Yes" : "OK";
        EXPECT_NE(caption("yesUpLayout").find(yes), std::string::npos) << c.key << ": " << caption("yesUpLayout");
        // Under the pointer the captions light up, as every button's do.
        EXPECT_NE(caption("yesRollOverLayout").find(yes), std::string::npos) << c.key;
        // The casts give access to textBase(), which the text-layout interface used by caption()
        // does not offer.
        KaTextLayout* up = dynamic_cast<KaTextLayout*>(confirm.gui().textLayout("yesUpLayout"));
        KaTextLayout* over = dynamic_cast<KaTextLayout*>(confirm.gui().textLayout("yesRollOverLayout"));
        ASSERT_NE(up, nullptr);
        ASSERT_NE(over, nullptr);
        const KaColor rest = up->textBase().currentColor(0);
        const KaColor lit = over->textBase().currentColor(0);
        // Only red, green and blue are compared, so a change in alpha alone does not count as
        // lighting up.
        EXPECT_FALSE(rest.r == lit.r && rest.g == lit.g && rest.b == lit.b) << c.key;
        // The dialog is left before the next case enters another one.
        confirm.leave();
    }
}

}
