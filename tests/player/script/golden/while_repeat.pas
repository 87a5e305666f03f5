// WHILE with a number as its condition, ended by BREAK.
W := 0; WHILE 1 DO BEGIN W := W + 1; IF W = 3 THEN BREAK END;
WHILE 1 DO BREAK;
// CONTINUE skips the rest of the body.
I := 0; S := 0;
WHILE I < 5 DO BEGIN I := I + 1; IF I = 3 THEN CONTINUE; S := S + I END;
// REPEAT runs its body once before the first test; a BREAK together with a true condition is dropped.
X := 0; REPEAT X := X + 1; IF X > 3 THEN BREAK UNTIL X > 3;
Y := 10; REPEAT Y := Y + 1 UNTIL TRUE;
// Strings grow by concatenation.
T := ''; N := 0; WHILE N < 4 DO BEGIN T := T + 'ab'; N := N + 1 END
