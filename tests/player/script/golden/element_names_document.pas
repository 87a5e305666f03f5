//! event ZPDB Init
// Above the document there is nothing: .X reads 0 with a "Not var NIL" report.
A := .X;
B := ZPDB.CHILDCOUNT;
C := SCREEN1.OBJ1.TEXT
