-- The speech bubble of the hidden-object HUD; a click anywhere closes it.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Button{ name = "backgroundimage", x = 0, y = 0, graphics = { "images/panel" }, close = true,
        Text{ name = "description", x = 20, y = 20, w = 400, h = 120, label = "#", font = kTextFont,
              flags = kHAlignCenter + kVAlignCenter },
    },
}
