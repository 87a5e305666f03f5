X := 1;
EXEC('Y := ');
X := 2
