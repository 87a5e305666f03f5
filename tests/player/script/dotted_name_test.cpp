// SPDX-License-Identifier: MIT
// Dotted names against the fake tree, and the lines the error file receives.
#include "player/script/script_context.h"
#include "tests/player/script/script_harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace zp::test {
namespace {

// Checks how a script context resolves dotted names from a starting element, through child names,
// PARENT, variables that hold references and "@number" references, and what it reports when a name
// leads nowhere. The walk over the segments and the read of the last name fail differently: a
// broken walk returns false, while an unknown last name normally reads as byte 0. The later tests
// run whole scripts and compare the error file that such reports go to, including the cases where
// that file cannot be written.
struct TPathCase {
    std::string name;
    bool found;
    const char* value;
};

TEST(DottedNames, ReadFromAnElement) {
    TScriptRunner runner;
    TScriptContext& context = runner.context();
    TFakeElement* obj1 = runner.host.Find("OBJ1");
    TFakeElement* sub = runner.host.Find("SUB");
    TVarList list(&context);
    // Two variables for the first segment of a name: REF holds a reference and can be walked
    // through, NUM holds a plain integer and cannot, so "REF.X" is found and "NUM.X" is not.
    list.AddNew(TVar{"REF", sub->RefValue()});
    list.AddNew(TVar{"NUM", TValue::Integer(4)});
    // The reference in its text form, "@" and the decimal number. With nothing after the dot, as
    // in "@4.", the name reads as the reference itself.
    const std::string subRef = std::string("@").append(std::to_string(sub->Ref()));
    const TPathCase cases[] = {
        {"X", true, "integer:10"},
        {".CHILDCOUNT", true, "integer:2"},
        {"..CHILDCOUNT", true, "integer:2"},
        {"SUB.X", true, "integer:1"},
        {"REF.X", true, "integer:1"},
        {"ZPDB.SCREEN2.CHILDCOUNT", true, "integer:0"},
        {"PARENT.PARENT.SCREEN2.CHILDCOUNT", true, "integer:0"},
        {subRef + ".X", true, "integer:1"},
        {subRef + ".", true, "longword:@SUB"},
        // Unknown last names read as the byte 0 (with a report); the walk itself fails on unknown segments.
        {"NOSUCH", true, "byte:0"},
        {"SUB.NOSUCH", true, "byte:0"},
        {"NOSUCH.X", false, ""},
        {"NUM.X", false, ""},
        {"X.Y", false, ""},
        {"SUB..X", false, ""},
        {".....X", false, ""},
        {"...", true, "byte:0"},
        {".", true, "byte:0"},
        {"", true, "byte:0"},
        {"@.X", true, "byte:0"},
        {"@abc.X", true, "byte:0"},
        {"@99999999999.X", true, "byte:0"},
        {"@0.X", true, "byte:0"},
        {"@999.", true, "byte:0"},
        // Reference 0 reaches no element: the last name reads as 0 with a "Not var NIL" report.
        {"NIL.X", true, "byte:0"},
        {"CHILD[9].X", true, "byte:0"},
    };
    for (const auto& c : cases) {
        TValue out;
        EXPECT_EQ(context.GetDottedVar(obj1, c.name, out, list), c.found) << c.name;
        // The value is compared only for names that were found; the empty strings in the table are
        // placeholders.
        if (c.found) {
            EXPECT_EQ(DumpValue(context, out), c.value) << c.name;
        }
    }
    // Without an element nothing is found; under the quiet flag unknown names fail.
    TValue out;
    EXPECT_FALSE(context.GetDottedVar(nullptr, "X", out, list));
    // Quiet turns the "reads as 0" results into failures: "@999.X" was found with byte 0 in the
    // table above and is now refused, while names that do resolve are unaffected.
    context.SetQuiet(true);
    EXPECT_FALSE(context.GetDottedVar(obj1, "NOSUCH", out, list));
    EXPECT_FALSE(context.GetDottedVar(obj1, "@999.X", out, list));
    EXPECT_TRUE(context.GetDottedVar(obj1, "SUB.X", out, list));
}

TEST(DottedNames, WritesReachElementsOrFail) {
    TScriptRunner runner;
    TScriptContext& context = runner.context();
    TFakeElement* obj1 = runner.host.Find("OBJ1");
    TVarList list(&context);
    EXPECT_TRUE(context.SetScriptValue(obj1, "SUB.X", TValue::Integer(5), list));
    EXPECT_EQ(runner.host.Find("SUB")->Prop("X"), TValue::Integer(5));
    EXPECT_TRUE(context.SetScriptValue(obj1, ".OBJ2.TEXT", TValue::String("t"), list));
    // Writing is stricter than reading: an unknown last name or a dead reference reads as 0 but
    // cannot be assigned, and "@4." has no last name to assign to.
    EXPECT_FALSE(context.SetScriptValue(obj1, "SUB.NOSUCH", TValue::Integer(1), list));
    EXPECT_FALSE(context.SetScriptValue(obj1, "NOSUCH.X", TValue::Integer(1), list));
    EXPECT_FALSE(context.SetScriptValue(obj1, "@999.X", TValue::Integer(1), list));
    EXPECT_FALSE(context.SetScriptValue(obj1, "@4.", TValue::Integer(1), list));
    EXPECT_FALSE(context.SetScriptValue(obj1, "....", TValue::Integer(1), list));
    TValue out;
    EXPECT_TRUE(context.GetScriptValue(obj1, "SUB.X", list, out));
    EXPECT_EQ(out, TValue::Integer(5));
    EXPECT_FALSE(context.GetScriptValue(obj1, "NOSUCH.X", list, out));
    // The failed read also clears the result; without that, the 5 from the read before would still
    // be there.
    EXPECT_TRUE(out.IsEmpty());
}

TEST(DottedNames, ReferenceToADeadElementReachesNothing) {
    TScriptRunner runner;
    TFakeElement* gone = runner.host.Add("GONE", "TZPImage", nullptr);
    gone->SetProp("X", TValue::Integer(3));
    // The variable keeps only the reference, not the element, so it outlives the element destroyed
    // on the next line.
    runner.host.Find("OBJ1")->Variables().AddNew(TVar{"R", gone->RefValue()});
    runner.host.Destroy(gone);
    // Three uses of the dead reference: reading through it gives byte 0 and a report, copying it
    // keeps the reference, and writing through it reaches no element, so a plain variable with the
    // dotted name "R.X" is created instead.
    TPasCalc& calc = runner.RunEvent("OBJ1", "Init", "V := R.X; W := R; R.X := 1");
    EXPECT_EQ(runner.Report(calc),
              "error 0\nvars\n  V = byte:0\n  W = longword:@dead\n  R.X = integer:1\nlog\n"
              "  Not var NIL X (in OBJ1 <TZPImage> Init\n  Add var R.X (in OBJ1 <TZPImage> Init\n");
}

TEST(ErrorFile, LinesAreAppendedByteExact) {
    TScriptRunner runner;
    runner.RunEvent("OBJ1", "Init", "I := 0; FOR I = 1 TO 3 DO X := 1");
    runner.RunEvent("OBJ2", "ms_Down", "Y := NOSUCH");
    // The literal is split because a hex escape takes every hex digit that follows; joined, the
    // "e" of "erator" would become part of \xF0. Each line ends in CR LF, and the second run adds
    // to the file rather than replacing it.
    EXPECT_EQ(runner.ErrorFileText(),
              "Invalid \xEE\xF0"
              "erator:  ('FOR' expected  (FOR I = 1 TO 3 DO X := 1   in OBJ1 <TZPImage>) Init\r\n"
              "Not var NOSUCH (in OBJ2 <TZPText> ms_Down\r\n");
}

TEST(ErrorFile, NothingIsWrittenWithSaveErrOff) {
    TScriptRunner runner;
    runner.context().SetErrorFile(runner.folder() + "/zephrine.err", false);
    // The script causes both kinds of line, an unknown name and a syntax error, so neither may
    // create the file, yet the error code is still set.
    TPasCalc& calc = runner.RunEvent("OBJ1", "Init", "Y := NOSUCH; X := ;");
    EXPECT_EQ(calc.ErrorCode(), 1);
    EXPECT_FALSE(std::filesystem::exists(runner.folder() + "/zephrine.err"));
}

TEST(ErrorFile, AnUnwritableFileDoesNotDisturbTheRun) {
    TScriptRunner runner;
    runner.context().SetErrorFile(runner.folder() + "/no/such/folder/zephrine.err", true);
    TPasCalc& calc = runner.RunEvent("OBJ1", "Init", "Y := NOSUCH; Z := 1");
    EXPECT_EQ(calc.ErrorCode(), 0);
    TVar z;
    // Z is assigned after the statement whose report could not be written, so finding it shows
    // that the run went on.
    EXPECT_TRUE(calc.Vars().Find("Z", z));
}

// The file must be a file in its folder: a name that is a link out of the folder, a folder or a pipe (which
// would hold the run until someone reads it) takes no line. The context tells the first refusal after each
// SetErrorFile, once, and the runs go on.
TEST(ErrorFile, ANameThatIsNoFileOfTheFolderTakesNoLineAndIsToldOnce) {
    TScriptRunner runner;
    namespace fs = std::filesystem;
    // The error file gets a folder of its own, so that outside.txt, one level up, really lies
    // outside it.
    const fs::path folder = runner.folder() + "/program", file = folder / "zephrine.err";
    const fs::path outside = runner.folder() + "/outside.txt";
    const struct {
        const char* what;
        const char* reason;
    } cases[] = {
        {"link out", "the name leads out of its folder"},
        {"folder", "the name is not a file"},
        {"pipe", "the name is not a file"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The link's target does not exist yet; a write that followed the link would create it,
        // which the check on outside.txt below would catch. The string_view makes this a
        // comparison of text, not of pointers.
        if (std::string_view(c.what) == "link out") fs::create_symlink(outside, file);
        if (std::string_view(c.what) == "folder") fs::create_directory(file);
        if (std::string_view(c.what) == "pipe") {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        }
        std::vector<std::string> told;
        // The list lives for one pass of the loop, so the callback is set anew in each pass before
        // anything can be reported.
        runner.context().OnErrorFileFailure = [&told](const std::string& path, const std::string& reason) {
            told.push_back(path + ": " + reason);
        };
        runner.context().SetErrorFile(file.string(), true);
        // Two runs with two reports each make four refused lines, but the list must end up with
        // one entry.
        for (int run = 0; run < 2; ++run) {
            TPasCalc& calc = runner.RunEvent("OBJ1", "Init", "Y := NOSUCH; X := ;");
            EXPECT_EQ(calc.ErrorCode(), 1) << c.what;
        }
        EXPECT_EQ(told, std::vector<std::string>{file.string() + ": " + c.reason}) << c.what;
        EXPECT_FALSE(fs::exists(outside)) << c.what;
        std::string reason;
        // Called directly, AppendErrorLine gives its reason on every refusal; telling it just once
        // is the context's doing.
        EXPECT_FALSE(AppendErrorLine(file.string(), "line", &reason)) << c.what;
        EXPECT_EQ(reason, c.reason);
    }
    // A link that stays in the folder is followed.
    fs::remove_all(folder);
    fs::create_directories(folder / "logs");
    // A relative target is resolved from the link's own folder, here to logs/errors.txt, which the
    // append creates.
    fs::create_symlink("logs/errors.txt", file);
    EXPECT_TRUE(AppendErrorLine(file.string(), "kept"));
    // Binary mode keeps the CR LF that AppendErrorLine adds visible to the comparison.
    std::ifstream in(folder / "logs" / "errors.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept\r\n");
}

}  // namespace
}  // namespace zp::test
