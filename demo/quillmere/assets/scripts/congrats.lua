-- The reward screen of a finished level: a full-screen window, so that a click anywhere moves on, with its
-- words over the celebration. The level's score goes into the player's high scores here.
ReadFile( "scripts/styles.lua" )

local score = LevelScore and LevelScore()
if score then
    LogHighScore( score )
end

MakeDialog{
    RewardScreen{ name = "rewardScreen", x = 0, y = 0, w = 1024, h = 768,
        Text{ name = "congratsTitle", x = kCenter, y = 150, w = 800, h = 70, label = "CONGRATS_TITLE",
              font = kTitleFont, flags = kHAlignCenter + kVAlignCenter },
        Text{ name = "congratsScore", x = kCenter, y = 230, w = 800, h = 40,
              label = score and "#" .. GetString( "CONGRATS_SCORE", score ) or "", font = kTextFont,
              flags = kHAlignCenter + kVAlignCenter },
        Text{ name = "congratsHint", x = kCenter, y = 600, w = 800, h = 30, label = "CONGRATS_HINT",
              font = kTextFont, flags = kHAlignCenter + kVAlignCenter },
    },
}
