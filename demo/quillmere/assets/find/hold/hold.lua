-- The third hidden-object level: the ship's hold. The list asks for a random few of the hold's things; the
-- crowbar lying about opens the nailed crate, and the spyglass inside is there to find once it is open.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        HiddenObjectGame{ name = "hiddenObjectGame", x = 0, y = 0, w = 1024, h = 768, levelName = "hold",
                          nextLevelScript = "find/spot/spot.lua", time = 600, randomObjectCount = 5,
                          music = "audio/music/voyage.ogg", ambient = "find/hold/creak.ogg" },
    },
    Hints{ name = "Hints", x = 0, y = 0, w = 120, h = 520 },
    HintButton(),
    LevelTitle( "HOLD_TITLE" ),
    LevelMenuButton(),
}
