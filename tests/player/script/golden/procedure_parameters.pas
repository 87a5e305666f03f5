// Arguments written as plain names of existing variables (array elements too) are written back.
PROCEDURE SWAP(A, B); BEGIN T := A; A := B; B := T END;
PROCEDURE SHOWN(A, B); BEGIN B := A + 1; A := 0 END;
X := 1; Y := 2; SWAP(X, Y);
M[1] := 5; SWAP(M[1], Y);
Z := 10; SHOWN(Z + 0, Z);
// Later arguments see earlier parameters: P2 reads the parameter P1, not the caller's P1.
PROCEDURE SEE(P1, P2, OUT); BEGIN OUT := P2 END;
P1 := 100; SEEN := 0; SEE(7, P1, SEEN);
// A parameter named like a caller's variable shadows it during the call only.
A := 'outer'; PROCEDURE_RESULT := 0;
PROCEDURE Q(A); BEGIN PROCEDURE_RESULT := A END;
Q(3);
// A procedure takes precedence over a built-in of the same name.
FUNCTION TWICE(N); BEGIN RESULT := N * 3 END;
THRICE := TWICE(2);
// Built-ins write their VAR arguments back; expressions and literals are values.
C := 1; BUMP(C); BUMP(C + 1); BUMP(5);
E[1] := 1; BUMP(E[1])
