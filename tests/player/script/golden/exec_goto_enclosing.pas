// After EXEC in a loop body, an IF branch or a REPEAT body, a GOTO still finds the label of the enclosing
// statement list, and the run still knows it is at the top level.
N := 0;
L: N := N + 1;
WHILE 1 DO BEGIN EXEC('X := N * 10'); IF N < 3 THEN GOTO L; BREAK END;
REPEAT EXEC('Y := N'); IF N < 5 THEN BEGIN N := N + 1; GOTO L END UNTIL 1;
CASE N OF 5: BEGIN EXEC('Z := 1'); IF Z = 1 THEN BEGIN Z := 2; GOTO L END END; END;
W := N
