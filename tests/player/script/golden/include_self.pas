INCLUDE 'self.pas';
X := 1
