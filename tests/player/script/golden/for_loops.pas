I := 7; N := 0;
FOR I := 1 TO 0 DO N := N + 1;
FIRST := I;
FOR I := 3 DOWNTO 1 DO N := N * 10 + I;
// The count is fixed before the first pass.
K := 0; STEPS := 0;
FOR K := 1 TO 3 DO BEGIN K := K + 10; STEPS := STEPS + 1 END;
// BREAK leaves, CONTINUE goes on with the next pass.
B := 0; FOR I := 1 TO 10 DO BEGIN IF I = 4 THEN BREAK; B := B + I END;
C := 0; FOR I := 1 TO 5 DO BEGIN IF I = 2 THEN CONTINUE; C := C + I END;
// Nested loops; the inner BREAK leaves the inner loop only.
J := 0; P := 0;
FOR I := 1 TO 3 DO FOR J := 1 TO 3 DO BEGIN IF J = 2 THEN BREAK; P := P + 1 END
