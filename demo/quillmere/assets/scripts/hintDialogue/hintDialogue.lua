-- The speech bubble of the hidden-object HUD, its tail pointing at the place clicked; a click anywhere on
-- it closes it.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Button{ name = "backgroundimage", x = 0, y = 0, graphics = { "images/bubble" }, close = true,
        Text{ name = "description", x = 20, y = 12, w = 360, h = 106, label = "#", font = kBubbleFont,
              flags = kHAlignCenter + kVAlignCenter },
    },
}
