/*
 * Tests the script engine from both sides: a Tester class made of host callbacks, and scripts that
 * call it and the host's document objects. registerTester hooks into context creation, so the runs
 * that follow find a Tester object among their globals. The callbacks capture nothing and share
 * state with the tests through tester(). ScriptTest collects printed lines and turns a failed run
 * into a test failure, while tests that expect an error call runScript themselves.
 */
#include "script.h"
#include "pdf_test_util.h"

using namespace hostpdf;

namespace {

// A class registered the way a plug-in registers its script object.
struct Tester {
    int contexts = 0;
    uint32_t keptValue = 0;
    uint32_t lastDoc = 0;
};
// One instance lives for the whole process, so contexts keeps counting across tests; compare it
// with an earlier reading, not with a fixed number.
Tester& tester() {
    static Tester t;
    return t;
}

// Fetches argument i into a new value and returns its handle, or 0 when the argument cannot be
// fetched, which callers treat as missing.
uint32_t arg(uint32_t args, int i) {
    uint32_t holder = esValueNew();
    uint32_t index = esValueFromNumber(i);
    return esArgsGet(args, index, holder) ? holder : 0;
}

// SetUp calls this before each test, but the callbacks must be registered just once per process,
// or a context would set up Tester repeatedly.
void registerTester() {
    static bool done = false;
    if (done) return;
    done = true;
    esRegisterContextProcs(
        [](uint32_t ctx) {
            ++tester().contexts;
            uint32_t cls = esClassNew(ctx, "Tester");
            esClassAddMethod(cls, "echo", [](uint32_t, const char*, uint32_t args, uint32_t result) {
                uint32_t a = arg(args, 0);
                if (!a) return false;
                esResultSetString(result, esValueGetString(a));
                return true;
            });
            esClassAddMethod(cls, "types", [](uint32_t, const char*, uint32_t args, uint32_t result) {
                std::vector<uint32_t> codes;
                for (int i = 0; i < esArgsCount(args); ++i) codes.push_back(esValueFromNumber(esValueGetType(arg(args, i))));
                esResultSetValue(result, esArrayNew(codes.data(), static_cast<int32_t>(codes.size())));
                return true;
            });
            // With an argument it raises kind 14 carrying that text; without one it raises kind 5
            // and a null message, which leaves the wording to the host.
            esClassAddMethod(cls, "fail", [](uint32_t ctx, const char* name, uint32_t args, uint32_t) {
                const char* message = nullptr;
                if (uint32_t a = arg(args, 0)) message = esValueGetString(a);
                return esRaiseError(ctx, name, message ? 14 : 5, message);
            });
            esClassAddMethod(cls, "throwing", [](uint32_t, const char*, uint32_t, uint32_t) -> bool {
                // Lets a C++ exception leave the callback. The script should see an OperationError
                // naming the method, not the text "boom".
                throw std::runtime_error("boom");
            });
            esClassAddMethod(cls, "keep", [](uint32_t, const char*, uint32_t, uint32_t result) {
                // Stores the handle past the end of the call on purpose, so that kept can later
                // show that using it raises an error.
                tester().keptValue = esValueFromNumber(1);
                esResultSetNull(result);
                return true;
            });
            esClassAddMethod(cls, "kept", [](uint32_t, const char*, uint32_t, uint32_t result) {
                int32_t code = pdftest::raisedCode([] { esValueGetType(tester().keptValue); });
                esResultSetValue(result, esValueFromNumber(code));
                return true;
            });
            esClassAddMethod(cls, "docOf", [](uint32_t, const char*, uint32_t args, uint32_t result) {
                uint32_t a = arg(args, 0);
                // Stays 0 when the argument is missing or its object is no open document, and the
                // same number goes back to the script.
                tester().lastDoc = a ? esObjectGetHostObject(esValueGetObject(a), "PDDoc") : 0;
                esResultSetValue(result, esValueFromNumber(tester().lastDoc));
                return true;
            });
            esClassAddMethod(cls, "setGlobal", [](uint32_t ctx, const char*, uint32_t args, uint32_t) {
                uint32_t a = arg(args, 0);
                if (!a) return false;
                esObjectSetProperty(esContextGetGlobal(ctx), a, esValueFromNumber(7));
                return true;
            });
            // Returns false without raising anything, which the script sees as undefined rather
            // than as an error.
            esClassAddMethod(cls, "quiet", [](uint32_t, const char*, uint32_t, uint32_t) { return false; });
            esContextDefineClass(ctx, cls, "Tester");
            uint32_t obj = esObjectNewOfClass(ctx, cls);
            // The global Tester is an instance, not the class, so scripts call its methods
            // directly. The methods have to be added before the class is defined and the object
            // made.
            esObjectSetProperty(esContextGetGlobal(ctx), esValueFromString("Tester"), obj);
            return true;
        },
        [](uint32_t) { return true; });
}

// A script string literal of a text.
std::string js(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

class ScriptTest : public pdftest::PdfTest {
protected:
    void SetUp() override {
        PdfTest::SetUp();
        registerTester();
        // The callback holds a pointer to this fixture, so TearDown resets the script host before
        // the fixture goes away.
        scriptHost().print = [this](const std::string& line) { printed.push_back(line); };
    }
    void TearDown() override {
        scriptHost() = ScriptHost{};
        PdfTest::TearDown();
    }
    // A script error is recorded as a test failure but doesn't stop the test; the result text is
    // returned either way.
    std::string run(const std::string& source) {
        ScriptOutcome out = runScript(source);
        EXPECT_TRUE(out.ok) << out.errorLine();
        return out.resultText;
    }
    std::vector<std::string> printed;
};

TEST_F(ScriptTest, MethodsOfARegisteredClassAnswerValues) {
    EXPECT_EQ(run("Tester.echo('plain')"), "plain");
    // Through the host code page and back.
    EXPECT_EQ(run("Tester.echo('Gr\\u00fc\\u00dfe \\u20ac') === 'Gr\\u00fc\\u00dfe \\u20ac'"), "true");
    // This character has no place in the host code page and comes back as a question mark, unlike
    // the umlaut, sharp s and euro sign above.
    EXPECT_EQ(run("Tester.echo('\\u4e2d')"), "?");
    // Objects and arrays share code 2, while strings have two codes: 3 for 'abc' and 6 for a text
    // with a character beyond ASCII.
    EXPECT_EQ(run("Tester.types(true, 1.5, {}, [], 'abc', null, undefined, '\\u00e9').join(',')"),
              "0,1,2,2,3,4,5,6");
    EXPECT_EQ(run("typeof Tester.quiet()"), "undefined");
}

TEST_F(ScriptTest, RaisedErrorsAreScriptErrorsWithNameKindAndMessage) {
    struct Case {
        const char* call;
        const char* seen;
    } cases[] = {
        {"Tester.fail()", "MissingArgumentError 5 fail: a required argument is missing"},
        {"Tester.fail('100% %s %n')", "OperationError 14 100% %s %n"},
        {"Tester.throwing()", "OperationError 14 internal error in throwing"},
    };
    for (const Case& c : cases) {
        std::string script = std::string("var r; try { ") + c.call +
                             "; r = 'no error'; } catch (e) { r = e.name + ' ' + e.kind + ' ' + e.message; } r";
        EXPECT_EQ(run(script), c.seen) << c.call;
    }
    ScriptOutcome out = runScript("Tester.fail();");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.errorLine(), "MissingArgumentError (kind 5): fail: a required argument is missing");
    ScriptOutcome syntax = runScript("this is not a script");
    EXPECT_FALSE(syntax.ok);
    EXPECT_EQ(syntax.errorName, "SyntaxError");
}

// Engine errors met inside host code are caught where they arise, never
// unwound past the host's own frames.
TEST_F(ScriptTest, EngineErrorsInsideHostCodeStayScriptErrors) {
    EXPECT_EQ(run("Tester.setGlobal('seven'); seven"), "7");
    // The global undefined is read-only in JavaScript, so setting it fails inside the engine while
    // host code is running. The next call checks that the engine still works afterwards.
    EXPECT_EQ(run("var r; try { Tester.setGlobal('undefined'); } catch (e) { r = e.name + ' ' + e.kind; } r"),
              "OperationError 14");
    EXPECT_EQ(run("Tester.echo('still running')"), "still running");

    pdftest::writePdf(linux("a.pdf"));
    // Calling saveAs without its object leaves the method with no document to work on, which must
    // end as a script error.
    std::string detached = "var d = host.openDocument(" + js(windows("a.pdf")) +
                           "); var saveAs = d.saveAs, r; try { saveAs(" +
                           js(windows("a copy with a name longer than any short string.pdf")) +
                           "); } catch (e) { r = e.name; } r";
    EXPECT_EQ(run(detached), "InvalidDocumentError");

    // Reading the name of the thrown object throws again, so the report has to fall back to the
    // plain name "Error".
    ScriptOutcome out = runScript("var e = {}; Object.defineProperty(e, 'name', { get: function () { throw 1; } });"
                                  "throw e;");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.errorName, "Error");
}

TEST_F(ScriptTest, EveryRunHasItsOwnContextAndValuesDieWithTheirCall) {
    int before = tester().contexts;
    run("var leaked = 1; Tester.keep();");
    EXPECT_EQ(run("typeof leaked"), "undefined");
    // Two runs have happened since the reading, hence plus 2. The third run then uses the handle
    // kept by the first, whose value is gone by that time.
    EXPECT_EQ(tester().contexts, before + 2);
    EXPECT_EQ(run("Tester.kept()"), std::to_string(hostErrBadHandle));
}

TEST_F(ScriptTest, HostGlobalsOpenAndHandDocuments) {
    pdftest::writePdf(linux("a.pdf"), pdftest::pages(2));
    std::string script = "var d = host.openDocument('" + linux("a.pdf") +
                         "');"
                         "host.print(d.title + ' ' + d.pageCount + ' ' + d.modified);"
                         "host.print(host.activeDocument.path);"
                         "host.print(host.documents.length + ' ' + host.version + ' ' + host.language);"
                         "var pd = Tester.docOf(d);"
                         "var notDoc = Tester.docOf({});"
                         "d.close(false);"
                         "host.print(pd > 0 && notDoc === 0 && Tester.docOf(d) === 0 && host.activeDocument === null);"
                         "var err; try { d.save(); } catch (e) { err = e.name; } err";
    EXPECT_EQ(run(script), "InvalidDocumentError");
    // The file was opened by its Linux path, yet the document reports the Windows form.
    EXPECT_EQ(printed, (std::vector<std::string>{"a.pdf 2 false", windows("a.pdf"), "1 9.0 ENU", "true"}));

    ScriptOutcome missing = runScript("host.openDocument('" + linux("missing.pdf") + "')");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.kind, 14);
    EXPECT_NE(missing.message.find("host error 20"), std::string::npos);
}

TEST_F(ScriptTest, DocumentsSaveFromScripts) {
    pdftest::writePdf(linux("a.pdf"));
    std::string script =
        "var d = host.openDocument(" + js(windows("a.pdf")) + "); d.saveAs(" + js(windows("b.pdf")) + "); d.path";
    // After saveAs the document stands for the new file, so its path is b.pdf.
    EXPECT_EQ(run(script), windows("b.pdf"));
    EXPECT_TRUE(pdftest::fileExists(linux("b.pdf")));
}

} // namespace
