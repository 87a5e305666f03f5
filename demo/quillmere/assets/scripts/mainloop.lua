-- The game's start script. The function it returns runs as the script's coroutine: on a first run it asks
-- for the first player's name, then it shows the main menu until the menu's "Quit". A level going back to
-- the menu (QuitToMainMenu) takes every modal down, the menu's with them, so the loop shows it again.
return function()
    if GetNumUsers() == 0 then
        print( "quillmere demo: asking for the first player" )
        DoModal( "scripts/newplayer.lua" )
    end
    print( "quillmere demo: the menu is up" )
    gQuitGame = false
    while not gQuitGame do
        DoMainWindow( "scripts/mainmenu.lua" )
    end
    print( "quillmere demo: goodbye" )
    PostMessage( CreateNamedMessage( kQuitNow, "quit" ) )
end
