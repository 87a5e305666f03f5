-- Key and lock: drag each key to its door; a wrong door sends every key home.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        MemoryGame{ name = "memoryGame", x = 0, y = 0, w = 1024, h = 768, levelName = "memory",
                    nextLevelScript = "find/jigsaw/jigsaw.lua", time = 300, unlockAnim = "memory/unlock",
                    music = "audio/music/voyage.ogg" },
    },
    LevelTitle( "MEMORY_TITLE" ),
    LevelMenuButton(),
}
