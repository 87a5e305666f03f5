-- The pause dialog of a level, opened by its menu button: the level stands still behind it. "Continue" (or
-- Escape) goes back to the level, "Options" opens the options over it, "Main menu" leaves the level, which
-- stays the player's continue point.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Bitmap{ name = "pausePanel", image = "images/dialog", x = kCenter, y = kCenter,
        Text{ name = "pauseTitle", x = 0, y = 18, w = 520, h = 50, label = "PAUSE_TITLE", font = kHeadingFont,
              flags = kHAlignCenter + kVAlignCenter },
        Text{ name = "pauseText", x = 20, y = 70, w = 480, h = 30, label = "PAUSE_TEXT", font = kSmallFont,
              flags = kHAlignCenter + kVAlignCenter },
        MenuButton( "continue", 160, 110, "PAUSE_CONTINUE", { close = true, cancel = true, default = true } ),
        MenuButton( "pauseOptions", 160, 170, "PAUSE_OPTIONS",
                    { command = function() DoModal( "scripts/options.lua" ) end } ),
        MenuButton( "toMainMenu", 160, 230, "PAUSE_MAINMENU", { command = function() QuitToMainMenu() end } ),
    },
}
