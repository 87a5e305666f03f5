INCLUDE 'cycle_a.pas';
X := 1
