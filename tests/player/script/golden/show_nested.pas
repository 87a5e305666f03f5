//! event OBJ1 Init
//! script OBJ2 Show WHO := PREEXZPE; TEXT := 'shown'; SHOW(SELF.PARENT.OBJ1.SUB)
//! script SUB Show X := X + 1
// A script that starts another element's script: the inner run has its own current element and
// interpreter, and the outer script goes on with its own variables.
A := 1;
SHOW(.OBJ2);
SHOW(SUB);
B := SUB.X + A
