//! event OBJ1 Init
// Plain names reach the current element: X reads and writes OBJ1's property, a new name is a variable.
A := X;
X := 5;
NEWVAR := 1;
// Points climb parents; children are found by Id; references walk on.
P := .CHILDCOUNT;
G := ..CHILDCOUNT;
T := SUB.X;
SUB.X := 7;
R := SUB;
RX := R.X;
D := ZPDB.SCREEN1.OBJ2.TEXT;
ZPDB.SCREEN1.OBJ2.TEXT := 'set from OBJ1';
// @<handle>. continues from the element with that handle (SUB has handle 4 in the test tree).
H := @4.X;
HE := @4.;
// An unknown name reads as 0 with a report; an unresolvable path assignment makes a variable, reported.
U := NOSUCH;
NOSUCH.X := 1;
// A handle that names no element reads as nothing.
DEAD := @999.X
