-- The level's clock. It shows nothing; a pause darkens the level's window.
MakeDialog{
    Timer{ name = "Timer", x = 0, y = 0, w = 1, h = 1 },
}
