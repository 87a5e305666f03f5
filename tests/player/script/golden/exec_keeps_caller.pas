// A nested run shares the variables; the caller's procedures, labels and depth survive it.
PROCEDURE P(A); BEGIN A := A + 1 END;
X := 1;
EXEC('X := X + 1');
N := 0;
L: N := N + 1;
IF N < 3 THEN BEGIN EXEC('X := X * 10'); GOTO L END;
P(X);
// The nested text may declare and call its own procedures.
EXEC('PROCEDURE Q(B); BEGIN B := 0 END; Y := 5; Q(Y)');
EXEC('Z := 1');
BREAK
