// An error in an included file ends the preparation; nothing runs.
X := 1;
INCLUDE 'broken.pas';
Y := 1
