// A label among the statements of a block is found from inside that block.
X := 0;
BEGIN
  L: X := X + 1;
  IF X < 3 THEN GOTO L;
  Y := X
END
