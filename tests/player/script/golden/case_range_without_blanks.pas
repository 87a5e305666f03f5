// 1..3 without blanks reads as the number 1 followed by the name ..3.
X := 3;
CASE X OF 1..3: A := 1; END
