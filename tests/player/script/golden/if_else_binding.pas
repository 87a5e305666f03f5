// ELSE belongs to the outermost IF of a statement unless the inner IF is enclosed in BEGIN ... END.
A := FALSE; B := FALSE;
X := 0; IF A THEN IF B THEN X := 1 ELSE X := 2;
A := TRUE;
Y := 0; IF A THEN IF B THEN Y := 1 ELSE Y := 2;
Z := 0; IF A THEN BEGIN IF B THEN Z := 1 ELSE Z := 2 END;
W := 0; IF FALSE THEN W := 1 ELSE IF TRUE THEN W := 2 ELSE W := 3;
// Numbers and texts are conditions too.
C := 0; IF 1 THEN C := 1;
D := 0; IF 'true' THEN D := 1;
E := 0; IF '0' THEN E := 1 ELSE E := 2;
// A condition with no THEN is evaluated and nothing runs.
F := 0; IF F = 0
