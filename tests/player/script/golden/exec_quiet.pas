//! event OBJ1 Init
// Inside EXEC an unknown name fails instead of reading 0; outside it reads 0 with a report again.
U := NOSUCH;
EXEC('V := 1');
W := NOSUCH2;
EXEC('Q := NOSUCH3')
