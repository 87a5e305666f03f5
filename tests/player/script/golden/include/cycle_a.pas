A := 1;
INCLUDE 'cycle_b.pas'
