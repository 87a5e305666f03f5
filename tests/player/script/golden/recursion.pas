FUNCTION FIB(N); BEGIN IF N < 2 THEN RESULT := N ELSE RESULT := FIB(N - 1) + FIB(N - 2) END;
FUNCTION DEPTH(N); BEGIN IF N = 0 THEN RESULT := 0 ELSE RESULT := DEPTH(N - 1) + 1 END;
F := FIB(15);
D := DEPTH(200);
// Recursion deeper than the call limit fails the call.
E := DEPTH(300)
