//! event OBJ1 Init
//! text GREETING=Hello
// A quoted text id assigned to an element property stores its text; one without text stays quoted.
TEXT := "GREETING";
.OBJ2.TEXT := "MISSING";
// The element resolves an id in any value it is offered, so a new variable gets the text too.
V := "GREETING";
// Binary operators resolve ids themselves.
W := "GREETING" + '!';
Q := "MISSING" + '!'
