//! event OBJ1 Init
// The first error is written to the error file; a second error of the same run is not.
X := ;
Y := 1 +
