-- A red square in the bottom-right corner of the game's screen, for the host to find where it belongs.
MakeDialog{ Bitmap{ name = "mark", image = "images/mark", x = 960, y = 704 } }
