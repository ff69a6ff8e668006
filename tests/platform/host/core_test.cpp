// Host tables, atoms, callbacks, errors and frames, seen from a test extension.
#include "fixture.h"

#include "sandbox.h"
#include "service.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

using hosttest::HostTest;

namespace {

class Tables : public HostTest {};

TEST_F(Tables, ImportByNameAndMinimumVersion) {
    host::Settings s;
    s.versionMajor = 8;
    s.versionMinor = 1;
    // No value means that the table is withheld; a number gives it that version instead of the one
    // that follows from the host's version.
    s.hft["PDModel"] = std::nullopt;
    s.hft["AcroView"] = 0x60000;
    start(s);
    // The major version is in the upper 16 bits and the minor in the lower, so 8.1 becomes
    // 0x80001.
    EXPECT_EQ(gAcroSupportHFTVersion, 0x80001u);
    EXPECT_EQ(gAcroViewHFTVersion, 0x60000u);
    // The number asked for is a minimum: exactly 0x60000 is enough, while 0x60001 is one more than
    // this table offers and yields null.
    EXPECT_EQ(ASExtensionMgrGetHFT(ASAtomFromString("AcroView"), 0x60000), gAcroViewHFT);
    EXPECT_EQ(ASExtensionMgrGetHFT(ASAtomFromString("AcroView"), 0x60001), nullptr);
    EXPECT_EQ(ASExtensionMgrGetHFT(ASAtomFromString("PDModel"), 0x10000), nullptr) << "withheld";
    EXPECT_EQ(ASExtensionMgrGetHFT(ASAtomFromString("NoSuchTable"), 1), nullptr);
    EXPECT_NE(ASExtensionMgrGetHFT(ASAtomFromString("Forms"), 0x10001), nullptr);
    EXPECT_TRUE(HFTIsValid(gAcroViewHFT));
    EXPECT_FALSE(HFTIsValid(nullptr));
    // The address is readable but not that of a table, so a check for null alone would not be
    // enough.
    int notATable[4] = {};
    EXPECT_FALSE(HFTIsValid(reinterpret_cast<HFT>(notATable)));
}

TEST_F(Tables, RequiredImportMissingIsReported) {
    host::Settings s;
    s.hft["Win"] = std::nullopt;
    start(s, false);
    // The test does the import itself here, so it can look at the answer when a required table is
    // withheld.
    EXPECT_FALSE(PIImportTables(hosttest::kImports));
    EXPECT_EQ(gWinHFT, nullptr);
}

TEST_F(Tables, VersionHostLanguage) {
    host::Settings s;
    s.versionMajor = 8;
    s.versionMinor = 1;
    s.language = "DEUX";
    start(s);
    ASInt16 major = 0, minor = 0;
    AVAppGetVersion(&major, &minor);
    EXPECT_EQ(major, 8);
    EXPECT_EQ(minor, 1);
    // Filled with a letter and exactly four long: the host may write four characters and no
    // terminator, and the string below is built with an explicit length.
    char lang[4] = {'x', 'x', 'x', 'x'};
    AVAppGetLanguage(lang);
    EXPECT_EQ(std::string(lang, 4), "DEUX") << "four characters: no NUL";
}

TEST_F(Tables, EmptyAndUnavailableEntriesRaise) {
    start();
    // AcroView 12 has no implementation in the core host; PDFEditRead is never implemented.
    ASErrorCode code = 0;
    DURING
        AVAppGetActiveDoc();
    HANDLER
        code = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(code, hostErrEmptyEntry);
    EXPECT_TRUE(logged("AcroView entry 12 has no implementation")) << "the log names the table and selector";
    // The second call catches the exception directly. HANDLER gives only the code, while the
    // HostError object also carries the detail text.
    try {
        AVAppGetActiveDoc();
        ADD_FAILURE() << "no raise";
    } catch (const HostError& e) {
        EXPECT_EQ(e.detail, "AcroView entry 12 has no implementation in this host") << "the error keeps its detail";
    }
    code = 0;
    // The slot is cast to a function type and called like any entry. It raises a different code
    // from an entry that merely has no implementation.
    DURING
        reinterpret_cast<void (*)()>(gPDFEditReadHFT[17])();
    HANDLER
        code = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(code, hostErrNotAvailable);
    EXPECT_TRUE(logged("PDFEditRead entry 17 is not available"));
}

TEST_F(Tables, JournalHasOneLinePerEntryCall) {
    start();
    ASAtomFromString("Journalled");
    auto lines = h->journalLines();
    // The lines were fetched before this second call, which serves only to learn the atom's
    // number: the same text gives the same atom.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Core 5 ASAtomFromString(\"Journalled\") -> " +
                            std::to_string(ASAtomFromString("Journalled"))),
              lines.end());
}

TEST_F(Tables, AJournalLineOfARaiseCarriesTheErrorsDetail) {
    start();
    ASErrorCode code = 0;
    DURING
        ASAtomGetString(ASAtom(0xFFFF));
    HANDLER
        code = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(code, hostErrBadParm);
    auto lines = h->journalLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Core 7 ASAtomGetString(65535) raised 2: atom 65535 does not exist"),
              lines.end());
}

TEST_F(Tables, JournalReadsNoByteBufferAsText) {
    start();
    // Byte buffers without a NUL: the journal must not read past them.
    std::unique_ptr<char[]> bytes(new char[3]{'a', 'b', 'c'});
    ASStm stm = ASMemStmRdOpen(bytes.get(), 3);
    ASStmClose(stm);
    auto lines = h->journalLines();
    // Only the beginning is compared, because the stream's number after the arrow is not known in
    // advance.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.rfind("AcroSupport 39 ASMemStmRdOpen((not shown), 3) -> ", 0) == 0;
                           }),
              lines.end());
    // One bit per argument, counted from 0: 1u << 1 hides the second argument, the password, and
    // leaves the document visible.
    EXPECT_EQ(host::journalHiddenArgs("PDDocAuthorize"), 1u << 1) << "a password never goes into the journal";
    EXPECT_EQ(host::journalHiddenArgs("ASAtomFromString"), 0u);
}

class Atoms : public HostTest {};

TEST_F(Atoms, InternedExactlyAndCaseSensitive) {
    start();
    ASAtom a = ASAtomFromString("VELT_BPRouter");
    EXPECT_NE(a, 0);
    EXPECT_EQ(ASAtomFromString("VELT_BPRouter"), a);
    EXPECT_NE(ASAtomFromString("velt_bprouter"), a);
    EXPECT_STREQ(ASAtomGetString(a), "VELT_BPRouter");
    // Asked twice, because a lookup that interned the text would answer true the second time.
    EXPECT_FALSE(ASAtomExistsForString("never interned 8e1f"));
    EXPECT_FALSE(ASAtomExistsForString("never interned 8e1f")) << "the lookup must not intern";
    EXPECT_TRUE(ASAtomExistsForString("VELT_BPRouter"));
    EXPECT_NE(ASAtomFromString(""), 0) << "the empty text is a name too";
}

// An atom keeps its number when the host is taken down and a new one started in the same process.
TEST_F(Atoms, SameAtomAcrossHosts) {
    start();
    ASAtom a = ASAtomFromString("Survives");
    h.reset();
    start();
    EXPECT_EQ(ASAtomFromString("Survives"), a);
}

class Errors : public HostTest {};

TEST_F(Errors, RaiseIsCaughtByHandlerWithItsCode) {
    start();
    ASErrorCode seen = 0;
    bool after = false;
    DURING
        ASRaise(hostErrPasswordNeeded);
        // Must not be reached: the raise leaves the DURING block at once.
        after = true;
    HANDLER
        seen = ERRORCODE;
        EXPECT_EQ(ASGetExceptionErrorCode(), hostErrPasswordNeeded);
    END_HANDLER
    EXPECT_EQ(seen, 39);
    EXPECT_FALSE(after);
    // Zero shows that the frame was taken off the stack after its handler ran.
    EXPECT_EQ(h->exceptionFrameDepth(), 0);
    EXPECT_FALSE(logged("raise outside any frame"));
}

TEST_F(Errors, FramesNestAndOtherExceptionsPassThrough) {
    start();
    ASErrorCode inner = 0, outer = 0;
    // Two nested frames. The inner handler takes the first raise, and what it raises itself goes
    // to the outer one, as the inner frame no longer catches.
    DURING
        DURING
            ASRaise(hostErrBadParm);
        HANDLER
            inner = ERRORCODE;
            ASRaise(hostErrCancelled); // re-raised from the handler reaches the outer frame
        END_HANDLER
    HANDLER
        outer = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(inner, hostErrBadParm);
    EXPECT_EQ(outer, hostErrCancelled);
    EXPECT_EQ(h->exceptionFrameDepth(), 0);

    EXPECT_THROW(
        {
            DURING
                throw std::runtime_error("not a host error");
            HANDLER
                ADD_FAILURE() << "only host errors are handled";
            END_HANDLER
        },
        std::runtime_error);
    EXPECT_EQ(h->exceptionFrameDepth(), 0) << "the frame is popped when another exception passes";
}

// Three kinds of foreign exception: a standard one with a text, one for lack of memory, and one
// that is no class at all.
void entryThrowsLogic() { throw std::logic_error("broken"); }
int entryThrowsBadAlloc(int) { throw std::bad_alloc(); }
void entryThrowsInt() { throw 7; }

TEST_F(Errors, OtherExceptionsLeaveHostEntriesAsHostErrors) {
    start();
    using host::detail::Journaled;
    // A case pairs a call with the host code it must turn into and the piece of text the log must
    // contain. Journaled takes the function as a template argument, so these plain functions run
    // wrapped as host entries do.
    struct Case {
        std::function<void()> call;
        ASErrorCode code;
        const char* logged;
    } cases[] = {
        {[] { Journaled<void (*)(), &entryThrowsLogic>::call(); }, hostErrInternal, "std::logic_error (broken) escaped"},
        {[] { Journaled<int (*)(int), &entryThrowsBadAlloc>::call(1); }, hostErrNoMemory, "std::bad_alloc escaped"},
        {[] { Journaled<void (*)(), &entryThrowsInt>::call(); }, hostErrInternal, "int escaped"},
    };
    for (auto& c : cases) {
        ASErrorCode code = 0;
        // DURING lets exceptions pass that are not host errors, so this outer try is what notices
        // one that was not translated.
        try {
            DURING
                c.call();
            HANDLER
                code = ERRORCODE;
            END_HANDLER
        } catch (...) {
            ADD_FAILURE() << "a foreign exception left a host entry (" << c.logged << ")";
        }
        EXPECT_EQ(code, c.code) << c.logged;
        EXPECT_TRUE(logged(c.logged)) << c.logged;
    }
    EXPECT_EQ(h->exceptionFrameDepth(), 0);
}

TEST_F(Errors, RaiseOutsideAnyFrameIsLoggedAndThrown) {
    start();
    // Without a frame the raise is still thrown as a HostError. The log line is the only
    // difference.
    EXPECT_THROW(ASRaise(hostErrInternal), HostError);
    EXPECT_TRUE(logged("raise outside any frame"));
}

TEST_F(Errors, ErrorStringsFitTheBuffer) {
    start();
    char buf[256];
    EXPECT_STREQ(ASGetErrorString(39, buf, sizeof buf),
                 "The document is protected by a password, and no valid password was given.");
    EXPECT_STREQ(ASGetErrorString(0x1234, buf, sizeof buf), "Unknown host error 0x00001234.");
    char small[5];
    // The buffer is filled first, so a missing terminator would show. Of its five bytes four hold
    // text and the last the NUL, giving "Out ".
    std::memset(small, 'x', sizeof small);
    EXPECT_STREQ(ASGetErrorString(1, small, sizeof small), "Out ");
    // A buffer of one byte has room for the terminator alone.
    char one[1] = {'x'};
    ASGetErrorString(1, one, 1);
    EXPECT_EQ(one[0], '\0');
}

TEST_F(Errors, HostMemory) {
    start();
    // A request for zero bytes still gives a real block, which can be grown and freed like any
    // other.
    void* p = ASmalloc(0);
    ASSERT_NE(p, nullptr);
    p = ASrealloc(p, 64);
    ASSERT_NE(p, nullptr);
    ASfree(p);
    ASfree(nullptr);
    // A variable on the stack is not from ASmalloc. The host must recognise this and log it.
    int local = 0;
    ASfree(&local);
    EXPECT_TRUE(logged("ASfree of a block the host did not allocate"));
    // One more allocation succeeds and the next one fails.
    h->failAllocAfter(1);
    void* q = ASmalloc(8);
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(ASmalloc(8), nullptr) << "failure answers NULL, no raise";
    ASfree(q);
}

class Callbacks : public HostTest {};

TEST_F(Callbacks, CreationChecksProcedureAndOwner) {
    start();
    ASErrorCode code = 0;
    DURING
        ASCallbackCreate(ext, nullptr);
    HANDLER
        code = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(code, hostErrBadParm);
    code = 0;
    // The procedure is a real address this time, so the refusal can only come from the owner, 999,
    // which is no known extension.
    DURING
        ASCallbackCreate(999, reinterpret_cast<void*>(&Callbacks::SetUpTestSuite));
    HANDLER
        code = ERRORCODE;
    END_HANDLER
    EXPECT_EQ(code, hostErrBadParm);
}

// The idle procedures are plain functions and share this counter. Tests set it to 0 before they
// begin.
int escapeCalls = 0;
void throwingIdle(void*) {
    ++escapeCalls;
    throw std::out_of_range("index 7");
}
void raisingIdle(void*) {
    ++escapeCalls;
    ASRaise(hostErrDamaged);
}

TEST_F(Callbacks, EscapingExceptionsAreCaughtAndLogged) {
    start();
    escapeCalls = 0;
    AVAppRegisterIdleProc(ASCallbackCreateProto(&throwingIdle), nullptr, 1);
    AVAppRegisterIdleProc(ASCallbackCreateProto(&raisingIdle), nullptr, 1);
    h->runPhases();
    // Two procedures with a period of 1 over 2 ticks make 4 calls. An exception must end neither
    // the round nor later ones.
    h->advanceTicks(2);
    EXPECT_EQ(escapeCalls, 4) << "the loop goes on after an escape";
    EXPECT_TRUE(logged("std::out_of_range (index 7) escaped from Test/idle"));
    EXPECT_TRUE(logged("host error 41 escaped from Test/idle"));
    EXPECT_EQ(h->callbackDepth(), 0);
}

TEST_F(Callbacks, DestroyedCallbacksAndRefusedOwnersAreNotCalled) {
    start();
    escapeCalls = 0;
    ASCallback cb = ASCallbackCreateProto(&throwingIdle);
    AVAppRegisterIdleProc(cb, nullptr, 1);
    h->runPhases();
    // The callback stays registered after it is destroyed. The host notices this when the time
    // comes, logs it and does not call the procedure.
    ASCallbackDestroy(cb);
    h->advanceTicks(3);
    EXPECT_EQ(escapeCalls, 0);
    EXPECT_TRUE(logged("call through a destroyed callback"));

    ExtensionID other = h->addTestExtension("Other");
    AVAppRegisterIdleProc(ASCallbackCreate(other, reinterpret_cast<void*>(&throwingIdle)), nullptr, 1);
    // Here the callback itself is intact but its owner has been refused, and that alone keeps the
    // procedure from running.
    h->refuse(other, "for the test");
    h->advanceTicks(3);
    EXPECT_EQ(escapeCalls, 0);
}

} // namespace

namespace {

class Log : public HostTest {};

// A host that runs for days logs without end: it keeps only the newest lines
// in memory, the log file has them all.
TEST_F(Log, KeepsTheNewestLinesInMemoryAndAllInTheFile) {
    const std::string file = testsupport::freshDir("log") + "/host.log";
    host::Settings s;
    s.logFile = file;
    start(s);
    const int n = 10000 + 5;
    for (int i = 0; i < n; ++i)
        host::log("line " + std::to_string(i));
    const auto lines = h->logLines();
    ASSERT_EQ(lines.size(), 10000u);
    EXPECT_EQ(lines.front(), "line 5");
    EXPECT_EQ(lines.back(), "line " + std::to_string(n - 1));
    // The host is taken down before the file is read, so that it has finished with its log.
    h.reset();
    std::ifstream in(file);
    int inFile = 0;
    // The host may write lines of its own to the file. Only those beginning with "line " are
    // counted, each adding 1.
    for (std::string line; std::getline(in, line);)
        inFile += line.rfind("line ", 0) == 0;
    EXPECT_EQ(inFile, n);
}

} // namespace
