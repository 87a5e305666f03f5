-- The conversation strip along the bottom of the screen: the speaker's portrait, the line (the speaker's
-- name first), and a click anywhere on the strip for the next line. "Dialogue" and its backdrop "convBg" go
-- when the conversation ends.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    Dialogue{ name = "Dialogue", x = 0, y = 0, w = 1, h = 1 },
    Bitmap{ name = "convBg", image = "images/talkpanel", x = kCenter, y = 584,
        Bitmap{ name = "convMugShotImg", x = 20, y = 20 },
        Text{ name = "convTxt", x = 168, y = 20, w = 608, h = 108, label = "", font = kTextFont },
        Text{ name = "convMore", x = 168, y = 132, w = 608, h = 24, label = "TALK_NEXT", font = kSmallFont,
              flags = kHAlignRight },
        Button{ name = "convNext", x = 0, y = 0, w = kMax, h = kMax,
                command = function() conversationAdvance() end },
    },
}
