-- The key item just found, shown on a card: the game puts its picture in the middle and its description
-- below; a click closes it.
ReadFile( "scripts/styles.lua" )
SetWindowName( "keyitems" )

MakeDialog{
    Button{ name = "backgroundimage", x = kCenter, y = kCenter, graphics = { "images/panel" }, close = true,
        Text{ name = "keyitemTitle", x = 20, y = 12, w = 440, h = 40, label = "KEYITEM_TITLE", font = kSmallFont,
              flags = kHAlignCenter + kVAlignCenter },
        Bitmap{ name = "image", x = 0, y = 0 },
        Text{ name = "description", x = 20, y = 196, w = 440, h = 44, label = "#", font = kTextFont,
              flags = kHAlignCenter + kVAlignCenter },
        Text{ name = "keyitemNext", x = 20, y = 240, w = 440, h = 28, label = "TALK_NEXT", font = kSmallFont,
              flags = kHAlignCenter + kVAlignCenter },
    },
}
