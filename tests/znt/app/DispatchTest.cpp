// Application events: handler order and answers, exceptions out of
// handlers, the idle event, and the About command.
#include "ZntAppFixture.h"

namespace zntapp {
namespace {

// The handlers are plain functions without access to the fixture, so they record their calls here.
// The fixture empties it before each test.
std::vector<std::string> gCalls;

// Gives "20:a" for event 20 with the data "a", and just "20" when the data is null.
std::string label(int32_t event, void* data) {
    return std::to_string(event) + (data ? std::string(":") + static_cast<const char*>(data) : "");
}
bool answerFalse(int32_t event, void* data, void*) {
    gCalls.push_back(label(event, data));
    return false;
}
bool answerTrue(int32_t event, void* data, void*) {
    gCalls.push_back(label(event, data));
    return true;
}
bool throwStandard(int32_t, void*, void*) { throw std::runtime_error("x"); }
bool throwOther(int32_t, void*, void*) { throw 42; }
// Does the same as answerFalse but has its own address. That matters because a second registration
// of one function for the same event is refused, even with other data.
bool answerFalseToo(int32_t event, void* data, void* parameter) { return answerFalse(event, data, parameter); }

class Dispatch : public AppTest {
protected:
    void SetUp() override { gCalls.clear(); }
};

TEST_F(Dispatch, HandlersRunInOrderUntilOneAnswersTrue) {
    struct Reg {
        int32_t event;
        ZntTestHandler handler;
        const char* data;
        // The answer expected from registerHandler; false stands for a refused repeat.
        bool registered;
    };
    struct Row {
        const char* name;
        std::vector<Reg> regs;
        std::vector<std::string> calls; // for a dispatch of the row's first event
        bool answer;
    };
    const Row rows[] = {
        {"none", {}, {}, false},
        {"false then true", {{0, &answerFalse, "a", true}, {0, &answerTrue, "b", true}, {0, &answerFalseToo, "c", true}},
         {"a", "b"}, true},
        {"true first", {{0, &answerTrue, "a", true}, {0, &answerFalse, "b", true}}, {"a"}, true},
        {"same function, other data", {{0, &answerFalse, "a", true}, {0, &answerFalse, "b", false}}, {"a"}, false},
        {"one function for two events", {{0, &answerFalse, "a", true}, {1, &answerFalse, "b", true}}, {"a"}, false},
    };
    start();
    // Each row uses at most base and base + 1, and base then grows by 2, so no row meets handlers
    // left by an earlier one. The five rows start at 20, 22, 24, 26 and 28.
    int32_t base = 20;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gCalls.clear();
        for (const Reg& g : r.regs)
            EXPECT_EQ(api().registerHandler(base + g.event, g.handler, const_cast<char*>(g.data)), g.registered);
        EXPECT_EQ(api().dispatch(base, nullptr), r.answer);
        std::vector<std::string> expected;
        for (const auto& c : r.calls)
            expected.push_back(std::to_string(base) + ":" + c);
        EXPECT_EQ(gCalls, expected);
        base += 2;
    }
    // The function registered for two events runs for the second one too.
    gCalls.clear();
    // After the loop base is 30, so this dispatches 29, the second event of the last row, whose
    // handler was registered with "b".
    EXPECT_FALSE(api().dispatch(base - 1, nullptr));
    EXPECT_EQ(gCalls, (std::vector<std::string>{std::to_string(base - 1) + ":b"}));
}

// The thrower is registered before a handler that would answer true. An exception must stop the
// walk there, so dispatch answers false and the second handler leaves no call.
TEST_F(Dispatch, AnExceptionOutOfAHandlerEndsTheWalkWithAnErrorAlert) {
    struct Row {
        ZntTestHandler thrower;
        const char* text;
    };
    const Row rows[] = {{&throwStandard, "Unhandled exception: std::runtime_error  x"},
                        {&throwOther, "Unhandled exception of unknown type"}};
    start();
    int32_t event = 40;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        gCalls.clear();
        // Drops the alert of the row before, so that exactly one record is expected in each row.
        winsi::ui::clear();
        ASSERT_TRUE(api().registerHandler(event, r.thrower, nullptr));
        ASSERT_TRUE(api().registerHandler(event, &answerTrue, nullptr));
        winsi::ui::expectMessageBox(IDOK, r.text);
        EXPECT_FALSE(api().dispatch(event, nullptr));
        EXPECT_TRUE(gCalls.empty()) << "the next handler ran";
        auto records = winsi::ui::records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].text, r.text);
        EXPECT_EQ(records[0].type & MB_ICONMASK, unsigned(MB_ICONERROR));
        // The handlers stay registered, so the second row moves on to event 41; at 40 the first
        // thrower would run again.
        ++event;
    }
}

TEST_F(Dispatch, IdleHandlersShareOneHostIdleProcedureOfThirtyTicks) {
    start();
    // Only the growth is compared, since the host may already have idle procedures.
    const size_t before = h->idleProcCount();
    ASSERT_TRUE(api().registerHandler(2, &answerFalse, const_cast<char*>("a")));
    ASSERT_TRUE(api().registerHandler(2, &answerFalseToo, const_cast<char*>("b")));
    EXPECT_EQ(h->idleProcCount(), before + 1);
    h->advanceTicks(90);
    // Both handlers answer false, so each idle round adds two calls. The exact number of rounds in
    // 90 ticks is left open and only has to be at least two.
    const size_t rounds = gCalls.size() / 2;
    ASSERT_GE(rounds, 2u);
    for (size_t i = 0; i < gCalls.size(); ++i)
        EXPECT_EQ(gCalls[i], i % 2 == 0 ? "2:a" : "2:b");
    h->advanceTicks(30);
    // Another 30 ticks must bring exactly one more round: after 3 rounds and 6 calls, for example,
    // 8 calls are expected.
    EXPECT_EQ(gCalls.size(), 2 * (rounds + 1));
}

TEST_F(Dispatch, TheAboutItemShowsThePlainAboutTextUnlessAHandlerTakesIt) {
    start();
    winsi::ui::expectMessageBox(IDOK);
    ASSERT_TRUE(h->executeMenuItem("VELT:ZntApp...1"));
    auto records = winsi::ui::records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text,
              std::string("ZntApp, V3.1\r\n") + ZNT_MAKER_NOTICE + "\r\n\r\n" + ZNT_MAKER_WEB_ADDRESS + "\r\n");
    EXPECT_EQ(records[0].caption, "ZntApp");
    // No icon bits are set, which tells this plain box from the error alerts.
    EXPECT_EQ(records[0].type & MB_ICONMASK, 0u);

    winsi::ui::clear();
    // Event 10 is raised before the box is shown. A handler that answers true takes it over, so no
    // box appears and only the handler's call is recorded.
    ASSERT_TRUE(api().registerHandler(10, &answerTrue, nullptr));
    api().showAbout();
    EXPECT_TRUE(winsi::ui::records().empty());
    EXPECT_EQ(gCalls, (std::vector<std::string>{"10"}));
}

} // namespace
} // namespace zntapp
