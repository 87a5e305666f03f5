-- The key item just found, shown on a panel; a click closes it.
ReadFile( "scripts/styles.lua" )
SetWindowName( "keyitems" )

MakeDialog{
    Button{ name = "backgroundimage", x = kCenter, y = kCenter, graphics = { "images/panel" }, close = true,
        Bitmap{ name = "image", x = 0, y = 0 },
        Text{ name = "description", x = 20, y = 200, w = 400, h = 60, label = "#", font = kTextFont,
              flags = kHAlignCenter + kVAlignCenter },
    },
}
