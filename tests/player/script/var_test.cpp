// SPDX-License-Identifier: MIT
// Values, their conversions, variable names and the variable list.
#include "player/script/var.h"
#include "player/script/var_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace zp::test {
namespace {

// A point or a comma may be the decimal mark. When both occur, the last one is the decimal mark
// and the other groups digits, so "1,234.5" and "1.234,5" are both 1234.5. The same mark twice is
// refused, as are exponents, hexadecimal, inf and nan.
TEST(Value, ParseNumber) {
    struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12", true, 12},   {" 12 ", true, 12},        {"1.5", true, 1.5},
        {"1,5", true, 1.5}, {"1,234.5", true, 1234.5}, {"1.234,5", true, 1234.5},
        {"-3", true, -3},   {"+3", true, 3},           {".5", true, 0.5},
        {"5.", true, 5},    {"1.2.3", false, 0},       {"1,2,3", false, 0},
        {"", false, 0},     {"-", false, 0},           {"+-1", false, 0},
        {"1-2", false, 0},  {"1e5", false, 0},         {"$FF", false, 0},
        {"inf", false, 0},  {"nan", false, 0},         {"12x", false, 0},
    };
    for (const auto& c : cases) {
        double d = -1;
        EXPECT_EQ(ParseNumber(c.text, d), c.ok) << c.text;
        // The value is compared only on success, so the table makes no promise about what a failed
        // call leaves in d.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(d, c.value) << c.text;
        }
    }
}

// A conversion returns false when the value has no place in the target type, so callers have to
// check the result before using the number.
TEST(Value, ConversionsRefuseWhatDoesNotFit) {
    int32_t i = 0;
    // Halves round to the even neighbour.
    EXPECT_TRUE(TValue::Float(2.5).ToInteger(i));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(TValue::Float(-2.5).ToInteger(i));
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(TValue::Float(3.5).ToInteger(i));
    EXPECT_EQ(i, 4);
    // Truncation goes toward zero, so -2.7 gives -2 where rounding would give -3.
    EXPECT_TRUE(TValue::Float(-2.7).ToTruncated(i));
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(TValue::String(" 42 ").ToInteger(i));
    EXPECT_EQ(i, 42);
    // True converts to -1, not 1, and an empty value converts to 0.
    EXPECT_TRUE(TValue::Boolean(true).ToInteger(i));
    EXPECT_EQ(i, -1);
    EXPECT_TRUE(TValue().ToInteger(i));
    EXPECT_EQ(i, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // None of these may reach a plain cast, which C++ leaves undefined for a double outside the
    // target range. NaN needs care, since it is neither below the minimum nor above the maximum.
    // 0xFFFFFFFF must be refused too, not wrapped to -1.
    for (TValue v : {TValue::Float(nan), TValue::Float(inf), TValue::Float(-inf), TValue::Float(3e9),
                     TValue::Float(1e300), TValue::DateTime(-1e19), TValue::Int64(int64_t{1} << 40),
                     TValue::LongWord(0xFFFFFFFFu), TValue::String("abc")}) {
        EXPECT_FALSE(v.ToInteger(i)) << v.AsText();
        EXPECT_FALSE(v.ToTruncated(i)) << v.AsText();
    }
    int64_t w = 0;
    // The 64-bit limit is about 9.22e18, so 1e19 is outside it and -9.2e18 just inside.
    EXPECT_FALSE(TValue::Float(1e19).ToInt64(w));
    EXPECT_TRUE(TValue::Float(-9.2e18).ToInt64(w));

    // Text is accepted as true or false in either case and with blanks around it, or as a number,
    // where anything but zero is true. Other words are refused.
    bool b = false;
    EXPECT_TRUE(TValue::String("True").ToBoolean(b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(TValue::String(" false ").ToBoolean(b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(TValue::String("2").ToBoolean(b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(TValue::String("yes").ToBoolean(b));
}

// Floats print with at most 15 significant digits, which hides binary noise in 0.1. Exponents have
// no plus sign or leading zeros, and negative zero prints as 0. A date at midnight prints without
// its time.
TEST(Value, AsText) {
    EXPECT_EQ(TValue::Float(0.1).AsText(), "0.1");
    EXPECT_EQ(TValue::Float(-3).AsText(), "-3");
    EXPECT_EQ(TValue::Float(1.0 / 3).AsText(), "0.333333333333333");
    EXPECT_EQ(TValue::Float(1e20).AsText(), "1E20");
    EXPECT_EQ(TValue::Float(1.5e-7).AsText(), "1.5E-7");
    EXPECT_EQ(TValue::Float(-0.0).AsText(), "0");
    EXPECT_EQ(TValue::Boolean(true).AsText(), "True");
    EXPECT_EQ(TValue::Int64(-5).AsText(), "-5");
    EXPECT_EQ(TValue::LongWord(4000000000u).AsText(), "4000000000");
    EXPECT_EQ(TValue().AsText(), "");
    EXPECT_EQ(TValue::DateTime(0).AsText(), "1899-12-30");
    EXPECT_EQ(TValue::DateTime(38017.5).AsText(), "2004-01-31 12:00:00");
    EXPECT_EQ(TValue::DateTime(-1).AsText(), "1899-12-29");
}

TEST(Value, CompareVars) {
    // 9 is no result CompareVars gives in these checks, so the first comparison shows that order
    // was really written.
    int order = 9;
    EXPECT_TRUE(CompareVars(TValue::Integer(2), TValue::Float(2.5), order));
    EXPECT_EQ(order, -1);
    EXPECT_TRUE(CompareVars(TValue::String("b"), TValue::String("a"), order));
    EXPECT_EQ(order, 1);
    EXPECT_TRUE(CompareVars(TValue::Byte(3), TValue::Int64(3), order));
    EXPECT_EQ(order, 0);
    // A string and a non-string never compare here, even when the string holds a number.
    EXPECT_FALSE(CompareVars(TValue::String("1"), TValue::Integer(1), order));
    // NaN has no order against any number, so false here means "cannot be compared" and not
    // "different".
    EXPECT_FALSE(CompareVars(TValue::Float(std::nan("")), TValue::Integer(1), order));
}

TEST(VarName, Validity) {
    // Accepted are leading dots, @ and underscore, code page letters, and one pair of brackets at
    // the end holding integers, negative ones included, or nothing.
    for (const char* name :
         {"X", "OBJ.X", "@1234.X", ".X", "..X", "A[1,2]", "A[-1]", "_A", "\xC0\xE0", "A[]"})
        EXPECT_TRUE(IsValidVarName(name)) << name;
    // Refused are a leading digit, a second pair of brackets, an unclosed one, an index that is
    // not a number and brackets without a name.
    for (const char* name : {"", "1A", "A[1][2]", "A B", "A[1", "A[x]", "A]", "#X", "A-B", "[1]"})
        EXPECT_FALSE(IsValidVarName(name)) << name;
}

TEST(VarList, StoreFindAndArrays) {
    TVarList list;
    EXPECT_TRUE(list.AddVar(TVar{"A", TValue::Integer(1)}));
    // A name that exists is left alone and counts as success; invalid names are refused.
    EXPECT_TRUE(list.AddVar(TVar{"A", TValue::Integer(2)}));
    EXPECT_FALSE(list.AddVar(TVar{"1A", TValue::Integer(2)}));
    // Elements are stored as ordinary variables under their full name; the part before the bracket
    // becomes an array name.
    EXPECT_TRUE(list.AddNew(TVar{"M[1,2]", TValue::Integer(3)}));
    EXPECT_TRUE(list.AddNew(TVar{"M[2,2]", TValue::Integer(4)}));
    TVar v;
    ASSERT_TRUE(list.Find("A", v));
    EXPECT_EQ(v.Value, TValue::Integer(1));
    EXPECT_TRUE(list.IsArrayName("M"));
    EXPECT_FALSE(list.IsArrayName("A"));
    EXPECT_FALSE(list.IsArrayName("M[1"));
    // Names compare byte for byte: code-page 1251 letters keep their case.
    EXPECT_TRUE(list.AddNew(TVar{"\xC0", TValue::Integer(5)}));
    EXPECT_FALSE(list.Exists("\xE0"));

    // SetValue changes only a variable that exists, while SetVar further down adds a missing one.
    EXPECT_TRUE(list.SetValue("A", TValue::String("x")));
    EXPECT_FALSE(list.SetValue("NONE", TValue::String("x")));
    // M stays an array name as long as one element is left and ends with the last one.
    EXPECT_TRUE(list.Remove("M[1,2]"));
    EXPECT_TRUE(list.IsArrayName("M"));
    EXPECT_TRUE(list.Remove("M[2,2]"));
    EXPECT_FALSE(list.IsArrayName("M"));
    // Removal closes the gaps and keeps the order, so the two that remain are at 0 and 1.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.At(0).Name, "A");
    EXPECT_EQ(list.At(1).Name, "\xC0");
    EXPECT_EQ(list.IndexOf("\xC0"), 1);

    // A list without a context is plain storage: unknown names are not found, stores add.
    EXPECT_FALSE(list.GetVar("NONE", v));
    TVar added{"NEW", TValue::Integer(7)};
    EXPECT_TRUE(list.SetVar(added));
    EXPECT_TRUE(list.Exists("NEW"));

    // CopyTo adds only what the target lacks: A keeps its 9, the other two are added, which makes
    // 3.
    TVarList copy;
    copy.AddNew(TVar{"A", TValue::Integer(9)});
    list.CopyTo(copy);
    ASSERT_TRUE(copy.Find("A", v));
    EXPECT_EQ(v.Value, TValue::Integer(9));
    EXPECT_EQ(copy.Count(), 3);
}


// A procedure call opens an undo frame on the variables; rolling it back must give the list as it was (order,
// values, name lookups, array names), whatever the call added, removed, changed or cleared, and a frame that
// keeps its changes leaves them to the enclosing one.
TEST(VarList, UndoFramesRestoreTheList) {
    TVarList list;
    for (const TVar& v : {TVar{"A", TValue::Integer(1)}, TVar{"B", TValue::String("b")},
                          TVar{"M[1]", TValue::Integer(2)}, TVar{"C", TValue::Integer(3)}})
        ASSERT_TRUE(list.AddNew(v));
    // A copy of the items, so later changes to the list do not reach it.
    const std::vector<TVar> before = list.Items();
    auto expectItems = [&list](const std::vector<TVar>& items) {
        // Must be an ASSERT, because a wrong count would send the loop past the end. It leaves
        // only this lambda, not the whole test.
        ASSERT_EQ(list.Count(), static_cast<int>(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(list.At(static_cast<int>(i)).Name, items[i].Name);
            EXPECT_EQ(std::as_const(list).At(static_cast<int>(i)).Value, items[i].Value) << items[i].Name;
            // Looked up by name as well, since a rollback has to restore the index along with the
            // order.
            EXPECT_EQ(list.IndexOf(items[i].Name), static_cast<int>(i)) << items[i].Name;
        }
    };

    list.BeginUndo();
    // Changed twice in one frame: rolling back must reach the first value, 1, and not stop at 10.
    EXPECT_TRUE(list.SetValue("A", TValue::Integer(10)));
    EXPECT_TRUE(list.SetValue("A", TValue::Integer(11)));
    // A write through the reference from At bypasses SetValue and must be undone all the same.
    list.At(1).Value = TValue::String("bb");
    // Taken from the middle, so undoing it has to put the element back in front of C.
    EXPECT_TRUE(list.Remove("M[1]"));
    EXPECT_TRUE(list.AddNew(TVar{"D", TValue::Integer(4)}));
    EXPECT_TRUE(list.AddNew(TVar{"M[2]", TValue::Integer(5)}));
    const std::vector<TVar> outer = list.Items();

    list.BeginUndo();
    EXPECT_TRUE(list.SetValue("C", TValue::Integer(30)));
    // Removing the first entry moves all the others, so the undo has to cope with positions that
    // changed within the frame.
    EXPECT_TRUE(list.Remove("A"));
    EXPECT_TRUE(list.AddNew(TVar{"E", TValue::Integer(6)}));
    EXPECT_TRUE(list.SetValue("D", TValue::Integer(40)));
    list.RollBack();
    expectItems(outer);

    list.BeginUndo();
    EXPECT_TRUE(list.SetValue("D", TValue::Integer(41)));
    EXPECT_TRUE(list.Remove("B"));
    // Closes the inner frame without undoing it; its changes now belong to the outer frame, whose
    // rollback must still bring B back.
    list.KeepChanges();
    EXPECT_FALSE(list.Exists("B"));
    // Clearing inside a frame must be undone as well, together with what is added afterwards.
    list.Clear();
    EXPECT_TRUE(list.AddNew(TVar{"Z", TValue::Integer(7)}));
    EXPECT_TRUE(list.SetValue("Z", TValue::Integer(8)));

    list.RollBack();
    EXPECT_FALSE(list.Recording());
    expectItems(before);
    EXPECT_FALSE(list.Exists("D"));
    EXPECT_FALSE(list.Exists("Z"));
    EXPECT_TRUE(list.IsArrayName("M"));
    // Only M[1] is back, so removing it must end the array name. An element count left over from
    // M[2] would show here.
    EXPECT_TRUE(list.Remove("M[1]"));
    EXPECT_FALSE(list.IsArrayName("M"));
}

}  // namespace
}  // namespace zp::test
