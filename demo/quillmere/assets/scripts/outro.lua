-- The end of the demo's chain of levels, run as a level is: the closing words over the backdrop and a
-- button back to the main menu. Reaching it clears the player's continue point, so the menu offers a new
-- game again.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Bitmap{ name = "outroImage", image = "images/backdrop", x = 0, y = 0, w = 1024, h = 768,
        Text{ name = "outroTitle", x = kCenter, y = 200, w = 800, h = 70, label = "OUTRO_TITLE",
              font = kTitleFont, flags = kHAlignCenter },
        Text{ name = "outroText", x = kCenter, y = 300, w = 700, h = 160, label = "OUTRO_TEXT",
              font = kTextFont, flags = kHAlignCenter },
        MenuButton( "toMainMenu", kCenter, 560, "OUTRO_MENU", { command = function() QuitToMainMenu() end } ),
    },
}
