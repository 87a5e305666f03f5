-- The conversation panel along the bottom of the screen: the speaker's portrait, the line, and a click
-- anywhere on the panel for the next line. "Dialogue" and its backdrop "convBg" go when the conversation
-- ends.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Dialogue{ name = "Dialogue", x = 0, y = 0, w = 1, h = 1 },
    Bitmap{ name = "convBg", image = "images/panel", x = kCenter, y = 470,
        Bitmap{ name = "convMugShotImg", x = 24, y = 24 },
        Text{ name = "convTxt", x = 140, y = 24, w = 320, h = 220, label = "", font = kTextFont },
        Button{ name = "convNext", x = 0, y = 0, w = kMax, h = kMax,
                command = function() conversationAdvance() end },
    },
}
