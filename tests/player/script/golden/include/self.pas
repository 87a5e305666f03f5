BEFORE := 1;
INCLUDE 'self.pas'
