// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>

#include "player/elements/image.h"
#include "player/elements/screen.h"
#include "player/scene/byte_stream.h"
#include "player/scene/file_util.h"
#include "player/scene/user_folder.h"
#include "shim/win/atomic_file.h"
#include "tests/player/scene/scene_test_support.h"

namespace zp::test {
namespace {

// Save-state records, written by hand.
class Records {
public:
    // Writes the part shared by the record types: key, name and a type byte. The value has to
    // follow at once, since the type tells the reader which bytes come next; calling Head alone
    // makes a record without a value.
    Records& Head(int32_t key, const std::string& name, char type) {
        w_.Int32(key);
        w_.String(name);
        w_.Byte(static_cast<uint8_t>(type));
        return *this;
    }
    Records& I(int32_t key, const std::string& name, int32_t v) {
        Head(key, name, 'I').w_.Int32(v);
        return *this;
    }
    Records& S(int32_t key, const std::string& name, const std::string& v) {
        Head(key, name, 'S').w_.String(v);
        return *this;
    }
    // The value is the key of the target element and not its run-time reference, so it still means
    // something once the scene has been built anew.
    Records& O(int32_t key, const std::string& name, int32_t target) {
        Head(key, name, 'O').w_.Int32(target);
        return *this;
    }
    Records& E(int32_t key, const std::string& name, double v) {
        Head(key, name, 'E').w_.Extended(v);
        return *this;
    }
    // Two bytes here, unlike a W variable in a scene file, which takes eight.
    Records& W(int32_t key, const std::string& name, uint16_t v) {
        Head(key, name, 'W').w_.UInt16(v);
        return *this;
    }
    const std::string& Data() const { return w_.Data(); }

private:
    TZPWriter w_;
};

class SaveStateTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        BuildScene();
    }

    // The scene as it starts: a document, a screen and an image, initialised.
    void BuildScene() {
        // A test may call BuildScene a second time to get a fresh scene. The three members are
        // then replaced, and element pointers or references copied earlier no longer belong to the
        // current document.
        doc = &player->NewDocument();
        doc->SetId("Game");
        doc->SetKey(1);
        screen = Make<TZPScreen>(doc, "Main", 2);
        image = Make<TZPImage>(screen, "Pic", 3);
        // Comes after SetId because the folder takes its last part from the document's id. A file
        // that is already there keeps its content, which lets a rebuilt scene read what the
        // earlier one saved.
        doc->SetFileRS("save.dat");
        doc->Init();
        // Variables as an init script would leave them.
        image->Vars().AddNew(TVar{"FLAG", TValue::Boolean(false)});
        image->Vars().AddNew(TVar{"SMALL", TValue::Word(0)});
        image->Vars().AddNew(TVar{"WHEN", TValue::Integer(0)});
        image->Vars().AddNew(TVar{"TARGET", TValue::Integer(0)});
        doc->Vars().AddNew(TVar{"HOME", TValue::LongWord(0)});
        // Takes the snapshot that SaveState compares against, so it follows the variables. With
        // nothing changed since, a save writes zero bytes.
        doc->RememberInitialAll();
    }

    // Saves and hands back the bytes of the file, reading at most 1 << 20 = 1048576 of them. It
    // uses EXPECT because the ASSERT macros need a function that returns void.
    std::string Saved() {
        EXPECT_TRUE(doc->SaveState());
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(doc->SaveFile(), 1 << 20, bytes));
        return bytes;
    }

    TZPScreen* screen = nullptr;
    TZPImage* image = nullptr;
};

TEST_F(SaveStateTest, TheFileLivesInTheUserFolder) {
    EXPECT_EQ(player->UserFolder, folder + "/Zephrine/Game");
    EXPECT_EQ(doc->SaveFile(), folder + "/Zephrine/Game/save.dat");
    // Made empty when the scene named it.
    EXPECT_TRUE(std::filesystem::is_regular_file(doc->SaveFile()));
    EXPECT_EQ(std::filesystem::file_size(doc->SaveFile()), 0u);
}

TEST(UserFolder, StaysInsideItsFolder) {
    // The base folder comes from this variable, so setting it makes the expected paths the same on
    // every machine.
    setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(UserFolderFor("save.dat", "Game"), "/data/Zephrine/Game");
    EXPECT_EQ(UserFolderFor("%save.dat", "Game"), ".");
    // Separators in the id become underscores, which turns "../../etc" into one folder name. A
    // bare ".." has no separator to replace and needs its own rule, giving "_".
    EXPECT_EQ(UserFolderFor("save.dat", "../../etc"), "/data/Zephrine/.._.._etc");
    EXPECT_EQ(UserFolderFor("save.dat", ".."), "/data/Zephrine/_");
    std::string path;
    // Backslashes count as separators and come out as slashes. That is also why "..\\x.dat" and
    // "\\x" are refused below like their slash forms.
    EXPECT_TRUE(FileInFolder("/u", "saves\\slot1.dat", path));
    EXPECT_EQ(path, "/u/saves/slot1.dat");
    // "a/../../x" enters one folder and climbs two, ending above the user folder, so looking at
    // the first part alone would not be enough.
    for (const char* refused : {"", "..\\x.dat", "a/../../x", "/etc/passwd", "\\x", "C:\\x"})
        EXPECT_FALSE(FileInFolder("/u", refused, path)) << refused;
}

TEST_F(SaveStateTest, ANameLeavingTheUserFolderIsRefused) {
    // BuildScene had already named save.dat. The refused name clears it, so a later save cannot go
    // to the old file by mistake.
    doc->SetFileRS("..\\..\\elsewhere.dat");
    EXPECT_TRUE(doc->SaveFile().empty());
    EXPECT_TRUE(Logged("refused"));
    // Without a file, saving and loading do nothing.
    EXPECT_TRUE(doc->SaveState());
    EXPECT_EQ(doc->ReadState(), TZPStateRead::NoFile);
}

TEST_F(SaveStateTest, APercentSignPutsTheFileInTheProgramFolder) {
    // The program folder is the relative ".", so the test moves the working directory into its
    // temporary folder. That setting belongs to the whole process and is put back at the end.
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    doc->SetFileRS("%state.dat");
    EXPECT_EQ(player->UserFolder, ".");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/state.dat"));
    std::filesystem::current_path(cwd);
}

TEST_F(SaveStateTest, AnUnchangedSceneSavesNothing) {
    EXPECT_EQ(Saved(), "");
}

TEST_F(SaveStateTest, OnlyChangesAreSavedAndSomeNamesNever) {
    image->SetX(50);        // images keep their position in rX, not X
    screen->SetX(50);       // screens in X
    image->SetId("Other");  // excluded: identity, keys, scripts and some switches
    image->SetKey(3);
    image->SetMsKeep(true);
    image->SetEventSource(evProcess, "A := 1");
    TVar interpol{"INTERPOL", TValue::Integer(0)};
    image->SetVar("INTERPOL", interpol);
    image->SetTag("tagged");  // saved
    TVar scale{"SCALE", TValue::Float(2.5)};
    image->SetVar("SCALE", scale);
    image->Vars().SetValue("FLAG", TValue::Boolean(true));
    image->Vars().SetValue("SMALL", TValue::Word(7));
    image->Vars().SetValue("WHEN", TValue::DateTime(1.5));
    // A reference to an element is saved as an O record holding the element's key, here 2 for the
    // screen.
    doc->Vars().SetValue("HOME", screen->RefValue());
    const std::string bytes = Saved();
    // Records follow the tree, parent before child, and within the image its properties come
    // before its variables. The order of the changes does not matter: X was set first, yet RX
    // follows SCALE. A true boolean is written as the integer -1 and a date as its text.
    const std::string want = Records()
                                 .O(1, "HOME", 2)
                                 .I(2, "X", 50)
                                 .E(3, "SCALE", 2.5)
                                 .E(3, "RX", 50)
                                 .S(3, "TAG", "tagged")
                                 .I(3, "FLAG", -1)
                                 .W(3, "SMALL", 7)
                                 .S(3, "WHEN", TValue::DateTime(1.5).AsText())
                                 .Data();
    EXPECT_EQ(bytes, want);

    // Read back onto the scene as it started.
    BuildScene();
    ASSERT_EQ(doc->SaveFile(), folder + "/Zephrine/Game/save.dat");
    EXPECT_EQ(doc->ReadState(), TZPStateRead::Complete);
    EXPECT_EQ(screen->X(), 50);
    EXPECT_EQ(image->X(), 50);
    EXPECT_EQ(image->Scale(), 2.5);
    EXPECT_EQ(image->Tag(), "tagged");
    EXPECT_EQ(Var(image, "FLAG"), TValue::Integer(-1));
    EXPECT_EQ(Var(image, "SMALL"), TValue::Word(7));
    // The screen is a new object since BuildScene ran again. The saved key 2 is looked up in the
    // new document, so HOME refers to the new screen.
    EXPECT_EQ(Var(doc, "HOME"), screen->RefValue());
}

TEST_F(SaveStateTest, RecordsOfUnknownElementsAndTypesAreSkipped) {
    Records r;
    r.I(99, "X", 5).O(3, "TARGET", 12);
    r.Head(3, "ODD", 'Q');  // no value bytes follow an unknown type
    // The reader takes no bytes for the unknown type, so this record must start right after the Q.
    // If it skipped even one byte, the key and name here would be misread.
    r.S(3, "TAG", "after");
    ASSERT_TRUE(WriteFileAtomic(doc->SaveFile(), r.Data()));
    EXPECT_EQ(doc->ReadState(), TZPStateRead::Complete);
    EXPECT_EQ(Var(image, "TARGET"), TValue::LongWord(0));  // key 12 names nothing here
    EXPECT_FALSE(image->Vars().Exists("ODD"));
    EXPECT_EQ(image->Tag(), "after");
}

TEST_F(SaveStateTest, AnOlderVersionStopsTheReading) {
    doc->SetEventSource(evAfterLoad, "LOADED := 1");
    // The version record stands between two writes of the same tag, so the final tag tells whether
    // reading went past it.
    const std::string file = Records().S(3, "TAG", "before").I(1, "Version", 3).S(3, "TAG", "after").Data();
    ASSERT_TRUE(WriteFileAtomic(doc->SaveFile(), file));
    // With 4 as the oldest accepted version, the file's 3 is too old and reading stops at
    // "before"; with 3 it is accepted and goes on to "after". The pass with 4 runs first because
    // it expects Version to be 0 still, and the other pass sets it to 3.
    for (int last : {4, 3}) {
        SCOPED_TRACE(last);
        TVar lastVersion{"LASTRSVERSION", TValue::Integer(last)};
        doc->SetVar("LASTRSVERSION", lastVersion);
        // Puts LOADED back to 0, so the 1 found below comes from this pass and not from the one
        // before.
        doc->Vars().Clear();
        doc->Vars().AddNew(TVar{"LOADED", TValue::Integer(0)});
        EXPECT_EQ(doc->ReadState(), last == 4 ? TZPStateRead::Stopped : TZPStateRead::Complete);
        EXPECT_EQ(image->Tag(), last == 4 ? "before" : "after");
        EXPECT_EQ(doc->Version(), last == 4 ? 0 : 3);
        // A stopped read is still a load.
        EXPECT_EQ(Var(doc, "LOADED"), TValue::Integer(1));
        EXPECT_FALSE(player->BulkUpdate);
        EXPECT_TRUE(player->LoadNow());
    }
}

TEST_F(SaveStateTest, ANotSaveParentStillHasItsChildrenSaved) {
    screen->SetNotSave(true);
    // Takes the snapshot again with NotSave set, so that the tags are the only changes since.
    doc->RememberInitialAll();
    screen->SetTag("screen");
    image->SetTag("image");
    const std::string bytes = Saved();
    EXPECT_EQ(bytes, Records().S(3, "TAG", "image").Data());
    // Reading skips the NotSave element's records but applies its children's.
    ASSERT_TRUE(WriteFileAtomic(doc->SaveFile(), Records().S(2, "TAG", "x").S(3, "TAG", "y").Data()));
    doc->ReadState();
    EXPECT_EQ(screen->Tag(), "screen");
    EXPECT_EQ(image->Tag(), "y");
}

// A file that ends inside a record reads as if it ended before that record: the records before it stay
// applied, the flags are restored, AfterLoad runs, the timer is reset and the script that loads goes on.
TEST_F(SaveStateTest, AFileEndingInsideARecordLoadsTheRecordsBeforeIt) {
    doc->SetEventSource(evAfterLoad, "LOADED := LOADED + 1");
    doc->Vars().AddNew(TVar{"LOADED", TValue::Integer(0)});
    doc->Vars().AddNew(TVar{"AFTER", TValue::Integer(0)});
    int resets = 0;
    player->OnTimerReset = [&] { ++resets; };
    const std::string whole = Records().S(3, "TAG", "applied").I(2, "X", 7).Data();
    // Cut inside the value, inside the type, inside the name and inside the key of the second record.
    const size_t second = Records().S(3, "TAG", "applied").Data().size();
    // The second record has 14 bytes: key 4, name length 4, one letter, type 1, value 4. Keeping 2
    // of them cuts the key, 5 cuts the length of the name, 9 ends just before the type byte, and
    // dropping the last 2 cuts the value.
    for (const size_t cut : {whole.size() - 2, second + 9, second + 5, second + 2}) {
        // Clears the tag and, below, the log, so that each pass proves its own result and not that
        // of an earlier cut.
        image->SetTag("");
        ASSERT_TRUE(WriteFileAtomic(doc->SaveFile(), whole.substr(0, cut)));
        log.clear();
        // The second statement runs only if LoadState returns normally to the script, so AFTER
        // counts the loads that let their script go on.
        EXPECT_TRUE(Run(doc, "LoadState; AFTER := AFTER + 1")) << cut;
        EXPECT_EQ(image->Tag(), "applied") << cut;
        EXPECT_EQ(screen->X(), 0) << cut;
        EXPECT_FALSE(player->BulkUpdate);
        EXPECT_TRUE(player->LoadNow());
        EXPECT_TRUE(Logged("Save state " + doc->SaveFile() + " is damaged at offset " + std::to_string(second)))
            << cut;
    }
    EXPECT_EQ(Var(doc, "AFTER"), TValue::Integer(4));
    EXPECT_EQ(Var(doc, "LOADED"), TValue::Integer(4));
    EXPECT_EQ(resets, 4);
    // Calls the reader directly on the file of the last cut, where the return value shows the
    // damage that the script does not see.
    EXPECT_EQ(doc->ReadState(), TZPStateRead::Damaged);
}

TEST_F(SaveStateTest, AFailedSaveLeavesThePreviousOneAndIsLoggedOnce) {
    image->SetTag("first");
    const std::string first = Saved();
    ASSERT_FALSE(first.empty());
    // A folder that cannot take the temporary file, and a full disk at each step after it.
    const struct {
        shim::TSaveStep step;
        int code;
    } faults[] = {{shim::TSaveStep::kCreate, EACCES},
                  {shim::TSaveStep::kWrite, ENOSPC},
                  {shim::TSaveStep::kSync, ENOSPC},
                  {shim::TSaveStep::kClose, ENOSPC}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault.step));
        // The fault lasts for this scope, so each pass has one failing step and the save after the
        // loop works again.
        shim::TScopedSaveFault failing(fault.step, fault.code);
        image->SetTag("second");
        EXPECT_FALSE(doc->SaveState());
        std::string now;
        ASSERT_TRUE(ReadWholeFile(doc->SaveFile(), 1 << 20, now));
        EXPECT_EQ(now, first);
        // One entry in the folder means that save.dat is alone there: no temporary file is left
        // behind, whichever step failed.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(player->UserFolder),
                                std::filesystem::directory_iterator()),
                  1);
    }
    // The log is standard error here: said once, with the first reason.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& line) { return line.find("could not be saved") != line.npos; }),
        1);
    EXPECT_TRUE(
        Logged(doc->SaveFile() +
               " could not be saved: permission denied (making the temporary file); the previous file is "
               "kept"));
    // The change reaches the file with the next save that can be made.
    EXPECT_NE(Saved(), first);
}

TEST_F(SaveStateTest, ScriptsSaveAndLoad) {
    int resets = 0;
    player->OnTimerReset = [&] { ++resets; };
    image->SetTag("kept");
    EXPECT_TRUE(Run(doc, "SaveState"));
    image->SetTag("lost");
    EXPECT_TRUE(Run(doc, "LoadState"));
    EXPECT_EQ(image->Tag(), "kept");
    // One reset comes from the save and one from the load, so saving restarts the timer too.
    EXPECT_EQ(resets, 2);
}

}  // namespace
}  // namespace zp::test
