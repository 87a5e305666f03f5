-- Pairs: turn two cards at a time; a pair of one colour stays face up, any other two turn back at the
-- next click.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        PairsWindow{ name = "pairsGame", x = 0, y = 0, w = 1024, h = 768, levelName = "pairs",
                     nextLevelScript = "find/memory/memory.lua", time = 300,
                     music = "audio/music/voyage.ogg" },
    },
    LevelTitle( "PAIRS_TITLE" ),
    LevelMenuButton(),
}
