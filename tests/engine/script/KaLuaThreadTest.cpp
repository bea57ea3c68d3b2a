#include <gtest/gtest.h>

#include <lauxlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/KaLuaContext.h"
#include "engine/script/KaLuaScript.h"
#include "engine/script/KaLuaThread.h"
#include "tests/engine/script/KaScriptBudget.h"
#include "tests/support/KaTestSupport.h"

namespace {

// The game's pending waits, reduced to the threads that wait.
std::vector<KaLuaThread*> gWaiting;

// The owner of the waits, told of the threads that go.
struct WaitRecords {
    bool onThreadDiscarded(KaLuaThread* thread)
    {
        discarded.push_back(thread);
        gWaiting.erase(std::remove(gWaiting.begin(), gWaiting.end(), thread), gWaiting.end());
        return false;
    }
    std::vector<KaLuaThread*> discarded;
};

// Suspends the calling script until the test resumes it.
int Wait(lua_State* state)
{
    KaLuaThread* thread = KaLuaThread::threadFromState(state);
    if (!thread)
        return luaL_error(state, "Wait outside of a script thread");
    gWaiting.push_back(thread);
    return thread->yield();
}

// Resumes the oldest waiting thread from inside a running one.
int ResumeOldest(lua_State* state)
{
    (void)state;
    if (gWaiting.empty())
        return 0;
    KaLuaThread* thread = gWaiting.front();
    gWaiting.erase(gWaiting.begin());
    thread->resume(KaVariant("nested"));
    return 0;
}

// The game as a script may end it: closing its context, or dropping it whole.
std::unique_ptr<KaLuaContext> gGame;

int CloseGame(lua_State*)
{
    gGame->destroy();
    return 0;
}

int DropGame(lua_State*)
{
    gGame.reset();
    return 0;
}

// The engine asking for a per-frame handler from inside a run, as a
// binding that ends in the game's frame code would.
KaLuaScript* gScript = nullptr;

int CallUpdate(lua_State*)
{
    gScript->execute("Update");
    return 0;
}

int NativeUpdate(lua_State* state)
{
    lua_pushstring(state, "native");
    lua_setglobal(state, "ran");
    return 0;
}

class KaLuaThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWaiting.clear();
        threadsBefore = KaLuaThread::mThreadList.size();
        open(context);
        script.attachToContext(context);
    }

    void TearDown() override
    {
        gWaiting.clear();
        context.destroy();
        EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
    }

    static void open(KaLuaContext& target)
    {
        target.registerCFunction("Wait", Wait);
        target.registerCFunction("ResumeOldest", ResumeOldest);
    }

    void run(const char* code)
    {
        lua_State* state = context.luaState();
        ASSERT_EQ(LUA_OK, luaL_loadstring(state, code));
        ASSERT_EQ(LUA_OK, lua_pcall(state, 0, 0, 0)) << lua_tostring(state, -1);
    }

    std::string text(const char* name)
    {
        KaString value;
        context.global(name, value);
        return value.c_str();
    }

    // Resumes and forgets the oldest wait.
    void resumeOldest()
    {
        ASSERT_FALSE(gWaiting.empty());
        KaLuaThread* thread = gWaiting.front();
        gWaiting.erase(gWaiting.begin());
        thread->resume();
    }

    unsigned long threadsBefore = 0;
    KaLuaContext context;
    KaLuaScript script;
};

// A function the script named itself is expected; an event's handler or a
// per-frame function is there only when the script has work for it.
TEST_F(KaLuaThreadTest, MissingFunctionsAreReportedUnlessEventHandlersOrPerFrame)
{
    KaCaptureStdout capture;
    script.execute("openTheCase", KaVariant(1), KaVariant(2), KaVariant(3));
    script.execute("OnClick", KaVariant(1), KaVariant(2), KaVariant(3));
    script.execute("OnSelectedObject", KaVariant("BrassKey"));
    script.execute("On");
    script.execute("Update");
    script.execute("UpdateHelp", KaVariant(true));
    script.execute("");
    script.execute("Oops");
    EXPECT_EQ("[KaLuaThread::Execute] The function \"openTheCase\" doesn't exist.\n"
              "[KaLuaThread::Execute] The function \"\" doesn't exist.\n"
              "[KaLuaThread::Execute] The function \"Oops\" doesn't exist.\n",
        capture.text());
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size()) << "no thread object left behind";
    EXPECT_EQ(0, lua_gettop(context.luaState()));

    // A thread kept by its owner: the failed lookup leaves its stack as it was.
    KaLuaThread* thread = KaLuaThread::create(context);
    ASSERT_NE(nullptr, thread);
    KaCaptureStdout quiet;
    thread->execute("UpdateScene", KaVariant(1), KaVariant(2), KaVariant(3));
    EXPECT_EQ(0, lua_gettop(thread->luaState()));
    EXPECT_EQ(0, thread->status());
    thread->release();
    EXPECT_EQ("", quiet.text());
}

// The per-frame handlers a script leaves out are looked up every frame: the
// lookup is made where no thread is needed, and only a handler that is
// there runs, in a thread of its own as always. Each lookup is recorded
// with the state it ran on by the globals' fallback.
TEST_F(KaLuaThreadTest, AMissingPerFrameHandlerIsLookedUpWithoutAThread)
{
    run("lookups = ''\n"
        "setmetatable(_G, { __index = function(_, name)\n"
        "  local _, main = coroutine.running()\n"
        "  lookups = lookups .. name .. (main and ':main;' or ':thread;')\n"
        "  if name == 'UpdateBroken' then error('no such table') end\n"
        "end })\n"
        "NotAFunctionUpdate = 3\n"
        "ran = ''\n"
        "function OnEvent(what) local _, main = coroutine.running(); ran = ran .. what .. (main and ':main;' or ':thread;') end\n");
    const struct {
        const char* name;
        const char* lookups;
        const char* console;
    } cases[] = {
        { "Update", "Update:main;", "" },
        { "UpdateHelp", "UpdateHelp:main;", "" },
        { "NotAFunctionUpdate", "", "" },
        // The lookup's own error is the thread's to report, once.
        { "UpdateBroken", "UpdateBroken:main;UpdateBroken:thread;",
            "[KaLuaThread::Execute] [string \"lookups = ''...\"]:5: no such table\n" },
        // Not an optional handler: looked up and reported by a thread.
        { "openTheCase", "openTheCase:thread;", "[KaLuaThread::Execute] The function \"openTheCase\" doesn't exist.\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run("lookups = ''");
        KaCaptureStdout capture;
        script.execute(c.name);
        EXPECT_EQ(c.lookups, text("lookups"));
        EXPECT_EQ(c.console, capture.text());
        EXPECT_EQ(0, lua_gettop(context.luaState()));
    }
    // A handler that is there runs in a thread, with its arguments.
    KaCaptureStdout capture;
    script.execute("OnEvent", KaVariant("a"));
    script.execute("OnEvent", KaVariant("b"), KaVariant(2));
    EXPECT_EQ("a:thread;b:thread;", text("ran"));
    EXPECT_EQ("", capture.text());
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
}

// A per-frame handler found missing is not looked up again until the
// globals may have changed; however the script comes to define it later (a
// run of another handler, a run resumed after a wait, the engine's own
// registration, a direct change of the state, in the middle of a run that
// then asks for it, a new state), the next frame's call finds and runs it.
TEST_F(KaLuaThreadTest, AHandlerDefinedAfterItWasFoundMissingIsCalled)
{
    gScript = &script;
    context.registerCFunction("CallUpdate", CallUpdate);
    const auto update = [this] {
        run("ran = ''");
        for (int frame = 0; frame < 3; ++frame)
            script.execute("Update");
        const std::string ran = text("ran");
        run("Update = nil");
        for (int frame = 0; frame < 3; ++frame)
            script.execute("Update");
        return ran;
    };
    const auto callUpdate = [this] {
        run("ran = ''");
        for (int frame = 0; frame < 3; ++frame)
            script.execute("Update");
        return text("ran");
    };
    run("function OnDefine() function Update() ran = ran .. 'u' end end\n"
        "function OnWaitThenDefine() Wait() function Update() ran = ran .. 'w' end end\n"
        "function OnDefineAndCall() function Update() ran = ran .. 'n' end CallUpdate() Update = nil end\n");
    KaCaptureStdout capture;
    EXPECT_EQ("", callUpdate());
    script.execute("OnDefine");
    EXPECT_EQ("uuu", update());

    script.execute("OnWaitThenDefine");
    EXPECT_EQ("", callUpdate());
    resumeOldest();
    EXPECT_EQ("www", update());

    context.registerCFunction("Update", NativeUpdate);
    EXPECT_EQ("native", update());

    {
        lua_State* state = context.luaState();
        lua_pushcfunction(state, NativeUpdate);
        lua_setglobal(state, "Update");
    }
    EXPECT_EQ("native", update());

    run("ran = ''");
    script.execute("OnDefineAndCall");
    EXPECT_EQ("n", text("ran"));
    EXPECT_EQ("", callUpdate());

    // A new state, whose script defines it from the start.
    context.destroy();
    context.create();
    open(context);
    run("ran = ''\nfunction Update() ran = ran .. 'x' end");
    EXPECT_EQ("xxx", update());
    EXPECT_EQ("", capture.text());
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
    gScript = nullptr;
}

TEST_F(KaLuaThreadTest, ARunThatWaitsIsResumedLaterFromTheEngine)
{
    run("function OnUse(object, count, ratio)"
        "  log = object .. ':' .. count .. ':' .. ratio"
        "  local answer = Wait()"
        "  log = log .. ' ' .. tostring(answer)"
        "  Wait()"
        "  log = log .. ' end'"
        "end");
    script.execute("OnUse", KaVariant("key"), KaVariant(3), KaVariant(0.5));
    EXPECT_EQ("key:3:0.5", text("log"));
    ASSERT_EQ(1u, gWaiting.size());
    KaLuaThread* thread = gWaiting[0];
    EXPECT_EQ(threadsBefore + 1, KaLuaThread::mThreadList.size());
    EXPECT_EQ(thread, KaLuaThread::threadFromState(thread->luaState()));
    EXPECT_EQ(LUA_YIELD, thread->status());
    EXPECT_TRUE(thread->released());
    EXPECT_EQ(nullptr, KaLuaThread::threadFromState(context.luaState())) << "the main state is no thread";

    gWaiting.clear();
    thread->resume(KaVariant(true));
    EXPECT_EQ("key:3:0.5 true", text("log"));
    EXPECT_EQ(threadsBefore + 1, KaLuaThread::mThreadList.size()) << "waiting again";
    ASSERT_EQ(1u, gWaiting.size());
    resumeOldest();
    EXPECT_EQ("key:3:0.5 true end", text("log"));
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size()) << "the finished run deleted itself";
}

TEST_F(KaLuaThreadTest, AResumedThreadResumesAnother)
{
    run("log = ''"
        "function First() log = log .. 'a1 ' ; local r = Wait() ; log = log .. 'a2:' .. r .. ' ' end "
        "function Second() log = log .. 'b1 ' ; Wait() ; log = log .. 'b2 ' ; ResumeOldest() ; log = log .. 'b3 ' end");
    script.execute("First");
    script.execute("Second");
    ASSERT_EQ(2u, gWaiting.size());
    KaLuaThread* second = gWaiting[1];
    gWaiting.pop_back();
    // Second, resumed from here, resumes First, which ends inside it.
    second->resume();
    EXPECT_EQ("a1 b1 b2 a2:nested b3 ", text("log"));
    EXPECT_TRUE(gWaiting.empty());
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
}

TEST_F(KaLuaThreadTest, ARunningThreadIsNotResumedAgain)
{
    run("function Loop() Wait() ; ResumeOldest() ; done = true end");
    script.execute("Loop");
    ASSERT_EQ(1u, gWaiting.size());
    KaLuaThread* thread = gWaiting[0];
    // Once resumed, the run finds itself at the head of the waits again.
    gWaiting.push_back(thread);
    gWaiting.erase(gWaiting.begin());
    KaCaptureStdout capture;
    thread->resume();
    EXPECT_EQ("KaLuaThread::resume: the thread is running\n", capture.text());
    bool done = false;
    EXPECT_TRUE(context.global("done", done));
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
}

TEST_F(KaLuaThreadTest, ReleaseWhileSuspendedOrFinished)
{
    run("function Pause() Wait() ; count = (count or 0) + 1 end");
    KaLuaThread* kept = KaLuaThread::create(context);
    ASSERT_NE(nullptr, kept);
    kept->execute("Pause");
    EXPECT_EQ(LUA_YIELD, kept->status());
    kept->release();
    EXPECT_EQ(threadsBefore + 1, KaLuaThread::mThreadList.size()) << "a suspended run outlives its release";
    resumeOldest();
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());

    // Not released: the finished object stays until its owner lets it go,
    // and resuming it does nothing.
    KaLuaThread* owned = KaLuaThread::create(context);
    owned->execute("Pause");
    resumeOldest();
    EXPECT_EQ(0, owned->status());
    EXPECT_EQ(threadsBefore + 1, KaLuaThread::mThreadList.size());
    {
        KaCaptureStdout capture;
        owned->resume();
        EXPECT_EQ("KaLuaThread::resume: the thread is not suspended\n", capture.text());
    }
    int count = 0;
    EXPECT_TRUE(context.global("count", count));
    EXPECT_EQ(2, count);
    owned->release();
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
}

TEST_F(KaLuaThreadTest, ErrorsEndTheRunWithOneLine)
{
    run("function Fail() Wait() ; error('broken lever') end");
    script.execute("Fail");
    KaCaptureStdout capture;
    resumeOldest();
    const std::string printed = capture.text();
    EXPECT_EQ(0u, printed.find("KaLuaThread::_resume: ")) << printed;
    EXPECT_NE(std::string::npos, printed.find("broken lever")) << printed;
    EXPECT_EQ(1, std::count(printed.begin(), printed.end(), '\n'));
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
}

// Lua cannot suspend a script under a native function that calls back into
// Lua; the waiting call says so instead of failing somewhere unseen.
TEST_F(KaLuaThreadTest, AWaitWhereLuaCannotYieldSaysSo)
{
    run("function Sorted() table.sort({ 3, 1, 2 }, function(a, b) Wait() return a < b end) ; after = true end "
        "function Guarded() ok, message = pcall(table.sort, { 3, 1, 2 }, function(a, b) Wait() return a < b end)"
        "  guarded = true end "
        "function Protected() pcall(Wait) ; resumed = true end");
    {
        KaCaptureStdout capture;
        script.execute("Sorted");
        const std::string printed = capture.text();
        EXPECT_EQ(0u, printed.find("KaLuaThread::yield: the script can't wait here")) << printed;
        EXPECT_NE(std::string::npos, printed.find("attempt to yield across a C-call boundary")) << printed;
        EXPECT_NE(std::string::npos, printed.find("\nKaLuaThread::_resume: ")) << printed;
    }
    EXPECT_FALSE(context.global("after").isValid());
    {
        KaCaptureStdout capture;
        script.execute("Guarded");
        EXPECT_EQ(0u, capture.text().find("KaLuaThread::yield: the script can't wait here"));
    }
    EXPECT_TRUE(context.global("guarded").toBoolean()) << "the script caught it and went on";
    gWaiting.clear();

    // A protected call from Lua code can wait.
    script.execute("Protected");
    EXPECT_FALSE(context.global("resumed").isValid());
    ASSERT_EQ(1u, gWaiting.size());
    resumeOldest();
    EXPECT_TRUE(context.global("resumed").toBoolean());
}

TEST_F(KaLuaThreadTest, ArgumentsReachLuaAsTheirTypesSay)
{
    run("function Show(a, b, c) shown = type(a) .. '=' .. tostring(a) .. ' ' .. type(b) .. '=' .. tostring(b)"
        " .. ' ' .. type(c) .. '=' .. tostring(c) end");
    struct Case {
        KaVariant first, second, third;
        const char* expected;
    };
    const Case cases[] = {
        { KaVariant(true), KaVariant(-7), KaVariant(2.5f), "boolean=true number=-7 number=2.5" },
        { KaVariant(0x80000001u), KaVariant(0x100000005LL), KaVariant(0x1FFFFFFFFULL), "number=-2147483647 number=5 number=-1" },
        { KaVariant(0.25), KaVariant("text"), KaVariant(), "number=0.25 string=text nil=nil" },
    };
    for (const Case& test : cases) {
        KaCaptureStdout capture;
        script.execute("Show", test.first, test.second, test.third);
        EXPECT_EQ(test.expected, text("shown"));
        EXPECT_EQ(test.third.isValid() ? "" : "KaLuaThread::pushValue: Unknown type", capture.text());
    }
}

TEST_F(KaLuaThreadTest, FilesRunAsSourceAndPrecompiledChunksAreRefused)
{
    KaTempDir folder;
    folder.write("scene.lua", "loaded = 'source' ; Wait() ; finished = true");
    folder.write("broken.lua", "loaded = = 1");

    script.load(folder.file("scene.lua").c_str());
    EXPECT_FALSE(script.executed());
    script.execute();
    EXPECT_TRUE(script.executed());
    EXPECT_EQ("source", text("loaded"));
    resumeOldest();
    EXPECT_TRUE(context.global("finished").toBoolean());

    // A precompiled chunk of the same kind of code: Lua would run a damaged
    // one unchecked, so it is refused as a chunk that does not load.
    lua_State* state = context.luaState();
    ASSERT_EQ(LUA_OK, luaL_loadstring(state, "loaded = 'binary'"));
    std::string bytes;
    lua_dump(
        state,
        [](lua_State*, const void* data, size_t size, void* out) {
            static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
            return 0;
        },
        &bytes);
    lua_pop(state, 1);
    folder.write("scene.luac", bytes);
    script.load(folder.file("scene.luac").c_str());
    {
        KaCaptureStdout refused;
        script.execute();
        EXPECT_NE(std::string::npos, refused.text().find("KaLuaThread::executeFile: ")) << refused.text();
        EXPECT_NE(std::string::npos, refused.text().find("binary chunk")) << refused.text();
    }
    EXPECT_EQ("source", text("loaded"));

    KaCaptureStdout capture;
    script.load(folder.file("broken.lua").c_str());
    script.execute();
    const std::string printed = capture.text();
    EXPECT_EQ(0u, printed.find("KaLuaThread::executeFile: [string \"" + folder.file("broken.lua") + "\"]:1:")) << printed;
    EXPECT_NE(std::string::npos, printed.find("\nKaLuaThread::_resume: attempt to call a string value\n")) << printed;

    KaCaptureStdout missing;
    script.load("absent.lua");
    script.execute();
    const std::string absent = missing.text();
    EXPECT_NE(std::string::npos, absent.find("KaLuaThread::executeFile: File absent.lua can't be opened")) << absent;
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());

    // A folder in place of a script has no size to read (the end of a
    // folder lies at 2^63): it is refused by name, like a missing file.
    folder.write("folder.lua/keep", "");
    KaCaptureStdout notAFile;
    script.load(folder.file("folder.lua").c_str());
    script.execute();
    const std::string refusedFolder = notAFile.text();
    EXPECT_NE(std::string::npos,
        refusedFolder.find("Can't open \"" + folder.file("folder.lua") + "\", Is a directory\n"))
        << refusedFolder;
    EXPECT_NE(std::string::npos,
        refusedFolder.find("KaLuaThread::executeFile: File " + folder.file("folder.lua") + " can't be opened"))
        << refusedFolder;
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());

    script.unload();
    EXPECT_FALSE(script.executed());
    EXPECT_STREQ("", script.path().c_str());
}

TEST_F(KaLuaThreadTest, NothingRunsWithoutAnOpenContext)
{
    KaLuaScript detached;
    detached.execute("print");
    detached.execute();
    EXPECT_FALSE(detached.executed());

    context.destroy();
    KaCaptureStdout capture;
    script.execute("print", KaVariant("never"));
    script.load("any.lua");
    script.execute();
    EXPECT_FALSE(script.executed());
    EXPECT_EQ(nullptr, KaLuaThread::create(context));
    EXPECT_EQ("", capture.text());
}

// Leaving a game closes its context while scripts still wait: their threads
// go with it, their owners are told, and nothing of them resumes later.
TEST_F(KaLuaThreadTest, ClosingAContextDeletesItsWaitingThreads)
{
    WaitRecords records;

    std::vector<lua_State*> oldStates;
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<KaLuaContext> game(new KaLuaContext);
        open(*game);
        game->onThreadDiscarded().add(&records, &WaitRecords::onThreadDiscarded);
        KaLuaScript scene;
        scene.attachToContext(*game);
        {
            lua_State* state = game->luaState();
            ASSERT_EQ(LUA_OK, luaL_dostring(state, "function OnEnter(n) Wait() ; stale = n end"));
        }
        KaLuaThread* kept = KaLuaThread::create(*game);
        kept->execute("OnEnter", KaVariant(round));
        scene.execute("OnEnter", KaVariant(round));
        scene.execute("OnEnter", KaVariant(round));
        ASSERT_EQ(3u, gWaiting.size());
        for (KaLuaThread* thread : gWaiting) {
            EXPECT_EQ(game->implementation(), thread->context());
            oldStates.push_back(thread->luaState());
        }
        EXPECT_EQ(3u, game->implementation()->threads().size());

        records.discarded.clear();
        KaCaptureStdout capture;
        game.reset();
        EXPECT_EQ(nullptr, kept->luaState()) << "held by its owner: inert until released";
        EXPECT_EQ(nullptr, kept->context());
        kept->resume();
        kept->release();
        EXPECT_EQ(3u, records.discarded.size());
        EXPECT_TRUE(gWaiting.empty()) << "the owner dropped its records";
        EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
        for (lua_State* state : oldStates)
            EXPECT_EQ(nullptr, KaLuaThread::threadFromState(state));
        EXPECT_EQ("", capture.text());
    }

    // A new context, likely at the addresses of the old ones: only its own
    // threads are found, and none of the old runs goes on.
    std::unique_ptr<KaLuaContext> next(new KaLuaContext);
    open(*next);
    ASSERT_EQ(LUA_OK, luaL_dostring(next->luaState(), "function OnEnter() Wait() ; fresh = true end"));
    KaLuaScript scene;
    scene.attachToContext(*next);
    scene.execute("OnEnter");
    ASSERT_EQ(1u, gWaiting.size());
    for (lua_State* state : oldStates) {
        KaLuaThread* found = KaLuaThread::threadFromState(state);
        EXPECT_TRUE(found == nullptr || found == gWaiting[0]);
    }
    resumeOldest();
    EXPECT_TRUE(next->global("fresh").toBoolean());
    EXPECT_FALSE(next->global("stale").isValid());
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
}

// Whether a file's chunk ran at all: a file that does not compile keeps the
// status of its load, one that fails on the way that of its error.
TEST_F(KaLuaThreadTest, AFileRunTellsWhetherItsChunkRan)
{
    struct Case {
        const char* code;
        int status;
        const char* defined; // a global the file defines first; null: none
    };
    const Case cases[] = {
        { "First = 1", LUA_OK, "First" },
        { "First = 1 ; Wait() ; never = true", LUA_YIELD, "First" },
        { "First = 1 ; error('late')", LUA_ERRRUN, "First" },
        { "First = 1 ; local x = nil ; x.field = 2", LUA_ERRRUN, "First" },
        { "First = 1 ; First = = 2", LUA_ERRSYNTAX, nullptr },
        { "function OnEnter(", LUA_ERRSYNTAX, nullptr },
    };
    KaTempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        run("First = nil");
        folder.write("file.lua", c.code);
        KaLuaThread* thread = KaLuaThread::create(context);
        ASSERT_NE(nullptr, thread);
        KaCaptureStdout capture;
        thread->executeFile(KaPath(folder.file("file.lua").c_str()));
        EXPECT_EQ(c.status, thread->status()) << capture.text();
        EXPECT_EQ(c.defined != nullptr, context.global("First").isValid());
        thread->release();
        gWaiting.clear();
        context.dropSuspendedThreads();
    }
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
}

// A scene that is left drops its scripts' waits for good: the released
// suspended threads go, announced to whoever keeps their waits; a running
// thread and one its owner still holds stay, and the state works on.
TEST_F(KaLuaThreadTest, DroppingTheSuspendedThreadsLeavesTheRunningAndTheHeldOnes)
{
    WaitRecords records;
    context.onThreadDiscarded().add(&records, &WaitRecords::onThreadDiscarded);
    static KaLuaContext* dropping = nullptr;
    dropping = &context;
    context.registerCFunction("LeaveScene", [](lua_State*) -> int {
        dropping->dropSuspendedThreads();
        return 0;
    });
    run("function OnEnter(n) Wait() ; resumed = n end\n"
        "function OnLeave() LeaveScene() ; Wait() ; leftAndResumed = true end\n"
        "function Chain() ResumeOldest() end\n"
        "function Inner() Wait() ; LeaveScene() ; innerDone = true end\n");
    script.execute("OnEnter", KaVariant("first"));
    script.execute("OnEnter", KaVariant("second"));
    KaLuaThread* held = KaLuaThread::create(context);
    ASSERT_NE(nullptr, held);
    held->execute("OnEnter", KaVariant("held"));
    ASSERT_EQ(3u, gWaiting.size());
    const std::vector<KaLuaThread*> released = { gWaiting[0], gWaiting[1] };

    KaCaptureStdout capture;
    context.dropSuspendedThreads();
    EXPECT_EQ(released, records.discarded);
    ASSERT_EQ(1u, gWaiting.size());
    EXPECT_EQ(held, gWaiting[0]);
    EXPECT_EQ(threadsBefore + 1, KaLuaThread::mThreadList.size());
    EXPECT_EQ(1u, context.implementation()->threads().size());
    resumeOldest();
    EXPECT_EQ("held", text("resumed"));
    held->release();

    // From inside a run: the thread that drops is running and stays; so does
    // the one that resumed it, running too.
    records.discarded.clear();
    script.execute("OnLeave");
    ASSERT_EQ(1u, gWaiting.size());
    EXPECT_TRUE(records.discarded.empty());
    resumeOldest();
    EXPECT_TRUE(context.global("leftAndResumed").toBoolean());
    // A thread resumed from inside another leaves the scene: both run, and
    // only the one that waits goes.
    script.execute("Inner");
    script.execute("OnEnter", KaVariant("fourth"));
    ASSERT_EQ(2u, gWaiting.size());
    KaLuaThread* waiting = gWaiting[1];
    records.discarded.clear();
    script.execute("Chain");
    EXPECT_EQ(std::vector<KaLuaThread*> { waiting }, records.discarded);
    EXPECT_TRUE(gWaiting.empty());
    EXPECT_TRUE(context.global("innerDone").toBoolean());
    EXPECT_EQ("held", text("resumed"));
    EXPECT_EQ("", capture.text());
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
    context.onThreadDiscarded().remove(&records, &WaitRecords::onThreadDiscarded);
}

// Leaving the game from inside one of its scripts: the state closes once the
// script returns, and its other waiting threads go then.
TEST_F(KaLuaThreadTest, AScriptThatEndsTheGameClosesItsContextAfterItsRun)
{
    for (lua_CFunction end : { CloseGame, DropGame }) {
        gGame.reset(new KaLuaContext);
        open(*gGame);
        gGame->registerCFunction("EndGame", end);
        ASSERT_EQ(LUA_OK, luaL_dostring(gGame->luaState(),
                              "function Idle() Wait() ; never = true end "
                              "function Quit() Wait() ; EndGame() ; after = 'still running' ; Wait() end "
                              "function Menu() ResumeOldest() ; ResumeOldest() end"));
        KaLuaScript scene;
        scene.attachToContext(*gGame);
        scene.execute("Idle");
        scene.execute("Quit");
        ASSERT_EQ(2u, gWaiting.size());
        // Quit is resumed from inside another run of the same state; once it
        // ends the game, nothing of the state resumes any more.
        std::swap(gWaiting[0], gWaiting[1]);
        KaCaptureStdout capture;
        scene.execute("Menu");
        EXPECT_EQ("", capture.text());
        gWaiting.clear();
        EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
        if (gGame) {
            EXPECT_FALSE(gGame->isCreated());
            EXPECT_EQ(nullptr, gGame->luaState());
            gGame->create();
            EXPECT_TRUE(gGame->isCreated()) << "a new game opens a new state";
        }
        gGame.reset();
    }
}

} // namespace

// A script that never hands back, or allocates without end, is stopped with
// one error line naming its file and the function the game called, as any
// script error; the context goes on serving the next calls, and a script that
// catches the error cannot carry on either.
namespace {

// A script file run on a context of its own, as a scene's is.
struct RanScript {
    explicit RanScript(const KaString& path)
    {
        script.attachToContext(context);
        script.load(path);
        script.execute();
    }
    KaLuaContext context;
    KaLuaScript script;
};

} // namespace

TEST(KaLuaBudgetTest, RunawayScriptsAreStoppedAndTheContextGoesOn)
{
    KaScriptBudget budget(0.2, 32ull << 20);
    KaTempDir folder;
    folder.write("Runaway.lua",
        "calls = 0\n"
        "function Fine() calls = calls + 1 end\n"
        "function Spin() while true do end end\n"
        "function Catch() while true do pcall(function() while true do end end) end end\n"
        "function Nest() local co = coroutine.create(function() while true do end end)\n"
        "  coroutine.resume(co) ; while true do end end\n"
        "function Double() local s = 'x' while true do s = s .. s end end\n"
        "function Grow() local t = {} local i = 0 while true do i = i + 1 ; t[i] = i end end\n"
        "function Rep() return string.rep('x', 2 ^ 30) end\n");
    folder.write("Stuck.lua", "local n = 0\nwhile true do n = n + 1 end\n");
    const unsigned long threadsBefore = KaLuaThread::mThreadList.size();
    RanScript ran(KaString(folder.file("Runaway.lua").c_str()));
    KaLuaContext& context = ran.context;
    KaLuaScript& script = ran.script;

    struct Case {
        const char* function;
        const char* expected;
    } cases[] = {
        { "Spin", ":3: the script worked for more than 0.2 s without handing back to the game (in \"Spin\")" },
        { "Catch", "without handing back to the game (in \"Catch\")" },
        { "Nest", "without handing back to the game (in \"Nest\")" },
        { "Double", ": Double: not enough memory (a script may use 32 MB)" },
        { "Grow", "(in \"Grow\")|: Grow: not enough memory" },
        { "Rep", ": Rep: not enough memory (a script may use 32 MB)" },
    };
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        KaCaptureStdout capture;
        script.execute(c.function);
        const std::string printed = capture.text();
        EXPECT_EQ(0u, printed.find("KaLuaThread::_resume: ")) << printed;
        EXPECT_EQ(1, std::count(printed.begin(), printed.end(), '\n')) << printed;
        // One of the alternatives the case allows.
        const std::string expected(c.expected);
        bool found = false;
        for (size_t start = 0; start <= expected.size();) {
            const size_t bar = std::min(expected.find('|', start), expected.size());
            found = found || printed.find(expected.substr(start, bar - start)) != std::string::npos;
            start = bar + 1;
        }
        EXPECT_TRUE(found) << printed;
        if (printed.find("worked for more than") != std::string::npos) {
            EXPECT_NE(std::string::npos, printed.find("Runaway.lua")) << "names the script: " << printed;
        }
        EXPECT_LE(context.implementation()->memoryInUse(), 32ull << 20);
        script.execute("Fine");
        int value = 0;
        EXPECT_TRUE(context.global("calls", value));
        EXPECT_EQ(++calls, value) << "the next call on the context runs";
    }

    // A file that never ends is named by its path.
    KaLuaScript stuck;
    stuck.attachToContext(context);
    stuck.load(KaString(folder.file("Stuck.lua").c_str()));
    KaCaptureStdout capture;
    stuck.execute();
    const std::string printed = capture.text();
    EXPECT_NE(std::string::npos, printed.find("Stuck.lua")) << printed;
    EXPECT_NE(std::string::npos, printed.find(":2: the script worked for more than 0.2 s")) << printed;
    EXPECT_NE(std::string::npos, printed.find("(in \"" + folder.file("Stuck.lua") + "\")")) << printed;
    script.unload();
    stuck.unload();
    context.destroy();
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
}

namespace {

int gTicks = 0;

int Tick(lua_State*)
{
    ++gTicks;
    return 0;
}

} // namespace

// A function called every frame that reaches the time limit or the memory
// ceiling (also when it caught the memory error and raised another, or went
// on), or cannot even start for want of memory, is given up on with one line
// and called no more until its script is loaded again (the next scene); a
// good one is called on every frame, saying nothing, and one that fails for
// an ordinary reason is called on every frame, each failure said as it is,
// also when the ceiling refused it memory that the collection then found.
TEST(KaLuaBudgetTest, APerFrameFunctionAtALimitIsCalledNoMoreUntilItsScriptIsLoadedAgain)
{
    KaTempDir folder;
    folder.write("Frame.lua",
        "function Good() Tick() end\n"
        "function Spin() Tick() while true do end end\n"
        "function Catch() Tick() while true do pcall(function() while true do end end) end end\n"
        "function Hoard() Tick() hoard = {} while true do hoard = { next = hoard } end end\n"
        "function Greet(name) Tick() greeting = { 'hello' } end\n"
        "function Fill() hoard = {} while true do hoard = { next = hoard } end end\n"
        "local function heap() local h = {} while true do h = { next = h } end end\n"
        "function Rethrow() Tick() local ok, e = pcall(heap) error('wrapped: ' .. tostring(e)) end\n"
        "function GiveUp() Tick() pcall(heap) error('gave up') end\n"
        "function Swallow() Tick() pcall(heap) end\n"
        "function Inner() Tick() coroutine.resume(coroutine.create(heap)) end\n"
        "function Stopped() Tick() collectgarbage('stop') pcall(heap) collectgarbage('restart') end\n"
        // Two strings at a time do not fit under the ceiling: the ones
        // before are collected when it refuses the next, and the retry
        // succeeds.
        "local kilobyte = string.rep('x', 1024)\n"
        "local function strings() for i = 1, 10 do local s = string.rep(kilobyte, 3 * 1024) end end\n"
        "function Collected() Tick() local ok, e = pcall(strings) if not ok then error('caught ' .. e) end end\n"
        "function Bug() Tick() local ok, e = pcall(strings) if not ok then error('caught ' .. e) end\n"
        "  error('an ordinary bug') end\n");
    const KaString path(folder.file("Frame.lua").c_str());
    const char* const memoryCeiling = "memory ceiling";
    struct Case {
        const char* function;
        double seconds;
        // Run on the main state first: fills the memory to the last bytes,
        // leaving nothing to collect.
        bool full;
        int runs; // in three frames
        const char* limit; // null: never given up on
        const char* error; // in the run's own line; null: it has none
    } cases[] = {
        { "Good", 5.0, false, 3, nullptr, nullptr },
        { "Spin", 0.2, false, 1, "time limit", "worked for more than 0.2" },
        { "Catch", 0.2, false, 1, "time limit", "worked for more than 0.2" },
        { "Hoard", 60.0, false, 1, memoryCeiling, "KaLuaThread::_resume: Hoard: not enough memory" },
        // Its thread is made from the engine's reserve, and it runs up to
        // its first allocation.
        { "Greet", 60.0, true, 1, memoryCeiling, "KaLuaThread::_resume: Greet: not enough memory" },
        // The memory error caught, and another raised.
        { "Rethrow", 60.0, false, 1, memoryCeiling, ":8: wrapped: not enough memory\n" },
        { "GiveUp", 60.0, false, 1, memoryCeiling, ":9: gave up\n" },
        // The memory error caught, and the function returns as if all went
        // well: it would spend each frame at the ceiling.
        { "Swallow", 60.0, false, 1, memoryCeiling, nullptr },
        { "Inner", 60.0, false, 1, memoryCeiling, nullptr },
        // Without the collector Lua raises the error at the first refusal.
        { "Stopped", 60.0, false, 1, memoryCeiling, nullptr },
        // Refused, but the collection made room: no memory error.
        { "Collected", 60.0, false, 3, nullptr, nullptr },
        { "Bug", 60.0, false, 3, nullptr, ":17: an ordinary bug\n" },
    };
    const unsigned long threadsBefore = KaLuaThread::mThreadList.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + (c.full ? " at the ceiling" : ""));
        KaScriptBudget budget(c.seconds, 8ull << 20);
        KaLuaContext context;
        context.registerCFunction("Tick", Tick);
        KaLuaScript script;
        script.attachToContext(context);
        script.load(path);
        script.execute();
        // On the main state, which no thread's end frees: the ceiling is
        // reached to the last few bytes, and stays; whatever could be
        // collected has been.
        auto fill = [&] {
            lua_State* state = context.luaState();
            lua_getglobal(state, "Fill");
            ASSERT_EQ(LUA_ERRMEM, lua_pcall(state, 0, 0, 0));
            lua_pop(state, 1);
        };
        if (c.full)
            fill();
        const std::string line = std::string("[KaLuaScript::executeEachFrame] ") + path.c_str() + ": \"" + c.function
            + "\" reached the script's " + (c.limit ? c.limit : "")
            + ": it is not called again until the scene changes\n";
        // Three frames, then the script loaded again for the next scene and
        // three more: the same again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            if (round == 1)
                script.load(path);
            EXPECT_FALSE(script.stoppedEachFrame(c.function));
            gTicks = 0;
            KaCaptureStdout capture;
            for (int frame = 0; frame < 3; ++frame)
                script.executeEachFrame(c.function);
            const std::string printed = capture.text();
            EXPECT_EQ(c.runs, gTicks) << printed;
            EXPECT_EQ(c.limit != nullptr, script.stoppedEachFrame(c.function));
            const long lines = std::count(printed.begin(), printed.end(), '\n');
            if (c.error) {
                EXPECT_EQ(0u, printed.find("KaLuaThread::_resume: ")) << printed;
                EXPECT_NE(std::string::npos, printed.find(c.error)) << printed;
            }
            if (!c.limit) {
                // Each failed run's own line, nothing more.
                EXPECT_EQ(c.error ? c.runs : 0, lines) << printed;
                EXPECT_EQ(std::string::npos, printed.find("memory")) << printed;
                continue;
            }
            // The run's own line if it failed, then this one, once.
            EXPECT_EQ(c.error ? 2 : 1, lines) << printed;
            EXPECT_NE(std::string::npos, printed.find(line)) << printed;
            // The reserve for making and letting go of threads aside.
            EXPECT_LE(context.implementation()->memoryInUse(), (8ull << 20) + (64ull << 10));
        }
        // Other calls are not given up on; at the ceiling, an event's
        // argument is made from the reserve too.
        if (c.full)
            fill();
        gTicks = 0;
        {
            KaCaptureStdout quiet;
            script.execute(c.function, KaVariant("a name no script holds"));
        }
        EXPECT_EQ(1, gTicks);
        script.unload();
        EXPECT_FALSE(script.stoppedEachFrame(c.function));
    }
    EXPECT_EQ(threadsBefore, KaLuaThread::mThreadList.size());
}

// A per-frame function far below the ceiling that asks for too much at once
// is given up on as one that grew to it, but its line names the refused
// request rather than the ceiling reached: the reader looks for that
// request, not for a leak. A run that also grew to the ceiling keeps the
// ceiling's wording, whichever came first.
TEST(KaLuaBudgetTest, AnOversizedRequestIsNamedAsSuch)
{
    KaTempDir folder;
    folder.write("Ask.lua",
        "local function heap() local h = {} while true do h = { next = h } end end\n"
        "function Asks() Tick() pcall(string.rep, 'x', 300 * 1024 * 1024) end\n"
        "function Uncaught() Tick() local s = string.rep('x', 20 * 1024 * 1024) end\n"
        "function GrowsThenAsks() Tick() pcall(heap) pcall(string.rep, 'x', 300 * 1024 * 1024) end\n"
        "function AsksThenGrows() Tick() pcall(string.rep, 'x', 300 * 1024 * 1024) pcall(heap) end\n");
    const KaString path(folder.file("Ask.lua").c_str());
    const std::string prefix = std::string("[KaLuaScript::executeEachFrame] ") + path.c_str() + ": \"";
    const std::string again = ": it is not called again until the scene changes\n";
    struct Case {
        const char* function;
        // What follows the function's name in the line that gives up on it.
        const char* says;
    } cases[] = {
        { "Asks", "\": the script's memory ceiling (8 MB) refused a request of 300 MB" },
        { "Uncaught", "\": the script's memory ceiling (8 MB) refused a request of 20 MB" },
        { "GrowsThenAsks", "\" reached the script's memory ceiling" },
        { "AsksThenGrows", "\" reached the script's memory ceiling" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        KaScriptBudget budget(60.0, 8ull << 20);
        RanScript ran(path);
        ran.context.registerCFunction("Tick", Tick);
        KaLuaScript& script = ran.script;
        gTicks = 0;
        KaCaptureStdout capture;
        for (int frame = 0; frame < 3; ++frame)
            script.executeEachFrame(c.function);
        const std::string printed = capture.text();
        EXPECT_EQ(1, gTicks) << printed;
        EXPECT_TRUE(script.stoppedEachFrame(c.function));
        EXPECT_NE(std::string::npos, printed.find(prefix + c.function + c.says + again)) << printed;
        EXPECT_EQ(printed.find(again), printed.rfind(again)) << "given up on more than once: " << printed;
        script.unload();
    }
}

// The scene scripts' errands (content/scenes/logic.lua) run one at a time: an
// errand whose action fails, at once or after a wait, or that the game stops
// at its time limit or memory ceiling, is reported and ends, so that the next
// click's errand runs. Left busy, the scene would refuse every click from then
// on and the story could not go on. A stopped errand's report names the line
// it was stopped on, also when the action caught the limit's error, which
// still cannot go on.
TEST_F(KaLuaThreadTest, ASceneErrandThatFailsOrIsStoppedIsReportedAndTheNextOneRuns)
{
    struct Case {
        const char* name;
        // The errand's action, from the chunk's line 5 on.
        const char* action;
        bool waits;
        double seconds;
        // What the console must name; null for an errand that ends well.
        const char* reported;
    };
    const char* const timeLimit = "]:5: the script worked for more than 0.2 s without handing back to the game "
                                  "(in \"First\")\n";
    const Case cases[] = {
        { "fails at once", "error('the errand broke')", false, 60.0, "]:5: the errand broke\n" },
        { "fails after its walk", "Wait(); error('the errand broke')", true, 60.0, "]:5: the errand broke\n" },
        { "calls what is not there", "Wait(); NoSuchFunction()", true, 60.0, "NoSuchFunction" },
        { "ends well", "Wait()", true, 60.0, nullptr },
        { "loops past the time limit", "while true do end", false, 0.2, timeLimit },
        { "loops past the time limit after its walk", "Wait(); while true do end", true, 0.2, timeLimit },
        // The limit's error caught: the next line cannot run, and the report
        // names the loop's.
        { "catches the time limit's error", "pcall(function() while true do end end)\ncaught = 'went on'", false, 0.2,
            timeLimit },
        { "allocates past the memory ceiling", "local t = {} while true do t = { t } end", false, 60.0,
            "KaLuaThread::_resume: First: not enough memory (a script may use 8 MB)\n" },
        { "allocates past the memory ceiling after its walk", "Wait(); local s = 'x' while true do s = s .. s end",
            true, 60.0, "KaLuaThread::_resume: First: not enough memory (a script may use 8 MB)\n" },
    };
    const char* source = std::getenv("KA_TEST_SOURCE_DIR");
    const std::string logic = std::string(source ? source : ".") + "/content/scenes/logic.lua";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A state of its own, opened under the case's limits.
        KaScriptBudget budget(c.seconds, 8ull << 20);
        gWaiting.clear();
        context.create();
        open(context);
        std::string code = "second = nil\ndofile('" + logic + "')\nlocal scene = SceneScript('Test')\n";
        code += "function First() scene.errand(function()\n" + std::string(c.action) + "\nend) end\n";
        code += "function Second() scene.errand(function() second = 'ran' end) end\n";
        run(code.c_str());
        KaCaptureStdout capture;
        script.execute("First");
        if (c.waits) {
            ASSERT_EQ(1u, gWaiting.size());
            // A click while the errand is on its way is not taken.
            script.execute("Second");
            EXPECT_NE("ran", text("second"));
            resumeOldest();
        }
        script.execute("Second");
        const std::string console = capture.text();
        EXPECT_EQ("ran", text("second")) << console;
        EXPECT_NE("went on", text("caught")) << console;
        if (c.reported) {
            EXPECT_NE(std::string::npos, console.find(c.reported)) << console;
            EXPECT_EQ(1, std::count(console.begin(), console.end(), '\n')) << console;
        } else {
            EXPECT_EQ("", console);
        }
    }
}
