// EXIT ends a procedure only; at the top level it ends the run without error.
PROCEDURE P(A); BEGIN A := 1; EXIT; A := 2 END;
X := 0; P(X);
Y := 1;
IF Y = 1 THEN EXIT;
Z := 1
