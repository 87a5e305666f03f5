//! steps 1000
// A loop that never ends is stopped by the step callback (the stop flag turns into EXIT).
X := 0;
WHILE TRUE DO X := X + 1;
Y := 1
