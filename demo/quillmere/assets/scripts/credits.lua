-- The credits: "credits.txt" scrolling over the backdrop, and a button back.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Bitmap{ name = "backdrop", image = "images/backdrop", x = 0, y = 0 },
    CreditsWindow{ name = "credits", x = 0, y = 0, w = 1024, h = 640, file = "credits.txt", time = 20000,
                   intropause = 1000, columngap = 40, columnwidth = 440, fontsize = 24,
                   fontcolor = { 0.9, 0.92, 0.96, 1 }, headercolor = { 0.94, 0.86, 0.63, 1 } },
    MenuButton( "back", kCenter, 670, "BACK", { close = true, cancel = true } ),
}
