-- The reward screen of a finished level: a full-screen window, so that a click anywhere moves on, with its
-- words over the celebration.
ReadFile( "scripts/styles.lua" )

MakeDialog{
    RewardScreen{ name = "rewardScreen", x = 0, y = 0, w = 1024, h = 768,
        Text{ name = "congratsTitle", x = kCenter, y = 150, w = 800, h = 70, label = "CONGRATS_TITLE",
              font = kTitleFont, flags = kHAlignCenter },
        Text{ name = "congratsHint", x = kCenter, y = 600, w = 800, h = 30, label = "CONGRATS_HINT",
              font = kTextFont, flags = kHAlignCenter },
    },
}
