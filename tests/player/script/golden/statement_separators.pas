// Empty statements between separators are skipped, also right after BEGIN.
A := 0; B := 0;
BEGIN A := 1;; B := 2 END;
BEGIN ; C := 3 END
