-- Run by the game when the player closes the window: the demo quits at once. (A game would ask first, in a
-- modal dialog, and quit only on "yes".)
print( "quillmere: the close request ends the game" )
PostMessage( CreateNamedMessage( kQuitNow, "quit" ) )
