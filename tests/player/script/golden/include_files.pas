// USES takes only the procedures of a file; INCLUDE takes its main statements too, at its place.
USES 'lib.pas';
X := 0; INC2(X);
INCLUDE 'LIB2.PAS';
Y := 0; INC3(Y);
// "\" separates folders and names are matched without regard to case.
INCLUDE 'Sub\Inner.pas'
