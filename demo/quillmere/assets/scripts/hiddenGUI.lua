-- The hidden-object HUD: the list panel on the left; the inventory strip draws along the bottom.
MakeDialog{
    HiddenGUI{ name = "HiddenGUI", x = 0, y = 0, w = 1024, h = 768,
        Bitmap{ name = "guiBg", image = "gui/hudpanel", x = 0, y = 120 },
    },
}
