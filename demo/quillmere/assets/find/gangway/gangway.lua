-- The first hidden-object level: find what the list on the left names on a ship's deck; the coin glinting
-- on the deck (its glint goes with it) opens the chest that holds the key, and the hint button (which the level's tutorial line
-- points at) shows the way.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        HiddenObjectGame{ name = "hiddenObjectGame", x = 0, y = 0, w = 1024, h = 768, levelName = "gangway",
                          nextLevelScript = "find/pairs/pairs.lua", time = 600, randomObjectCount = 6,
                          music = "audio/music/voyage.ogg", ambient = "audio/sfx/waves.ogg",
                          particle0 = "fx/glint.lua", particle0X = 417, particle0Y = 671, particle0Scn = "sub0",
                          particle0Obj = "inv-old_coin" },
    },
    Hints{ name = "Hints", x = 0, y = 0, w = 120, h = 520 },
    HintButton(),
    LevelTitle( "GANGWAY_TITLE" ),
    LevelMenuButton(),
}
