// The option store against the host's cabinets, batch commands and sequence
// files: which commands are offered, the set names, and the options file.
#include "TesselHost.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using Tessel::CommandStore;
using namespace host::batch;

// Builds the nested form of a sequence file: Commands holds one cabinet per number, and each of
// those holds its HandlerName. The numbers are text keys chosen by the caller, so a test can leave
// gaps.
CabData sequence(std::vector<std::pair<std::string, std::string>> numbered) {
    auto commands = std::make_shared<CabData>();
    for (auto& [number, handler] : numbered) {
        CabValue entry;
        entry.type = cabCab;
        entry.cab = std::make_shared<CabData>();
        (*entry.cab)["HandlerName"].type = cabAtom;
        (*entry.cab)["HandlerName"].bytes = handler;
        (*commands)[number] = entry;
    }
    CabData file;
    file["Commands"].type = cabCab;
    file["Commands"].cab = commands;
    return file;
}

class Store : public tesseltest::TesselHost {
protected:
    CommandStore& store = CommandStore::instance();
    // Reloads on every call, so a test must write its sequence files first.
    std::vector<std::string> titles() {
        store.loadHostCommands();
        return store.getHostCommandNames();
    }
    // Adds a set of parameters under its encoded name to a command.
    void addSet(const std::string& storeKey, std::string name, int angle) {
        ASCab options = store.getOptionsCab();
        ASCab command = ASCabGetCab(options, storeKey.c_str());
        // The first set for a command creates its cabinet, which is then fetched again through the
        // options cabinet.
        if (!command) {
            ASCabPutCab(options, storeKey.c_str(), ASCabNew());
            command = ASCabGetCab(options, storeKey.c_str());
        }
        CommandStore::encodeKey(name, 0);
        ASCab set = ASCabNew();
        ASCabPutInt(set, "Angle", angle);
        ASCabPutCab(command, name.c_str(), set);
    }
};

TEST_F(Store, TheStandardSequenceOffersEveryHandlerButTheSkippedOnes) {
    // The names come back sorted by title, not in sequence order.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Clean Up Document", "Delete Pages", "Flatten Comments",
                                                  "Remove Hidden Information", "Rotate Pages", "Set Document Information",
                                                  "Set Initial View"}));
    auto it = store.findHostCommand("Remove Hidden Information");
    // Stops the test here if the title is missing, since the end iterator must not be
    // dereferenced.
    ASSERT_NE(it, store.endOfHostCommands());
    EXPECT_EQ(it->second.handlerName, "RemoveHiddenInformation");
    EXPECT_EQ(it->second.storeKey, "RemoveHiddenInformation");
    EXPECT_EQ(store.findHostCommand("Print"), store.endOfHostCommands());
}

TEST_F(Store, AGapEndsASequenceAndBothFoldersAreRead) {
    removeStandardSequence();
    // Number 2 is missing, so reading stops after 1 and DeletePages at 3 is never offered.
    writeSequence(1, "gap.sequ", sequence({{"0", "RotatePages"}, {"1", "TestFail"}, {"3", "DeletePages"}}));
    // Skipped handlers, unlike gaps, do not end the sequence: CleanUpDocument follows two of them.
    // RotatePages stands in both files but is listed once.
    writeSequence(0, "user.sequ", sequence({{"0", "Print"}, {"1", "DocSecurity"}, {"2", "CleanUpDocument"},
                                            {"3", "VirusCheck"}, {"4", "CreateAllThumbs"}, {"5", "RotatePages"}}));
    // Not a cabinet, and a cabinet without "Commands": skipped.
    std::ofstream(drive + "/Host/App/Sequences/broken.sequ") << "HCAB junk";
    writeSequence(1, "empty.sequ", CabData{});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Clean Up Document", "Rotate Pages", "Test: Fail"}));
}

TEST_F(Store, AnUnknownHandlerOrOneWithoutTitleIsSkipped) {
    removeStandardSequence();
    writeSequence(1, "a.sequ", sequence({{"0", "NoSuchHandler"}, {"1", "FlattenComments"}}));
    // Entry 0 loses its HandlerName below and a valid entry 1 is added, which shows that reading
    // goes on past the nameless one.
    CabData noName = sequence({{"0", "SetInitialView"}});
    (*noName["Commands"].cab)["0"].cab->erase("HandlerName");
    (*noName["Commands"].cab)["1"] = (*sequence({{"1", "DeletePages"}})["Commands"].cab)["1"];
    writeSequence(1, "b.sequ", noName);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Delete Pages", "Flatten Comments"}));
}

TEST_F(Store, AMissingOptionsFileGivesAnEmptyStoreWithItsVersion) {
    store.DeSerialize();
    ASSERT_NE(store.getOptionsCab(), 0u);
    EXPECT_STREQ(ASCabGetString(store.getOptionsCab(), Tessel::c_VersionKey), "Version 1.0");
    // The version is the only entry; "default" in the next check is listed without being stored.
    EXPECT_EQ(ASCabNumEntries(store.getOptionsCab()), 1);
    EXPECT_EQ(store.getOptionSetNames("RotatePages"), std::vector<std::string>{"default"});
    EXPECT_TRUE(logHas("DeSerialize: No options found. Error = 0\r\n"));
}

TEST_F(Store, SetsAreSavedAndReadBackInByteOrderAfterDefault) {
    store.DeSerialize();
    addSet("RotatePages", "zeta", 90);
    addSet("RotatePages", "My Set 1", 180);
    addSet("RotatePages", "X", 270);
    store.Serialize();
    // A successful save gives up the cabinet, so it must be loaded again before the sets can be
    // used.
    EXPECT_EQ(store.getOptionsCab(), 0u);
    store.DeSerialize();
    // The sets were added with zeta first; in byte order capitals come before small letters.
    EXPECT_EQ(store.getOptionSetNames("RotatePages"), (std::vector<std::string>{"default", "My Set 1", "X", "zeta"}));
    ASCab sets = ASCabGetCab(store.getOptionsCab(), "RotatePages");
    EXPECT_EQ(ASCabGetInt(ASCabGetCab(sets, "MyX20SetX201"), "Angle", 0), 180);
    EXPECT_EQ(ASCabGetInt(ASCabGetCab(sets, "X58"), "Angle", 0), 270);
    // A name that is stored counts as taken; the name stays as it was.
    std::string name = "My Set 1";
    // True means the name is taken, and in that case it is not encoded.
    EXPECT_TRUE(CommandStore::encodeKey(name, sets));
    EXPECT_EQ(name, "My Set 1");
    name = "new";
    EXPECT_FALSE(CommandStore::encodeKey(name, sets));
    EXPECT_TRUE(CommandStore::encodeKey(name = "default", sets));
}

TEST_F(Store, AShorterStoreOverALongerFileReadsBack) {
    store.DeSerialize();
    for (int i = 0; i < 20; ++i)
        addSet("RotatePages", "set " + std::to_string(i), 90);
    store.Serialize();
    // The first file is kept longer on purpose: if a save wrote over it without cutting it, old
    // bytes would trail the new cabinet.
    const size_t longer = file("Data/BatchSequences.cfg").size();
    store.DeSerialize();
    ASCabRemove(store.getOptionsCab(), "RotatePages");
    addSet("DeletePages", "one", 90);
    store.Serialize();
    EXPECT_LT(file("Data/BatchSequences.cfg").size(), longer);
    store.DeSerialize();
    EXPECT_EQ(store.getOptionSetNames("RotatePages"), std::vector<std::string>{"default"});
    EXPECT_EQ(store.getOptionSetNames("DeletePages"), (std::vector<std::string>{"default", "one"}));
}

TEST_F(Store, AMalformedOrTruncatedOptionsFileGivesAnEmptyStore) {
    store.DeSerialize();
    addSet("RotatePages", "kept", 90);
    store.Serialize();
    const std::string good = file("Data/BatchSequences.cfg");
    // The three cases are one byte short, no cabinet at all, and zero bytes.
    for (const std::string& bad : {good.substr(0, good.size() - 1), std::string("not a cabinet"), std::string()}) {
        SCOPED_TRACE(bad.size());
        // The unnamed stream closes at the end of this statement, so the bytes are written out
        // before DeSerialize reads the file.
        std::ofstream(drive + "/Data/BatchSequences.cfg", std::ios::binary | std::ios::trunc) << bad;
        store.DeSerialize();
        ASSERT_NE(store.getOptionsCab(), 0u);
        EXPECT_EQ(store.getOptionSetNames("RotatePages"), std::vector<std::string>{"default"});
        EXPECT_STREQ(ASCabGetString(store.getOptionsCab(), Tessel::c_VersionKey), "Version 1.0");
    }
    EXPECT_TRUE(logHas("DeSerialize: No options found. Error = 0"));
}

TEST_F(Store, AFileThatCannotBeWrittenKeepsTheCabinetLoaded) {
    store.DeSerialize();
    addSet("RotatePages", "unsaved", 90);
    // The folder does not exist, so the save fails. The cabinet must then stay loaded, or the
    // unsaved set would be lost.
    Tessel::setConfigFolder("C:\\Missing");
    expectAlerts(1);
    store.Serialize();
    ASSERT_NE(store.getOptionsCab(), 0u);
    EXPECT_EQ(store.getOptionSetNames("RotatePages"), (std::vector<std::string>{"default", "unsaved"}));
    ASSERT_EQ(winsi::ui::records().size(), 1u);
    EXPECT_NE(winsi::ui::records()[0].text.find("Serialize: File write error "), std::string::npos);
    EXPECT_TRUE(logHas("Serialize: File write error "));
}

// A truncated options file loses every set (above), so a save replaces the
// file whole: killed at any step of it, the old file or the new one is there.
TEST_F(Store, AKillAtAnyStepOfASaveLeavesTheOldOrTheNewOptionsFile) {
    const std::string path = drive + "/Data/BatchSequences.cfg";
    // Loads what is on disk and adds one set without saving. Called after the first save, it
    // yields a file with both old and new, so the two reference contents differ.
    auto saveWith = [&](const char* set) {
        store.DeSerialize();
        addSet("RotatePages", set, 90);
    };
    saveWith("old");
    store.Serialize();
    const std::string old = file("Data/BatchSequences.cfg");
    saveWith("new");
    store.Serialize();
    const std::string fresh = file("Data/BatchSequences.cfg");
    ASSERT_NE(old, fresh);
    bool sawOld = false, sawNew = false;
    // Each round kills the save one step later. The loop ends at the first child that finishes by
    // itself; 200 is only an upper bound.
    for (int step = 1; step < 200; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
        // Done before the fork, so the child inherits a store ready to save and its steps count
        // from the save alone.
        saveWith("new");
        pid_t pid = ::fork();
        if (pid == 0) {
            // The trailing star makes the pattern cover both the options file and the .new file
            // beside it.
            winsi::crashAtPoint(step, "C:\\Data\\BatchSequences*");
            store.Serialize();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const std::string now = file("Data/BatchSequences.cfg");
        // A killed child may leave this file behind; removing it lets every round start from the
        // same state.
        std::filesystem::remove(path + ".new");
        if (!WIFSIGNALED(status)) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(now, fresh);
            break;
        }
        ASSERT_TRUE(now == old || now == fresh) << "torn: " << now.size() << " bytes";
        sawOld = sawOld || now == old;
        sawNew = sawNew || now == fresh;
    }
    // Seeing both contents proves that the kills fell on either side of the replacement; otherwise
    // the check above could pass without testing it.
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

TEST_F(Store, ASaveThatCannotReplaceTheFileKeepsItAndTheCabinet) {
    store.DeSerialize();
    addSet("RotatePages", "kept", 90);
    store.Serialize();
    const std::string old = file("Data/BatchSequences.cfg");
    store.DeSerialize();
    addSet("RotatePages", "unsaved", 180);
    // Only the final move fails, after the new content has been written. ERROR_ACCESS_DENIED is 5,
    // the number expected in the log below.
    winsi::failNext("MoveFileEx", "", ERROR_ACCESS_DENIED);
    expectAlerts(1);
    store.Serialize();
    EXPECT_EQ(file("Data/BatchSequences.cfg"), old);
    // The .new file must be cleaned up after the failed move.
    EXPECT_FALSE(std::filesystem::exists(drive + "/Data/BatchSequences.cfg.new"));
    EXPECT_EQ(store.getOptionSetNames("RotatePages"), (std::vector<std::string>{"default", "kept", "unsaved"}));
    EXPECT_TRUE(logHas("Serialize: File write error 5"));
}

TEST_F(Store, ASequenceWrittenByTheHostsToolIsRead) {
    removeStandardSequence();
    writeSequence(0, "tool.sequ", sequenceOf({"SetInitialView", "DeletePages"}));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Delete Pages", "Set Initial View"}));
}

TEST_F(Store, NoCommandObjectOrCabinetIsLeftBehind) {
    titles();
    store.DeSerialize();
    store.getOptionSetNames("RotatePages");
    // Must come before the counts, because the options cabinet stays alive until it is saved.
    store.Serialize();
    EXPECT_EQ(liveCommands(), 0u);
    EXPECT_EQ(liveCabinets(), 0u);
}

} // namespace
