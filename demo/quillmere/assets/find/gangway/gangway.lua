-- The first hidden-object level: find what the list on the left names on a ship's deck; the coin from the
-- deck opens the chest, and the hint button (which the level's tutorial line points at) shows the way.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        HiddenObjectGame{ name = "hiddenObjectGame", x = 0, y = 0, w = 1024, h = 768, levelName = "gangway",
                          nextLevelScript = "find/pairs/pairs.lua", time = 600, randomObjectCount = 6,
                          music = "audio/music/voyage.ogg", ambient = "audio/sfx/waves.ogg" },
    },
    Hints{ name = "Hints", x = 0, y = 0, w = 120, h = 520 },
    MenuButton( "hintButton", 20, 700, "HINT", { command = function() ShowHint() end } ),
    LevelTitle( "GANGWAY_TITLE" ),
}
