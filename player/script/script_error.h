// SPDX-License-Identifier: MIT
#pragma once

namespace zp {

// The error codes a run of the interpreter records (TPasCalc::ErrorCode): one name for each family of
// messages. The numbers are those the error records carry; 23 and 27 are not used.
enum class TScriptError : int {
    None = 0,
    // An expression, statement or file name that does not read: empty, a bad number or operator, a bad
    // index or parameter list, unexpected tokens after a statement keyword, a CASE without END.
    BadExpression = 1,
    // "(" or ")" missing in an expression or a procedure header.
    ParenthesisExpected = 2,
    VariableNotFound = 3,
    // A procedure without a name; an assignment target that is no valid name.
    InvalidName = 4,
    // Operands, conditions, indices and loop bounds of the wrong kind.
    InvalidType = 5,
    UnterminatedString = 6,
    // A call that failed: a built-in that refused its arguments, a procedure with the wrong number of them,
    // a bad parameter list.
    CallFailed = 7,
    // A call to a name that is not registered.
    UnknownName = 8,
    // A statement beginning with a token that cannot begin one (ELSE without IF, FOR without :=).
    InvalidStatement = 9,
    EndExpected = 10,
    TooManyEnd = 11,
    ToExpected = 12,
    ForVariableExpected = 13,
    // DO after WHILE or FOR, OF after CASE.
    KeywordExpected = 14,
    // BREAK or CONTINUE outside a loop.
    OutsideLoop = 15,
    UntilExpected = 16,
    TooManyUntil = 17,
    // A GOTO whose label no list of the run holds.
    LabelNotFound = 18,
    InvalidStringIndex = 19,
    // A character assignment of a longer string or of a code outside 0..255.
    InvalidCharacter = 20,
    CloseBracketExpected = 21,
    OpenBracketExpected = 22,
    // A plain variable and an array of one name; a second procedure of a name; a parameter that cannot be
    // assigned.
    DuplicateName = 24,
    // USES or INCLUDE of a file that cannot be opened.
    FileNotOpened = 25,
    // A script FUNCTION whose RESULT cannot be read.
    NoResult = 26,
    // A second ELSE in one CASE.
    TooManyElse = 28,
    // A CASE label list without its colon, or empty.
    CaseLabelExpected = 29,
};

}  // namespace zp
