-- The reward screen of a finished level: a full-screen window, so that a click anywhere moves on, with its
-- words on a card of their own along the top, so that they read over every level's scene and leave the
-- finished game in view below. The level's score goes into the player's high scores here.
ReadFile( "scripts/styles.lua" )

local score = LevelScore and LevelScore()
if score then
    LogHighScore( score )
end

MakeDialog{
    RewardScreen{ name = "rewardScreen", x = 0, y = 0, w = 1024, h = 768,
        Bitmap{ name = "rewardPanel", image = "images/rewardpanel", x = kCenter, y = 12,
            Text{ name = "congratsTitle", x = 20, y = 8, w = 560, h = 56, label = "CONGRATS_TITLE",
                  font = kTitleFont, flags = kHAlignCenter + kVAlignCenter },
            Text{ name = "congratsScore", x = 20, y = 62, w = 560, h = 30,
                  label = score and "#" .. GetString( "CONGRATS_SCORE", score ) or "", font = kTextFont,
                  flags = kHAlignCenter + kVAlignCenter },
            Text{ name = "congratsHint", x = 20, y = 96, w = 560, h = 28, label = "CONGRATS_HINT",
                  font = kSmallFont, flags = kHAlignCenter + kVAlignCenter },
        },
    },
}
