-- What every level shows besides its game, for the level scripts: the title, which the game places above
-- the scene while the level begins and hides once the opening conversation is over; the menu button that
-- pauses the level; the level's score.
ReadFile( "scripts/styles.lua" )

-- The level's clock for its score starts with its script.
gLevelStarted = GetTimer()

function LevelTitle( label )
    return Bitmap{ name = "title", image = "images/titlebanner", x = 0, y = 0,
        Text{ name = "titletext", x = 0, y = 0, w = kMax, h = kMax, label = label, font = kTitleFont,
              flags = kHAlignCenter + kVAlignCenter },
    }
end

-- The level stands still (its clock paused, the screen darkened) while the pause dialog is open; that time
-- does not count against the score.
function PauseLevel()
    PauseTimer()
    local opened = GetTimer()
    DoModal( "scripts/pause.lua" )
    gLevelStarted = gLevelStarted + ( GetTimer() - opened )
end

function LevelMenuButton()
    return MenuButton( "menuButton", 804, 700, "MENU", { command = PauseLevel } )
end

function HintButton()
    return MenuButton( "hintButton", 20, 700, "HINT", { command = function() ShowHint() end } )
end

-- The score of the level just finished: 1000, and 10 more for every second under five minutes it took.
function LevelScore()
    local seconds = ( GetTimer() - gLevelStarted ) / 1000
    seconds = seconds - seconds % 1
    if seconds > 300 then
        seconds = 300
    end
    return 1000 + 10 * ( 300 - seconds )
end
