-- The game's main menu under the game's name and its waving pennant: a new game or the player's continue
-- point, the player choice, options, high scores and credits. "Quit" asks before the game ends. Below them,
-- the run's notices for the player (a damaged file of theirs, and where it was kept).
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Bitmap{ name = "backdrop", image = "images/backdrop", x = 0, y = 0 },
    MainMenu{ name = "mainmenu", x = 0, y = 0, w = 1024, h = 768,
              AnimTex0 = "anims/menu/pennant.xml", AnimX0 = 330, AnimY0 = 84,
        Text{ name = "menutitle", x = kCenter, y = 60, w = 400, h = 60, label = "windowtitle", font = kTitleFont,
              flags = kHAlignCenter },
        Text{ name = "welcome", x = kCenter, y = 150, w = 800, h = 40, label = "", font = kTextFont,
              flags = kHAlignCenter },
        MenuButton( "newGame", kCenter, 230, "MAINMENU_NEWGAME",
                    { command = function() StartGame( "find/gangway/gangway.lua" ) end } ),
        MenuButton( "continue", kCenter, 230, "MAINMENU_CONTINUE",
                    { command = function() StartGame( GetCompletedLevelName() ) end } ),
        MenuButton( "changeplayer", kCenter, 310, "MAINMENU_PLAYER",
                    { command = function() DoModal( "scripts/chooseplayer.lua" ) SetWelcomeName() end } ),
        MenuButton( "options", kCenter, 390, "MAINMENU_OPTIONS",
                    { command = function() DoModal( "scripts/options.lua" ) end } ),
        MenuButton( "hiscores", kCenter, 470, "MAINMENU_HISCORES",
                    { command = function() DoModal( "scripts/hiscores.lua" ) end } ),
        MenuButton( "credits", kCenter, 550, "MAINMENU_CREDITS",
                    { command = function() DoModal( "scripts/credits.lua" ) end } ),
        MenuButton( "quit", kCenter, 630, "MAINMENU_QUIT",
                    { cancel = true, command = function() ReadFile( "scripts/quitverify.lua" ) end } ),
        -- What the player must know of this run: their data that could not be read, and where it was kept.
        Text{ name = "notice", x = kCenter, y = 694, w = 960, h = 74, label = "", font = kSmallFont,
              flags = kHAlignCenter },
    },
}
