-- The conversation strip along the bottom of the screen: the speaker's portrait and the line (the speaker's
-- name first). A click anywhere on the screen shows the next line, as the strip says: the dialogue window
-- covers the screen while a line is up, so that the click that moves the conversation on is never taken by
-- the scene or the buttons behind it. "Dialogue" and its backdrop "convBg" go when the conversation ends.
ReadFile( "scripts/styles.lua" )

local function Next()
    conversationAdvance()
end

MakeDialog{
    Dialogue{ name = "Dialogue", x = 0, y = 0, w = 1024, h = 768,
        Button{ name = "convAnywhere", x = 0, y = 0, w = kMax, h = kMax, command = Next },
    },
    Bitmap{ name = "convBg", image = "images/talkpanel", x = kCenter, y = 584,
        Bitmap{ name = "convMugShotImg", x = 20, y = 20 },
        Text{ name = "convTxt", x = 168, y = 20, w = 608, h = 108, label = "", font = kTextFont },
        Text{ name = "convMore", x = 168, y = 132, w = 608, h = 24, label = "TALK_NEXT", font = kSmallFont,
              flags = kHAlignRight },
        Button{ name = "convNext", x = 0, y = 0, w = kMax, h = kMax, command = Next },
    },
}
