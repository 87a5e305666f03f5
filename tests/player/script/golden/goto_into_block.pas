// Labels inside another BEGIN ... END block cannot be reached.
X := 0;
BEGIN L: X := 1 END;
GOTO L
