-- Jigsaw: drag the four pieces from the stack into the frame; the right button turns the piece in hand.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        Jigsaw{ name = "jigsawGame", x = 0, y = 0, w = 1024, h = 768, levelName = "jigsaw",
                nextLevelScript = "find/match/match.lua", time = 300,
                stackOriginX = 660, stackOriginY = 200, xRange = 220, yRange = 360,
                placedSFX = "audio/sfx/placed.ogg", music = "audio/music/voyage.ogg" },
    },
    LevelTitle( "JIGSAW_TITLE" ),
    LevelMenuButton(),
}
