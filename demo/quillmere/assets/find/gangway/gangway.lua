-- The first hidden-object level: find what the list on the left names on a ship's deck; the coin from the
-- deck opens the chest.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Bitmap{ name = "sceneImage", x = 0, y = 0, w = 1024, h = 768,
        HiddenObjectGame{ name = "hiddenObjectGame", x = 0, y = 0, w = 1024, h = 768, levelName = "gangway",
                          nextLevelScript = "find/pairs/pairs.lua", time = 600, randomObjectCount = 6 },
    },
    Text{ name = "title", x = 0, y = 0, w = 300, h = 40, label = "GANGWAY_TITLE", font = kTitleFont },
}
