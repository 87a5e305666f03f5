// Numbers are labels too; a GOTO inside a FOR body finds a label of the enclosing list.
N := 0; I := 0;
10: N := N + 1;
IF N < 3 THEN GOTO 10;
FOR I := 1 TO 5 DO IF I = 2 THEN GOTO DONE;
SKIPPED := 1;
DONE: R := I
