-- The high scores: ten rows of the local table or of the server's, the mode and table arrows, and the
-- submission dialog for a score not yet sent.
ReadFile( "scripts/styles.lua" )

function UpdateButtons()
    SetWindowVisible( "submit", EligibleScoreAvailable() and GetState() == 0 )
end

local rows = {}
for n = 1, 10 do
    local y = 140 + 40 * ( n - 1 )
    table.insert( rows, Text{ name = tostring( n ), x = 150, y = y, w = 60, h = 36, label = "", font = kTextFont } )
    table.insert( rows, Text{ name = "name" .. n, x = 220, y = y, w = 360, h = 36, label = "", font = kTextFont } )
    table.insert( rows, Text{ name = "score" .. n, x = 600, y = y, w = 160, h = 36, label = "", font = kTextFont } )
    table.insert( rows, Bitmap{ name = "p1_" .. n, image = "images/thumb", x = 780, y = y } )
end
for _, part in ipairs{ "eligible", "eligibleasterisk", "info", "local", "global", "topplayers", "server",
                       "congratulations", "dnq", "yourrankglobalinfo", "rankvalue", "scrollup", "scrolldown",
                       "rightpanel", "rightpanelsmall", "leftpanel" } do
    table.insert( rows, Text{ name = part, x = 820, y = 140, w = 10, h = 10, label = "" } )
end
table.insert( rows, Text{ name = "gamemode", x = kCenter, y = 80, w = 400, h = 40, label = "", font = kTextFont,
                          flags = kHAlignCenter } )
table.insert( rows, Text{ name = "category", x = kCenter, y = 560, w = 400, h = 36, label = "", font = kTextFont,
                          flags = kHAlignCenter } )
table.insert( rows, Text{ name = "yourrank", x = kCenter, y = 600, w = 400, h = 36, label = "", font = kTextFont,
                          flags = kHAlignCenter } )
table.insert( rows, Text{ name = "error", x = kCenter, y = 600, w = 700, h = 36, label = "", font = kTextFont,
                          flags = kHAlignCenter } )
table.insert( rows, MenuButton( "gamemodeleft", 60, 70, "HISCORE_LEFT" ) )
table.insert( rows, MenuButton( "gamemoderight", 764, 70, "HISCORE_RIGHT" ) )
table.insert( rows, MenuButton( "view", 60, 660, "HISCORE_SERVER" ) )
table.insert( rows, MenuButton( "viewlocal", 280, 660, "HISCORE_LOCAL" ) )
table.insert( rows, MenuButton( "submit", 500, 660, "HISCORE_SUBMIT", {
    command = function()
        local result = DoModal( "scripts/submit.lua" )
        if gReturnValue then SubmissionDone( gReturnValue == "qualified" ) end
    end } ) )
table.insert( rows, MenuButton( "back", 720, 660, "BACK", { close = true, cancel = true } ) )
table.insert( rows, 1, Bitmap{ name = "backdrop", image = "images/backdrop", x = 0, y = 0 } )

rows.name = "hiscore"
rows.x, rows.y, rows.w, rows.h = 0, 0, 1024, 768
MakeDialog{ HiscoreWindow( rows ) }
