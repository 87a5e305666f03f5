-- Asks before the game ends: run by the game when the window's close button is pressed (or the system asks
-- the program to end, which ends it whatever the answer), and by the main menu's "Quit". Only "Yes" ends
-- the game; a second request while the question is open asks nothing more.
print( "quillmere demo: asked whether to quit" )
if not gAskingToQuit then
    gAskingToQuit = true
    local answer = DisplayDialog{ "scripts/confirm.lua", question = "QUIT_QUESTION", text = "QUIT_TEXT" }
    gAskingToQuit = false
    if answer == "yes" then
        print( "quillmere demo: goodbye" )
        PostMessage( CreateNamedMessage( kQuitNow, "quit" ) )
    end
end
