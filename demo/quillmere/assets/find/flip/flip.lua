-- Flip tiles: the harbour picture cut into twelve tiles and shuffled; two picks change places, a tile
-- arriving home sparkles, and the level ends when the picture is whole again.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "flipImage", x = 0, y = 0, w = 1024, h = 768, image = "images/backdrop",
        FlipsawWindow{ name = "flipGame", x = 0, y = 0, w = 1024, h = 768,
                       levelName = "flip", nextLevelScript = "find/rotate/rotate.lua",
                       gridXSize = 4, gridYSize = 3, xOrigin = 512, yOrigin = 400,
                       TileTexture = "find/flip/harbour.png",
                       music = "audio/music/puzzle.ogg", ambient = "audio/sfx/waves.ogg" },
    },
    LevelTitle( "FLIP_TITLE" ),
    LevelMenuButton(),
}
