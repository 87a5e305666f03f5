// A labelled statement runs on the way through and again after each jump.
X := 0;
L: X := X + 1;
IF X < 5 THEN GOTO L;
L1: Y := 2
