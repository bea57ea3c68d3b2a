#include <gtest/gtest.h>

#include <lauxlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/script/KaLuaContext.h"
#include "engine/script/KaLuaScript.h"
#include "engine/script/KaLuaThread.h"
#include "tests/support/KaTestSupport.h"

namespace {

// The scene scripts' shared file, as the content ships it.
std::string logicFile()
{
    const char* source = std::getenv("KA_TEST_SOURCE_DIR");
    return std::string(source ? source : ".") + "/content/scenes/logic.lua";
}

std::vector<KaLuaThread*> gWaiting;

// A walk or a line: suspends the errand until the test ends it.
int Wait(lua_State* state)
{
    KaLuaThread* thread = KaLuaThread::threadFromState(state);
    if (!thread)
        return luaL_error(state, "Wait outside of a script thread");
    gWaiting.push_back(thread);
    return thread->yield();
}

} // namespace

// An errand whose action fails, at once or after a wait, is reported and
// ends: the next click's errand runs. Left busy, the scene would refuse every
// click from then on and the story could not go on.
TEST(SceneLogicErrandTest, AnErrandThatFailsIsReportedAndTheNextOneRuns)
{
    struct Case {
        const char* name;
        const char* action;
        bool waits;
        // What the console must name; null for an errand that ends well.
        const char* reported;
    };
    const Case cases[] = {
        { "fails at once", "error('the errand broke')", false, "the errand broke" },
        { "fails after its walk", "Wait(); error('the errand broke')", true, "the errand broke" },
        { "calls what is not there", "Wait(); NoSuchFunction()", true, "NoSuchFunction" },
        { "ends well", "Wait()", true, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gWaiting.clear();
        KaLuaContext context;
        context.registerCFunction("Wait", Wait);
        KaLuaScript script;
        script.attachToContext(context);
        const std::string code = "dofile('" + logicFile() + "')\n"
            "local scene = SceneScript('Test')\n"
            "function First() scene.errand(function() " + c.action + " end) end\n"
            "function Second() scene.errand(function() second = 'ran' end) end\n";
        lua_State* state = context.luaState();
        ASSERT_EQ(LUA_OK, luaL_loadstring(state, code.c_str()));
        ASSERT_EQ(LUA_OK, lua_pcall(state, 0, 0, 0)) << lua_tostring(state, -1);

        KaCaptureStdout capture;
        script.execute("First");
        if (c.waits) {
            ASSERT_EQ(1u, gWaiting.size());
            // A click while the errand is on its way is not taken.
            script.execute("Second");
            KaString second;
            EXPECT_FALSE(context.global("second", second) && second == "ran");
            KaLuaThread* thread = gWaiting.front();
            gWaiting.clear();
            thread->resume();
        }
        script.execute("Second");
        const std::string console = capture.text();
        KaString second;
        EXPECT_TRUE(context.global("second", second) && second == "ran") << console;
        if (c.reported) {
            EXPECT_NE(std::string::npos, console.find(c.reported)) << console;
        }
        context.destroy();
    }
}
