-- Match three: swap any two pieces of the engine shed; four alike in a line vanish and those above fall.
-- The board has no end of its own: "Done" ends the level.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "matchImage", x = 0, y = 0, w = 1024, h = 768, image = "images/backdrop",
        MatchThree{ name = "matchGame", x = 0, y = 0, w = 1024, h = 768,
                    levelName = "match", nextLevelScript = "find/flip/flip.lua",
                    gridXSize = 8, gridYSize = 6, xOrigin = 288, yOrigin = 200,
                    music = "audio/music/puzzle.ogg" },
    },
    LevelTitle( "MATCH_TITLE" ),
    LevelMenuButton(),
    MenuButton( "matchDone", 412, 620, "MATCH_DONE", { command = function() LevelSkip() end } ),
}
