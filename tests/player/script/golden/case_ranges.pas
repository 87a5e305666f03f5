// Ranges, single values, texts, swapped bounds and ELSE.
X := 2; CASE X OF 1 .. 3: A := 1; 'A': A := 2; ELSE A := 3; END;
X := 'A'; CASE X OF 1 .. 3: B := 1; 'A': B := 2; ELSE B := 3; END;
X := 7; CASE X OF 1 .. 3: C := 1; 'A': C := 2; ELSE C := 3; END;
X := 5; CASE X OF 9 .. 4, 20: D := 1; ELSE D := 2; END;
X := 20; CASE X OF 9 .. 4, 20: E := 1; ELSE E := 2; END;
X := 'M'; CASE X OF 'A' .. 'Z': F := 1; END;
// The first matching branch runs; no branch and no ELSE runs nothing.
X := 1; G := 0; CASE X OF 1: G := 1; 1: G := 2; END;
X := 9; H := 0; CASE X OF 1: H := 1; END;
// A branch may be a block.
X := 2; CASE X OF 2: BEGIN I := 1; J := 2 END; END;
// A text selector never matches numbers and the other way round.
X := '2'; K := 0; CASE X OF 2: K := 1; ELSE K := 2; END
