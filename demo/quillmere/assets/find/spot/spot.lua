-- Spot the difference: the garden twice; click what differs on either side. The hint button sparkles on the
-- first difference still to find.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        Text{ name = "remainingDiffs", x = 40, y = 660, w = 400, h = 30, label = "", font = kTextFont },
        SpotTheDiff{ name = "spotGame", x = 0, y = 0, w = 1024, h = 768, levelName = "spot",
                     nextLevelScript = "find/cabin/cabin.lua", time = 300,
                     music = "audio/music/puzzle.ogg", ambient = "audio/sfx/birds.ogg" },
        Button{ name = "hintButton", x = 904, y = 680, w = 100, h = 60, label = "",
                command = function() ShowHint() end },
    },
    Hints{ name = "Hints", x = 0, y = 0, w = 120, h = 520 },
    LevelTitle( "SPOT_TITLE" ),
}
