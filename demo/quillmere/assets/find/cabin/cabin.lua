-- The second hidden-object level: the captain's cabin at night, with the store room behind its door. The
-- keyring lying in the cabin opens the sea chest in the store room; a candle glows in the cabin and a
-- lantern's light plays on the store room's net, each until it is found.
ReadFile( "scripts/levelparts.lua" )

MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        HiddenObjectGame{ name = "hiddenObjectGame", x = 0, y = 0, w = 1024, h = 768, levelName = "cabin",
                          nextLevelScript = "scripts/outro.lua", time = 600, scene = "night",
                          randomObjectCount = 6, music = "audio/music/voyage.ogg",
                          ambient = "find/cabin/clock.ogg",
                          particle0 = "fx/glint.lua", particle0X = 793, particle0Y = 478, particle0Scn = "sub0",
                          particle0Obj = "night-scn-pick-candle",
                          particle1 = "fx/glint.lua", particle1X = 700, particle1Y = 240, particle1Scn = "sub1",
                          particle1Obj = "pick-net" },
    },
    Hints{ name = "Hints", x = 0, y = 0, w = 120, h = 520 },
    HintButton(),
    LevelTitle( "CABIN_TITLE" ),
    LevelMenuButton(),
}
