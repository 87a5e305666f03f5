X := 1;
BREAK;
X := 2
