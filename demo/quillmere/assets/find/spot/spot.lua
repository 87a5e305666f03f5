-- Spot the difference: the garden twice; click what differs on either side. The hint button sparkles on the
-- first difference still to find.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        -- Before the game, which counts into it as it starts.
        Text{ name = "remainingDiffs", x = kCenter, y = 706, w = 400, h = 30, label = "", font = kTextFont,
              flags = kHAlignCenter + kVAlignCenter },
        SpotTheDiff{ name = "spotGame", x = 0, y = 0, w = 1024, h = 768, levelName = "spot",
                     nextLevelScript = "find/cabin/cabin.lua", time = 300,
                     music = "audio/music/puzzle.ogg", ambient = "audio/sfx/birds.ogg" },
    },
    Hints{ name = "Hints", x = 0, y = 0, w = 120, h = 520 },
    HintButton(),
    LevelTitle( "SPOT_TITLE" ),
    LevelMenuButton(),
}
