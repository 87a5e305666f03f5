-- Rotate tiles: the compass rose cut into nine tiles, each turned at random; every click turns a tile a
-- quarter further, and the level ends when the rose stands upright again.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "rotateImage", x = 0, y = 0, w = 1024, h = 768, image = "images/backdrop",
        GridRotate{ name = "rotateGame", x = 0, y = 0, w = 1024, h = 768,
                    levelName = "rotate", nextLevelScript = "find/hold/hold.lua",
                    gridXSize = 3, gridYSize = 3, xOrigin = 512, yOrigin = 400,
                    tileTexture = "find/rotate/compass.png",
                    music = "audio/music/puzzle.ogg" },
    },
    LevelTitle( "ROTATE_TITLE" ),
    LevelMenuButton(),
}
