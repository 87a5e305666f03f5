// A text that runs itself ends at the nesting limit with an error, not a crash.
S := 'EXEC(S)';
EXEC(S)
