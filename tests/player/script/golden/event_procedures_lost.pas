//! event OBJ1 Init
// Procedures written in an event script are collected when it is prepared and gone when it runs.
PROCEDURE P(A); BEGIN A := 1 END;
Z := 0;
P(Z)
