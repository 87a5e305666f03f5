-- The hidden-object HUD: the list panel on the left under its heading; the inventory strip draws along the
-- bottom.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    HiddenGUI{ name = "HiddenGUI", x = 0, y = 0, w = 1024, h = 768,
        Bitmap{ name = "guiBg", image = "gui/hudpanel", x = 0, y = 120 },
        Text{ name = "listHeading", x = 0, y = 126, w = 180, h = 26, label = "FIND_HEADING", font = kSmallFont,
              flags = kHAlignCenter + kVAlignCenter },
    },
}
