-- The high scores: ten rows of this computer's table for the game mode shown, or of the score server's; the
-- mode arrows, the server's table arrows and the scroll arrows; the side panel that says what the list
-- means, and "Send" for a score not yet sent (scripts/submit.lua). The game marks the parts that belong to
-- the list's state by enabling them and disabling the others; a disabled window still draws, so the screen
-- shows and hides the parts itself after each change (UpdateButtons), by the same rules.
ReadFile( "scripts/styles.lua" )

-- The server's answer to the last score sent from this screen: "qualified" (it made the list), "success".
local sent = nil
local refilling = false

local function Show( names, shown )
    for _, name in ipairs( names ) do
        SetWindowVisible( name, shown )
    end
end

function UpdateButtons()
    if refilling then
        return
    end
    -- The game labels only the rows the list fills: rows left over from a longer list are emptied, and the
    -- list filled again.
    refilling = true
    for n = 1, 10 do
        SetLabel( "name" .. n, "" )
        SetLabel( "score" .. n, "" )
        SetLabel( tostring( n ), "" )
    end
    UpdateText()
    refilling = false
    local state, localOnly = GetState(), IsEnabled( "hiscorelocal" )
    local rows = state == 0 or state == 4
    for n = 1, 10 do
        local filled = rows and GetLabel( "name" .. n ) ~= ""
        Show( { "name" .. n, "score" .. n, tostring( n ) }, filled )
        -- The flag marks a named entry on the server's list.
        Show( { "p1_" .. n }, filled and state == 4 and not localOnly )
    end
    Show( { "local" }, state == 0 and not localOnly )
    Show( { "topplayers" }, state == 0 and localOnly )
    Show( { "global" }, state == 4 and not localOnly )
    Show( { "info" }, state == 0 and not localOnly )
    Show( { "eligible", "eligibleasterisk" }, state == 0 and not localOnly and EligibleScoreAvailable() )
    Show( { "server" }, state == 1 or state == 2 )
    Show( { "error" }, state == 5 )
    Show( { "category", "categoryleft", "categoryright" }, state == 4 )
    -- The server's list scrolls up once it no longer starts at the top, down while it fills every row.
    Show( { "scrollup" }, state == 4 and GetLabel( "1" ) ~= "1." )
    Show( { "scrolldown" }, state == 4 and GetLabel( "name10" ) ~= "" )
    local ranked = state == 4 and GetLabel( "yourrank" ) ~= ""
    Show( { "yourrank" }, ranked )
    Show( { "congratulations" }, state == 4 and sent == "qualified" )
    Show( { "dnq" }, state == 4 and sent == "success" )
    Show( { "yourrankglobalinfo" }, state == 4 and not ranked and not sent )
    Show( { "rankvalue" }, false )
    Show( { "rightpanel" }, state == 0 and not localOnly )
    Show( { "rightpanelsmall" }, state ~= 0 and not localOnly )
    SetWindowVisible( "submit", EligibleScoreAvailable() and state == 0 )
end

-- A small square button showing an arrow (left, right, up or down).
local function Arrow( name, x, y, direction )
    return Button{ name = name, x = x, y = y, sound = "sounds/click", rolloversound = "sounds/hover",
                   graphics = { "images/arrow_" .. direction, "images/arrow_" .. direction .. "_down",
                                "images/arrow_" .. direction .. "_hover" } }
end

local function Line( name, x, y, w, h, label, font, flags )
    return Text{ name = name, x = x, y = y, w = w, h = h, label = label or "", font = font or kTextFont,
                 flags = flags or kHAlignCenter + kVAlignCenter }
end

local parts = {
    Bitmap{ name = "backdrop", image = "images/backdrop", x = 0, y = 0 },
    Heading( "HISCORE_TITLE" ),
    -- The game mode, with its arrows above the list.
    Arrow( "gamemodeleft", 92, 96, "left" ),
    Line( "gamemode", 152, 96, 400, 44 ),
    Arrow( "gamemoderight", 556, 96, "right" ),
    -- The list.
    Bitmap{ name = "leftpanel", image = "images/scorepanel", x = 92, y = 150 },
    Line( "local", 108, 160, 488, 32, "HISCORE_LOCALLIST", kSmallFont ),
    Line( "global", 108, 160, 488, 32, "HISCORE_GLOBALLIST", kSmallFont ),
    Line( "topplayers", 108, 160, 488, 32, "HISCORE_TOPPLAYERS", kSmallFont ),
    Arrow( "scrollup", 612, 196, "up" ),
    Arrow( "scrolldown", 612, 548, "down" ),
    -- The side panel: large for this computer's list, small for the server's.
    Bitmap{ name = "rightpanel", image = "images/sidepanel", x = 672, y = 150 },
    Bitmap{ name = "rightpanelsmall", image = "images/sidepanel_small", x = 672, y = 150 },
    Line( "info", 688, 170, 228, 110, "HISCORE_INFO" ),
    Bitmap{ name = "eligibleasterisk", image = "images/star", x = 688, y = 300 },
    Line( "eligible", 718, 292, 198, 110, "HISCORE_ELIGIBLE", kTextFont, kHAlignLeft + kVAlignCenter ),
    Line( "server", 688, 170, 228, 110, "HISCORE_FETCHING" ),
    Line( "error", 688, 170, 228, 150, "" ),
    Arrow( "categoryleft", 688, 168, "left" ),
    Line( "category", 740, 168, 124, 44, "", kSmallFont ),
    Arrow( "categoryright", 868, 168, "right" ),
    Line( "congratulations", 688, 222, 228, 100, "HISCORE_CONGRATULATIONS" ),
    Line( "dnq", 688, 222, 228, 100, "HISCORE_DNQ" ),
    Line( "yourrankglobalinfo", 688, 330, 228, 100, "HISCORE_YOURRANKINFO" ),
    Line( "yourrank", 688, 330, 228, 100, "" ),
    Line( "rankvalue", 688, 400, 228, 30, "" ),
    MenuButton( "submit", 702, 560, "HISCORE_SUBMIT", {
        command = function()
            -- The dialog's value: the server's answer ("qualified" or "success") when it took the score,
            -- else the name of the button that closed it.
            local answer = DoModal( "scripts/submit.lua" )
            if answer == "qualified" or answer == "success" then
                sent = answer
                SubmissionDone( sent == "qualified" )
            end
        end } ),
    MenuButton( "view", 92, 660, "HISCORE_SERVER" ),
    MenuButton( "viewlocal", 302, 660, "HISCORE_LOCAL" ),
    MenuButton( "back", 732, 660, "BACK", { close = true, cancel = true } ),
}
for n = 1, 10 do
    local y = 198 + 38 * ( n - 1 )
    table.insert( parts, Line( tostring( n ), 108, y, 48, 34, "", kTextFont, kHAlignRight + kVAlignCenter ) )
    table.insert( parts, Line( "name" .. n, 166, y, 290, 34, "", kTextFont, kHAlignLeft + kVAlignCenter ) )
    table.insert( parts, Line( "score" .. n, 456, y, 110, 34, "", kTextFont, kHAlignRight + kVAlignCenter ) )
    table.insert( parts, Bitmap{ name = "p1_" .. n, image = "images/flag", x = 574, y = y + 5 } )
end

parts.name = "hiscore"
parts.x, parts.y, parts.w, parts.h = 0, 0, 1024, 768
MakeDialog{ HiscoreWindow( parts ) }
