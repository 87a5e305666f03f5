-- What every level shows besides its game, for the level scripts: the title, which the game places above
-- the scene while the level begins and hides once the opening conversation is over.
ReadFile( "scripts/styles.lua" )

function LevelTitle( label )
    return Bitmap{ name = "title", image = "images/titlebanner", x = 0, y = 0,
        Text{ name = "titletext", x = 0, y = 0, w = kMax, h = kMax, label = label, font = kTitleFont,
              flags = kHAlignCenter + kVAlignCenter },
    }
end
