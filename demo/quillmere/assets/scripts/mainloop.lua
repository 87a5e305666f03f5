-- The game's start script. The function it returns runs as the script's coroutine: on a first run it asks
-- for the first player's name, then it shows the main menu for good. A level going back to the menu
-- (QuitToMainMenu) takes every modal down, the menu's with them, so the loop shows it again; the game ends
-- when "Quit" or the window's close button is answered "Yes" (scripts/quitverify.lua).
return function()
    if GetNumUsers() == 0 then
        print( "quillmere demo: asking for the first player" )
        DoModal( "scripts/newplayer.lua" )
    end
    print( "quillmere demo: the menu is up" )
    while true do
        DoMainWindow( "scripts/mainmenu.lua" )
    end
end
