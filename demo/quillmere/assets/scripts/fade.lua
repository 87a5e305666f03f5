-- The fade between levels, run inside the modal window the game made for it: that modal becomes
-- "fadeDialog", which the fade takes down when it is done, and the fade itself is "fadeLogic".
SetWindowName( "fadeDialog" )
MakeDialog{
    Fade{ name = "fadeLogic", x = 0, y = 0, w = 1024, h = 768 },
}
