PROCEDURE P(A); BEGIN A := A * 2; Z := 1 END;
FUNCTION F(N); BEGIN RESULT := N + 1 END;
X := 5; P(X);
Y := F(1);
W := F(F(2))
