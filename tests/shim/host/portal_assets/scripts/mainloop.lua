-- The start script of the portal host test: it asks for a movie (none can play, so it goes on without),
-- shows a mark in the corner of its screen, tells the portal the game mode, then answers every host event
-- it reads as "windowmessage" with the mode "read" followed by the event's number, which the host receives
-- as a GameReady command.
return function()
    print( "portal test: movie " .. tostring( StartMovie( "intro.swf", false, false ) ) )
    -- The corner mark stays on the screen while the loop below runs.
    PushModal( "scripts/mark.lua" )
    ReadFile( "scripts/mark.lua" )
    SetState( "gamemode", "portaltest" )
    local last = GetState( "windowmessage" )
    while true do
        WaitForMessage( 50 )
        local now = GetState( "windowmessage" )
        if now ~= last then
            last = now
            print( "portal test: windowmessage " .. now )
            SetState( "gamemode", "read" .. now )
        end
    end
end
