-- The game's start script: the main menu of the demo content. It shows the menu as a modal window and
-- answers what happens in it until the player quits: "Play" (the button's command, run inside the menu's
-- message loop) asks in a modal dialog whether to start, and the menu's status line (and the program's standard output) tell what the dialog returned. A new name given
-- and confirmed becomes a player of the game, and the current one.

local function Report( text )
    SetLabel( "status", text )
    print( "quillmere demo: " .. text )
end

local function Play()
    gPlayerName = GetLabel( "playername" )
    if gPlayerName == "" then
        gPlayerName = GetString( "STATUS_STRANGER" )
    end
    local answer = DoModal( "scripts/confirm.lua" )
    local typed = GetLabel( "playername" )
    if answer == "ok" and typed ~= "" and not IsNameInUse( typed ) then
        CreateNewUser( typed )
        print( "quillmere demo: players: " .. GetNumUsers() )
    end
    Report( GetString( "STATUS_RETURNED", answer, gPlayerName ) )
end

return function()
    PushModal( "menu" )
    ReadFile( "scripts/menu.lua" )
    DoFitToChildren()
    RealSetFocus( "playername" )
    print( "quillmere demo: the menu is up" )
    SetCommand( "play", Play )
    local moved = false
    while true do
        local m = WaitForMessage()
        if m ~= nil then
            if m.type == kButtonPress and m.name == "quit" then
                break
            elseif m.type == kSliderMouseUp and not moved then
                moved = true
                Report( GetString( "STATUS_VOLUME" ) )
            end
        end
    end
    print( "quillmere demo: goodbye" )
    PostMessage( CreateNamedMessage( kQuitNow, "quit" ) )
end
